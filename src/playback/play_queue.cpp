/*
 * Changes the queue in the host's PlayOrder and hands the list a fresh copy after each change, so
 * its marks match.
 */
#include "playback/play_queue.h"

#include <algorithm>
#include <vector>

#include "playback/play_through.h"
#include "playback/where_playing.h"

namespace {

void ShowQueue(RuntimeServices& host) {
  const std::deque<int>& queued = host.Order().queued;
  host.MarkQueuedRows(std::vector<int>(queued.begin(), queued.end()));
}

}  // namespace

void QueueSelectedNext(RuntimeServices& host) {
  const int row = host.SelectedRow();
  if (row < 0 || row >= host.RowCount()) return;
  std::deque<int>& queued = host.Order().queued;
  if (std::find(queued.begin(), queued.end(), row) != queued.end()) return;
  queued.push_back(row);
  ShowQueue(host);
  // Both calls read the queue's front through next_rows, so they come after the push.
  ShowWherePlaying(host);
  PrepareFollowingRow(host);
}

void TakeOutOfQueue(RuntimeServices& host, int row) {
  std::deque<int>& queued = host.Order().queued;
  const auto found = std::find(queued.begin(), queued.end(), row);
  // RowBegan calls this for any row that begins, queued or not.
  if (found == queued.end()) return;
  queued.erase(found);
  ShowQueue(host);
}
