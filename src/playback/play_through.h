#pragma once
// Playing through the list: the previous and next buttons, and going on once a song ends or
// fails, as the play mode and the queue say (next_rows.h).

#include "host/runtime_services.h"
#include "playback/next_rows.h"

// The previous (-1) or next (+1) button: selects the row that comes there and plays it; nothing
// when none comes. False then.
bool PlayNeighbour(RuntimeServices& host, int step);

// The song that plays cannot be played (its row failed and no correction mends it): the row that
// comes after it plays, if any; the whole decision is one step on the UI thread. Repeating a song
// plays nothing then, and no row that failed since a song last played through is tried again.
void GoOnAfterFailure(RuntimeServices& host);

// 播放器1 is told the row that comes when the song ends, so that it plays on with no gap; none
// when nothing comes. After whatever may change that row.
void PrepareFollowingRow(RuntimeServices& host);

// The prepared row began to play right after the one before it: it is the row playing now, and
// selected, as a row played by hand is.
void OnFollowingRowStarted(RuntimeServices& host);

// 播放器1 played its song to the end: the row that comes after it plays.
void OnSongEnded(RuntimeServices& host);

// 播放器1 cannot play the song on this machine (its format lacks a plugin), which it says itself:
// no fault of the address, so no correction is offered and the row stays as it is; the list goes
// on past it.
void OnSongCannotPlayHere(RuntimeServices& host);

// The user chose another play mode: a shuffle starts a fresh round, and the buttons and the
// prepared row follow the mode.
void OnPlayModeChanged(RuntimeServices& host);
