#pragma once

#include "host/runtime_services.h"

// Hands the selected row's address to 播放器1, without testing the selection.
void PlaySelected(RuntimeServices& host);

// A double-click on the list plays the selected row, wherever the click was.
void OnSongListDoubleClicked(RuntimeServices& host, int x, int y, int modifier_state);

// 播放器1 could not play its address: offer smart correction.
void OnPlayerError(RuntimeServices& host);

// The worker's body: asks the music search for the selected row's song and plays the
// replacement it names, writing it into that row while the row still holds that song.
void CorrectAndReplay(RuntimeServices& host);
