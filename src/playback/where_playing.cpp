/*
 * Enables each button by asking next_rows for its row, which in shuffle may draw the next one.
 */
#include "playback/where_playing.h"

#include "playback/next_rows.h"

void ShowWherePlaying(RuntimeServices& host) {
  host.EnableNeighbourButtons(PreviousRow(host) >= 0, NextRow(host) >= 0);
  const PlaybackState state = host.PlayerState();
  host.MarkPlayingRow(state == PlaybackState::Stopped ? -1 : host.PlayerRow(), state);
}
