#include "playback/row_begun.h"

#include "playback/play_queue.h"

namespace {

// An evening's songs many times over; the oldest are let go.
constexpr size_t kRememberedRows = 10000;

}  // namespace

void RowBegan(RuntimeServices& host, int row, bool back) {
  if (row < 0) return;
  PlayOrder& order = host.Order();
  std::vector<int>& played = order.played;
  const auto at = static_cast<size_t>(order.at + 1);  // one past the row playing
  if (order.at >= 0 && played[at - 1] == row) {
    // The same row again (repeating it): the way back need not hold it twice.
  } else if (back && order.at > 0 && played[at - 2] == row) {
    --order.at;
  } else if (!back && at < played.size() && played[at] == row) {
    ++order.at;
  } else {
    // Anything else begun drops the way forward again, as a browser's history does.
    played.resize(at);
    played.push_back(row);
    if (played.size() > kRememberedRows) played.erase(played.begin());
    order.at = static_cast<int>(played.size()) - 1;
  }
  order.in_round.insert(row);
  if (order.drawn == row) order.drawn = -1;
  TakeOutOfQueue(host, row);
}
