/*
 * Works out row numbers from the queue, the play mode and the shown list, passing -1 up when there
 * is no row. FollowingRow settles the modes where a song's end differs from the next button and
 * leaves the rest to NextRow. Both read the queue's front without removing it; RowBegan takes it
 * out once it plays.
 */
#include "playback/next_rows.h"

#include "playback/shuffle.h"

namespace {

int FirstShown(RuntimeServices& host) {
  return host.ShownNeighbour(-1, +1);
}

int LastShown(RuntimeServices& host) {
  const std::vector<int> shown = host.ShownRows();
  return shown.empty() ? -1 : shown.back();
}

// With three rows shown and the last one playing, the step gives -1 and the first shown row is
// taken.
int AfterWrapping(RuntimeServices& host) {
  const int next = NeighbourRow(host, +1);
  return next >= 0 ? next : FirstShown(host);
}

}  // namespace

int NeighbourRow(RuntimeServices& host, int step) {
  int from = host.PlayerRow();
  // A row the filter hides still counts: ShownNeighbour steps from where it would stand.
  if (from < 0) from = host.SelectedRow();
  return host.ShownNeighbour(from, step);
}

int NextRow(RuntimeServices& host) {
  if (!host.Order().queued.empty()) return host.Order().queued.front();
  switch (host.ChosenPlayMode()) {
    case PlayMode::RepeatList:
      return AfterWrapping(host);
    case PlayMode::Shuffle:
      return ShuffledNext(host);
    case PlayMode::Single:
    case PlayMode::Continuous:
    case PlayMode::RepeatSong:
      break;
  }
  return NeighbourRow(host, +1);
}

int PreviousRow(RuntimeServices& host) {
  switch (host.ChosenPlayMode()) {
    case PlayMode::Shuffle:
      return ShuffledPrevious(host);
    case PlayMode::RepeatList: {
      const int previous = NeighbourRow(host, -1);
      return previous >= 0 ? previous : LastShown(host);
    }
    case PlayMode::Single:
    case PlayMode::Continuous:
    case PlayMode::RepeatSong:
      break;
  }
  return NeighbourRow(host, -1);
}

int FollowingRow(RuntimeServices& host) {
  if (!host.Order().queued.empty()) return host.Order().queued.front();
  switch (host.ChosenPlayMode()) {
    case PlayMode::Single:
      return -1;
    case PlayMode::RepeatSong:
      return host.PlayerRow();
    case PlayMode::Continuous:
    case PlayMode::RepeatList:
    case PlayMode::Shuffle:
      break;
  }
  return NextRow(host);
}
