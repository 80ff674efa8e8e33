#pragma once
// 播放器1 on the session bus as an MPRIS2 player, so that the desktop's sound menu, lock screen
// and media keys show and steer what the window plays.

class PlayerWidget;

// Publishes `player` for as long as it lives; the bus's Raise brings up its window. False, and
// nothing shown or printed, without a session bus.
bool PublishMpris(PlayerWidget& player);
