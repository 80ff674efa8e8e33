#pragma once
// What playing through the list remembers from one song to the next, for the life of the
// window: the rows queued to play next, the way back through what was played, and the shuffle's
// round. The host keeps it and forgets it with the list (its rows are the list's); only the
// handlers read and change it, on the UI thread.

#include <deque>
#include <random>
#include <set>
#include <vector>

struct PlayOrder {
  // The rows queued by 下一首播放, in the order queued: each plays once, next, whatever the mode.
  std::deque<int> queued;
  // Every row that began to play, oldest first, and where in it the row playing stands (-1:
  // none). Previous in shuffle walks back through it; Next walks forward again before anything
  // new is drawn.
  std::vector<int> played;
  int at = -1;
  // The shuffle's round: the rows begun since it started, and the row drawn to come next (-1:
  // none drawn yet), known ahead so that the player can fetch it before the song ends.
  std::set<int> in_round;
  int drawn = -1;
  // Rows that failed one after another since a song last played through or the user chose one:
  // going on tries none of them again, so that a list of dead rows cannot go round for ever.
  std::set<int> failed;
  // The shuffle's draws; the host seeds it, tests with a seed of their own.
  std::mt19937 random{std::mt19937::default_seed};

  // The list was cleared: none of its rows is anything any more. The draws go on as they were.
  void ForgetRows() {
    queued.clear();
    played.clear();
    at = -1;
    in_round.clear();
    drawn = -1;
    failed.clear();
  }
};
