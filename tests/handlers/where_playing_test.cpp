/*
 * Checks how ShowWherePlaying turns the player's row, its state, the selection and the visible row
 * order into one row mark and two button states. Each case builds a five-row host, leaves stale
 * marks and buttons in it, makes the call and compares all four results.
 */
#include "playback/where_playing.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fake_runtime_services.h"

namespace {

TEST(WherePlaying, MarksTheRowPlayingAndEnablesTheButtonsThatLeadSomewhere) {
  constexpr auto kStopped = PlaybackState::Stopped;
  constexpr auto kPlaying = PlaybackState::Playing;
  constexpr auto kPaused = PlaybackState::Paused;
  struct Case {
    const char* name;
    int played;  // the player's row; -1: none
    int selected;
    PlaybackState state;
    int marked;  // -1: no row marked
    PlaybackState mark;
    bool previous;
    bool next;
  };
  // Five rows shown as 3 1 4 0 2, with 4 and 2 hidden: the user sees 3 1 0.
  const Case cases[] = {
      {"playing a middle row", 1, 1, kPlaying, 1, kPlaying, true, true},
      {"paused on the first row shown", 3, 3, kPaused, 3, kPaused, false, true},
      {"playing the last row shown", 0, 0, kPlaying, 0, kPlaying, true, false},
      {"the row playing, not the one selected since", 3, 0, kPlaying, 3, kPlaying, false, true},
      {"a row hidden since it played keeps its mark", 4, 4, kPlaying, 4, kPlaying, true, true},
      {"stopped: no mark, the buttons still step from it", 0, 0, kStopped, -1, kStopped, true,
       false},
      {"nothing played: the selection sets the buttons", -1, 0, kStopped, -1, kStopped, true,
       false},
      {"nothing played or selected: only next", -1, -1, kStopped, -1, kStopped, false, true},
      {"paused on no row of the list marks none", -1, 1, kPaused, -1, kStopped, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRuntimeServices host;
    for (int row = 0; row < 5; ++row) {
      SongRow song;
      song[SongColumn::Id] = std::to_string(row + 1);
      host.AddRow(song);
    }
    host.order = {3, 1, 4, 0, 2};
    // Both lists hold row indexes, not positions on screen. Hidden row 4 still has its place in
    // the order, between 1 and 0, so both buttons lead to a visible row from there. Row 0 is the
    // last one visible, because only hidden row 2 follows it.
    host.hidden = {4, 2};
    host.player_row = c.played;
    host.selected_row = c.selected;
    host.player_state = c.state;
    // What an earlier call showed must not linger.
    host.MarkPlayingRow(2, kPlaying);
    // Each button starts opposite to what the case expects, so a call that leaves either one
    // untouched fails. Likewise, no case expects the mark on row 2.
    host.EnableNeighbourButtons(!c.previous, !c.next);

    ShowWherePlaying(host);

    EXPECT_EQ(host.marked_row, c.marked);
    EXPECT_EQ(host.marked_state, c.mark);
    EXPECT_EQ(host.previous_enabled, c.previous);
    EXPECT_EQ(host.next_enabled, c.next);
  }
}

}  // namespace
