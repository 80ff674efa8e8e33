#include "playback/play_through.h"

#include "playback/playback.h"

int NeighbourRow(RuntimeServices& host, int step) {
  int from = host.PlayerRow();
  if (from < 0) from = host.SelectedRow();
  return host.ShownNeighbour(from, step);
}

bool PlayNeighbour(RuntimeServices& host, int step) {
  const int row = NeighbourRow(host, step);
  if (row < 0) return false;
  // Through the selection, so that what follows a double-click (the error prompt, the
  // correction, the menu's entries) acts on this row too.
  host.SelectRow(row);
  PlaySelected(host);
  return true;
}

void OnSongEnded(RuntimeServices& host) {
  if (host.ContinuousPlay()) PlayNeighbour(host, +1);
}
