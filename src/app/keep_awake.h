#pragma once
// While 播放器1 plays, the machine does not suspend: an evening's list is not cut off halfway.

class PlayerWidget;

// For as long as `player` lives. A pause, a stop, the end of the list, a lost sound output or the
// closing of the player's window let the machine suspend again; the screen may blank throughout.
void KeepAwakeWhilePlaying(PlayerWidget& player);
