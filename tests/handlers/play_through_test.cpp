/*
 * Checks which row plays before or after another, when a step is asked for and when a song ends or
 * fails, on a fake host that records what playback does. A test fills the host with AddRows,
 * starts a song through Played, changes the state in question and then calls a playback function.
 * The outcome is read back from the host: player_urls gathers the addresses given to the player,
 * and as AddressOf puts the row number into the address, a URL tells which row was played.
 */
#include "playback/play_through.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "playback/music_search.h"
#include "playback/playback.h"
#include "support/fake_runtime_services.h"

namespace {

// Rows 0 to count-1 whose addresses say which row they are.
Text AddressOf(int row) {
  return "http://m.example/" + std::to_string(row) + ".mp3";
}

// Id counts from 1, the name and address from 0: the first row has Id "1", "name0" and an address
// ending in "/0.mp3". Numbering starts over on each call.
void AddRows(FakeRuntimeServices& host, int count) {
  for (int row = 0; row < count; ++row) {
    SongRow song;
    song[SongColumn::Id] = std::to_string(row + 1);
    song[SongColumn::SongName] = "name" + std::to_string(row);
    song[SongColumn::Singer] = "singer";
    song[SongColumn::Address] = AddressOf(row);
    host.AddRow(song);
  }
}

// Plays `row` as a double-click on it would.
void Played(FakeRuntimeServices& host, int row) {
  // PlaySelected finds its row through the selection, so Played also moves the selection; a test
  // that wants the two to differ sets selected_row afterwards.
  host.selected_row = row;
  PlaySelected(host);
}

TEST(PlayThrough, StepsFromTheRowThatPlayedOrElseTheSelection) {
  struct Case {
    const char* name;
    int played;    // -1: nothing played
    int selected;  // after playing
    int step;
    int expected;  // -1: nothing plays
  };
  const Case cases[] = {
      {"next of the middle row", 1, 1, +1, 2},
      {"previous of the middle row", 1, 1, -1, 0},
      {"next of the last row", 2, 2, +1, -1},
      {"previous of the first row", 0, 0, -1, -1},
      {"from the row that played, not the one selected since", 0, 2, +1, 1},
      {"nothing played yet: from the selection", -1, 1, +1, 2},
      {"nothing played or selected: the first row is next", -1, -1, +1, 0},
      {"nothing played or selected: nothing before it", -1, -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRuntimeServices host;
    AddRows(host, 3);
    if (c.played >= 0) Played(host, c.played);
    host.selected_row = c.selected;
    // Forgets the URL that Played left, so that what is found below came from PlayNeighbour.
    host.player_urls.clear();

    // Asked before PlayNeighbour, which changes the row playing: stepping on from row 1 plays row
    // 2, and from there the answer would be -1 instead of 2.
    EXPECT_EQ(NeighbourRow(host, c.step), c.expected);
    EXPECT_EQ(PlayNeighbour(host, c.step), c.expected >= 0);
    if (c.expected >= 0) {
      EXPECT_EQ(host.selected_row, c.expected);
      EXPECT_EQ(host.player_urls, std::vector<Text>{AddressOf(c.expected)});
      EXPECT_EQ(host.PlayerRow(), c.expected);
    } else {
      EXPECT_EQ(host.selected_row, c.selected);
      EXPECT_TRUE(host.player_urls.empty());
    }
  }
}

// Row 2 played in the old list. Were it still remembered, nothing would follow it among the two
// new rows and the answer would be -1; 0 shows that emptying the list forgot it.
TEST(PlayThrough, AListFetchedAgainStartsFromItsTop) {
  FakeRuntimeServices host;
  AddRows(host, 3);
  Played(host, 2);
  host.RemoveAllRows();
  EXPECT_EQ(NeighbourRow(host, +1), -1);  // nothing to play in an empty list
  host.selected_row = -1;
  AddRows(host, 2);
  EXPECT_EQ(NeighbourRow(host, +1), 0);
  EXPECT_EQ(NeighbourRow(host, -1), -1);
}

TEST(PlayThrough, GoesThroughTheRowsInTheOrderShownPastHiddenOnes) {
  // Five rows shown as 3 1 4 0 2, with 4 and 2 hidden: the user sees 3 1 0.
  struct Case {
    const char* name;
    int played;  // -1: nothing played
    int step;
    bool continuous;  // the song ended rather than a button was pressed
    int expected;     // -1: nothing plays
  };
  const Case cases[] = {
      {"next in the order shown", 3, +1, false, 1},
      {"next past a hidden row", 1, +1, false, 0},
      {"previous past a hidden row", 0, -1, false, 1},
      {"nothing before the first shown", 3, -1, false, -1},
      {"nothing after the last shown", 0, +1, false, -1},
      {"from a row hidden since it played", 4, +1, false, 0},
      {"back from a row hidden since it played", 4, -1, false, 1},
      {"nothing played: the first shown", -1, +1, false, 3},
      {"continuous play goes on in the order shown", 1, +1, true, 0},
      {"continuous play skips hidden rows", 4, +1, true, 0},
      {"continuous play ends with the last shown", 0, +1, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRuntimeServices host;
    AddRows(host, 5);
    // Holds row numbers by their place on the screen: after row 1 comes 4, which gets hidden, so
    // the next is 0 and not row 2.
    host.order = {3, 1, 4, 0, 2};
    if (c.played >= 0) Played(host, c.played);
    // Hidden only after Played, so that row 4 can have played while still shown. It keeps its
    // place between 1 and 0, which is where the steps from it lead.
    host.hidden = {4, 2};
    host.selected_row = -1;  // the filter dropped a hidden row's selection
    host.player_urls.clear();
    host.play_mode = c.continuous ? PlayMode::Continuous : PlayMode::Single;

    if (c.continuous) {
      // Takes no step and returns no row: c.step goes unused here, and only the player's URLs and
      // the selection tell what followed.
      OnSongEnded(host);
    } else {
      EXPECT_EQ(PlayNeighbour(host, c.step), c.expected >= 0);
    }
    if (c.expected >= 0) {
      EXPECT_EQ(host.player_urls, std::vector<Text>{AddressOf(c.expected)});
      EXPECT_EQ(host.selected_row, c.expected);
    } else {
      EXPECT_TRUE(host.player_urls.empty());
    }
  }
}

// Each test gets a fresh host, but the passes of a loop inside one test share it, so player_urls
// keeps growing from pass to pass.
class ContinuousPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    AddRows(host, 3);
    host.workers = FakeRuntimeServices::Workers::RunInline;
  }
  FakeRuntimeServices host;
};

TEST_F(ContinuousPlay, AnEndedSongIsFollowedByTheNextRowOnlyWhenOn) {
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on);
    host.play_mode = on ? PlayMode::Continuous : PlayMode::Single;
    Played(host, 0);
    OnSongEnded(host);
    EXPECT_EQ(host.player_urls.back(), on ? AddressOf(1) : AddressOf(0));
  }
  // After the last row the list has ended: nothing more plays.
  Played(host, 2);
  // The loop's last pass left the mode at Continuous, so it is the end of the list that stops play
  // here, not the mode.
  OnSongEnded(host);
  EXPECT_EQ(host.player_urls.back(), AddressOf(2));
  // Row 0 with the mode off, rows 0 and 1 with it on, then row 2: 1 + 2 + 1 = 4, so the last end
  // added nothing.
  EXPECT_EQ(host.player_urls.size(), 4u);
}

TEST_F(ContinuousPlay, ASongThisMachineCannotPlayIsPassedOverWithoutAPrompt) {
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on);
    // Hides the fixture's host, so the rows and worker setting from SetUp do not apply in this
    // loop.
    FakeRuntimeServices host;
    AddRows(host, 3);
    host.play_mode = on ? PlayMode::Continuous : PlayMode::Single;
    Played(host, 1);
    OnSongCannotPlayHere(host);
    EXPECT_TRUE(host.message_boxes.empty());
    EXPECT_TRUE(host.http_requests.empty());
    // With the cell unchanged and no request sent, no correction of the address was tried.
    EXPECT_EQ(host.ReadCell(1, SongColumn::Address), AddressOf(1));
    EXPECT_EQ(host.player_urls.back(), on ? AddressOf(2) : AddressOf(1));
  }
}

TEST_F(ContinuousPlay, AFailureAnsweredNoOrLeftUncorrectedGoesOnToTheNextRow) {
  struct Case {
    const char* name;
    MessageBoxAnswer answer;
    Text search_page;  // what the correction finds
    Text expected_last_played;
  };
  const Text replacement_page = "x|$|http://m.example/mended.mp3;y";
  const Case cases[] = {
      {"No", MessageBoxAnswer::No, replacement_page, AddressOf(2)},
      {"Yes, nothing found", MessageBoxAnswer::Yes, "no marker here", AddressOf(2)},
      {"Yes, a replacement", MessageBoxAnswer::Yes, replacement_page,
       "http://m.example/mended.mp3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRuntimeServices host;
    AddRows(host, 3);
    host.play_mode = PlayMode::Continuous;
    // The key has to be the request built from row 1's own cells, as AddRows wrote them. The "No"
    // case has a replacement on offer too, so there it is the answer that sends play on to row 2.
    host.http_answers[MusicSearchRequest("name1", "singer")] = c.search_page;
    Played(host, 1);
    host.box_answers = {c.answer};
    OnPlayerError(host);
    EXPECT_EQ(host.message_boxes.size(), 1u);
    EXPECT_EQ(host.player_urls.back(), c.expected_last_played);
  }
}

}  // namespace

TEST_F(ContinuousPlay, TheRowAfterTheOnePlayingIsPreparedOnlyWhenOn) {
  struct Case {
    const char* name;
    bool on;
    int played;
    int prepared;  // -1: none
  };
  const Case cases[] = {
      {"off", false, 0, -1},
      {"on: the next row", true, 0, 1},
      {"on, at the last row: none", true, 2, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.play_mode = c.on ? PlayMode::Continuous : PlayMode::Single;
    Played(host, c.played);
    host.selected_row = 0;  // the selection does not say what follows a row playing
    // The host is shared by the cases: row 1 prepared in the second must be gone again in the
    // third, where nothing follows row 2.
    PrepareFollowingRow(host);
    EXPECT_EQ(host.prepared_row, c.prepared);
    EXPECT_EQ(host.prepared_address, c.prepared >= 0 ? AddressOf(c.prepared) : Text());
  }
}

TEST_F(ContinuousPlay, APreparedRowThatBeginsIsTheRowPlayingAndSelected) {
  host.play_mode = PlayMode::Continuous;
  Played(host, 0);
  PrepareFollowingRow(host);
  host.selected_row = 2;  // the user looked elsewhere meanwhile

  OnFollowingRowStarted(host);

  EXPECT_EQ(host.PlayerRow(), 1);
  EXPECT_EQ(host.selected_row, 1);
  EXPECT_EQ(host.player_urls, std::vector<Text>{AddressOf(0)});  // no new playback for it
  // From there the row after it is next.
  PrepareFollowingRow(host);
  // Were row 0 still taken as the row playing, this would be 1 again.
  EXPECT_EQ(host.prepared_row, 2);
}
