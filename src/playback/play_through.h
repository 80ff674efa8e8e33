#pragma once
// Playing through the list: the previous and next buttons, and continuous play.

#include "host/runtime_services.h"

// The row shown `step` places (-1 or +1) from the row that last played, or from the selected row
// when nothing has played since the list was filled; with neither, the first shown row is next
// and nothing is before it. -1 past either end of the shown list.
int NeighbourRow(RuntimeServices& host, int step);

// Selects that row and plays it; nothing at either end. False then.
bool PlayNeighbour(RuntimeServices& host, int step);

// With continuous play on, the next row plays; the whole decision is one step on the UI thread.
void GoOnIfContinuous(RuntimeServices& host);

// With continuous play on, 播放器1 is told the row that comes next, so that it plays on with no
// gap; with it off, none. After whatever may change that row.
void PrepareFollowingRow(RuntimeServices& host);

// The prepared row began to play right after the one before it: it is the row playing now, and
// selected, as a row played by hand is.
void OnFollowingRowStarted(RuntimeServices& host);

// 播放器1 played its song to the end: with continuous play on, the next row plays.
void OnSongEnded(RuntimeServices& host);

// 播放器1 cannot play the song on this machine (its format lacks a plugin), which it says itself:
// no fault of the address, so no correction is offered and the row stays as it is; with
// continuous play on, the next row plays.
void OnSongCannotPlayHere(RuntimeServices& host);
