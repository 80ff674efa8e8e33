#pragma once
// Which row plays after or before the one playing, by the play mode and the queue. None of these
// plays anything; in shuffle the row to come is drawn once and then kept, so that every caller
// (the buttons, the prepared row, the end of the song) hears of the same one.

#include "host/runtime_services.h"

// The row shown `step` places (-1 or +1) from the row that last played, or from the selected row
// when nothing has played since the list was filled; with neither, the first shown row is next
// and nothing is before it. -1 past either end of the shown list.
int NeighbourRow(RuntimeServices& host, int step);

// What the next button plays: the first row queued, else by the mode (the row after, in shuffle
// the one drawn, after the last row the first in repeat-the-list). Repeating a song or playing
// one alone, the next button still goes to the row after. -1: none.
int NextRow(RuntimeServices& host);

// What the previous button plays: in shuffle the row played before, back through what was
// played; else the row before (before the first row, the last in repeat-the-list). -1: none.
int PreviousRow(RuntimeServices& host);

// What plays when the song ends: the first row queued, else by the mode (none after a single
// song, the same row when repeating it). -1: none.
int FollowingRow(RuntimeServices& host);
