#pragma once
// 播放器1 on the session bus as an MPRIS2 player, so that the desktop's sound menu, lock screen
// and media keys show and steer what the window plays.

class QWidget;

// Publishes the 播放器1 of `window` for as long as that player lives. False, and nothing shown
// or printed, without a session bus.
bool PublishMpris(QWidget& window);
