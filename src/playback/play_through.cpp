#include "playback/play_through.h"

int NeighbourRow(RuntimeServices& host, int step) {
  int from = host.PlayerRow();
  if (from < 0) from = host.SelectedRow();
  return host.ShownNeighbour(from, step);
}

bool PlayNeighbour(RuntimeServices& host, int step) {
  const int row = NeighbourRow(host, step);
  if (row < 0) return false;
  // Selected too, so that the menu's entries act on the row playing, as after a double-click.
  host.SelectRow(row);
  host.PlayRow(row, host.ReadCell(row, SongColumn::Address));
  return true;
}

void GoOnIfContinuous(RuntimeServices& host) {
  // One step: from a worker, the reads and the choice of the next row would otherwise leave
  // room for the user's clicks between them.
  host.RunAsOneStep([](RuntimeServices& ui) {
    if (ui.ContinuousPlay()) PlayNeighbour(ui, +1);
  });
}

void PrepareFollowingRow(RuntimeServices& host) {
  const int row = host.ContinuousPlay() ? NeighbourRow(host, +1) : -1;
  host.PrepareRow(row, row >= 0 ? host.ReadCell(row, SongColumn::Address) : Text());
}

void OnFollowingRowStarted(RuntimeServices& host) {
  host.TakePreparedRow();
  const int row = host.PlayerRow();
  if (row >= 0) host.SelectRow(row);
}

void OnSongEnded(RuntimeServices& host) {
  GoOnIfContinuous(host);
}

void OnSongCannotPlayHere(RuntimeServices& host) {
  GoOnIfContinuous(host);
}
