#pragma once
// What the window shows of the song playing: its row's mark and the previous and next buttons.

#include "host/runtime_services.h"

// After whatever may move them (the player, the selection, the list's sort and filter): marks the
// row playing or paused, none when stopped, and enables the buttons that have a row to go to.
void ShowWherePlaying(RuntimeServices& host);
