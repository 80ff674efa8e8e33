#include "playback/shuffle.h"

#include <vector>

namespace {

// Rows that failed since a song last played through are left out of every round meanwhile.
int Draw(RuntimeServices& host) {
  PlayOrder& order = host.Order();
  const int playing = host.PlayerRow();
  const std::vector<int> shown = host.ShownRows();
  std::vector<int> left;
  const auto gather = [&] {
    for (const int row : shown) {
      if (row != playing && order.in_round.count(row) == 0 && order.failed.count(row) == 0) {
        left.push_back(row);
      }
    }
  };
  gather();
  if (left.empty()) {
    // The round is over. The row playing is heard in the new one too, only not right away.
    order.in_round.clear();
    gather();
  }
  if (left.empty()) {
    // A list of one row plays it again.
    const bool again = playing >= 0 && host.RowShown(playing) && order.failed.count(playing) == 0;
    return again ? playing : -1;
  }
  return left[order.random() % left.size()];
}

}  // namespace

int ShuffledNext(RuntimeServices& host) {
  PlayOrder& order = host.Order();
  if (order.at + 1 < static_cast<int>(order.played.size())) {
    return order.played[static_cast<size_t>(order.at + 1)];
  }
  // Drawn once: the filter may hide it, and a failure since rules it out.
  if (order.drawn < 0 || !host.RowShown(order.drawn) || order.failed.count(order.drawn) != 0) {
    order.drawn = Draw(host);
  }
  return order.drawn;
}

int ShuffledPrevious(RuntimeServices& host) {
  const PlayOrder& order = host.Order();
  return order.at > 0 ? order.played[static_cast<size_t>(order.at - 1)] : -1;
}

void StartShuffleRound(RuntimeServices& host) {
  PlayOrder& order = host.Order();
  order.in_round.clear();
  order.drawn = -1;
  if (const int playing = host.PlayerRow(); playing >= 0) order.in_round.insert(playing);
}
