#include "playback/play_through.h"

#include "playback/row_begun.h"
#include "playback/shuffle.h"
#include "playback/where_playing.h"

namespace {

void PlayGoingOn(RuntimeServices& host, int row, bool back = false) {
  // Selected too, so that the menu's entries act on the row playing, as after a double-click.
  host.SelectRow(row);
  host.PlayRow(row, host.ReadCell(row, SongColumn::Address));
  RowBegan(host, row, back);
}

}  // namespace

bool PlayNeighbour(RuntimeServices& host, int step) {
  const int row = step < 0 ? PreviousRow(host) : NextRow(host);
  if (row < 0) return false;
  host.Order().failed.clear();  // the user's choice, whatever failed before it
  PlayGoingOn(host, row, step < 0);
  return true;
}

void GoOnAfterFailure(RuntimeServices& host) {
  // One step: from a worker, the reads and the choice of the next row would otherwise leave
  // room for the user's clicks between them.
  host.RunAsOneStep([](RuntimeServices& ui) {
    PlayOrder& order = ui.Order();
    if (const int failed = ui.PlayerRow(); failed >= 0) order.failed.insert(failed);
    int next = -1;
    if (!order.queued.empty()) {
      next = order.queued.front();  // the user asked for it, failed before or not
    } else if (ui.ChosenPlayMode() != PlayMode::RepeatSong) {
      next = FollowingRow(ui);
      if (order.failed.count(next) != 0) next = -1;  // round the list to where the failures began
    }
    if (next >= 0) PlayGoingOn(ui, next);
  });
}

void PrepareFollowingRow(RuntimeServices& host) {
  const int row = FollowingRow(host);
  host.PrepareRow(row, row >= 0 ? host.ReadCell(row, SongColumn::Address) : Text());
}

void OnFollowingRowStarted(RuntimeServices& host) {
  host.TakePreparedRow();
  host.Order().failed.clear();  // the song before it played through
  const int row = host.PlayerRow();
  if (row < 0) return;
  host.SelectRow(row);
  RowBegan(host, row);
}

void OnSongEnded(RuntimeServices& host) {
  host.Order().failed.clear();
  if (const int row = FollowingRow(host); row >= 0) PlayGoingOn(host, row);
}

void OnSongCannotPlayHere(RuntimeServices& host) {
  GoOnAfterFailure(host);
}

void OnPlayModeChanged(RuntimeServices& host) {
  StartShuffleRound(host);
  ShowWherePlaying(host);
  PrepareFollowingRow(host);
}
