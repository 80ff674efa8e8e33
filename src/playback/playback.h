#pragma once

#include "host/runtime_services.h"

// Hands the selected row's address to 播放器1, without testing the selection: the row begun.
void PlaySelected(RuntimeServices& host);

// A double-click on the list (or Enter on it) plays the selected row, wherever the click was.
void OnSongListDoubleClicked(RuntimeServices& host);

// 播放器1 could not play its address: offer smart correction of the row that address came from.
// No goes on past the row, as the play mode says (GoOnAfterFailure).
void OnPlayerError(RuntimeServices& host);

// The worker's body: asks the music search for `row`'s song, writes the replacement it names
// into that row (the host drops the write once the list is fetched again) and plays it. A row
// below 0 stands for no row: nothing is searched. A search that names no replacement goes on past
// the row likewise.
void CorrectAndReplay(RuntimeServices& host, int row);
