#pragma once
// Shuffle: the rows shown in a random order, each once a round; a new round begins when every
// row shown has played, with any row but the one playing first.

#include "host/runtime_services.h"

// The row to come after the one playing: after the previous button, forward again through what
// was played; else the row drawn for it, drawn now unless it was (and is still shown). -1: no row.
int ShuffledNext(RuntimeServices& host);

// The row played before the one playing, walking back through what was played. -1: none.
int ShuffledPrevious(RuntimeServices& host);

// The user chose shuffle (or left it): a fresh round, in which the row playing has been heard.
void StartShuffleRound(RuntimeServices& host);
