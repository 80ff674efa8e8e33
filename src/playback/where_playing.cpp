/*
 * Works out both neighbours afresh on each call; row -1 tells the host to mark none.
 */
#include "playback/where_playing.h"

#include "playback/play_through.h"

void ShowWherePlaying(RuntimeServices& host) {
  host.EnableNeighbourButtons(NeighbourRow(host, -1) >= 0, NeighbourRow(host, +1) >= 0);
  const PlaybackState state = host.PlayerState();
  host.MarkPlayingRow(state == PlaybackState::Stopped ? -1 : host.PlayerRow(), state);
}
