// The play modes and the queue over a sorted and filtered list: what the buttons, the end of a
// song and a failure play next, and what the player is told to prepare.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "extraction/extraction.h"
#include "playback/next_rows.h"
#include "playback/play_queue.h"
#include "playback/play_through.h"
#include "playback/playback.h"
#include "playback/where_playing.h"
#include "support/fake_runtime_services.h"

namespace {

Text AddressOf(int row) {
  return "http://m.example/" + std::to_string(row) + ".mp3";
}

// Five rows shown as 3 1 4 0 2, with 4 and 2 hidden: the user sees 3 1 0.
void FillSortedAndFiltered(FakeRuntimeServices& host) {
  for (int row = 0; row < 5; ++row) {
    SongRow song;
    song[SongColumn::Id] = std::to_string(row + 1);
    song[SongColumn::Address] = AddressOf(row);
    host.AddRow(song);
  }
  host.order = {3, 1, 4, 0, 2};
  host.hidden = {4, 2};
}

// Plays `row` by hand, as a double-click on it does.
void PlayByHand(FakeRuntimeServices& host, int row) {
  host.selected_row = row;
  PlaySelected(host);
}

// The row a call played, -1 when it played none.
template <typename Call>
int PlayedBy(FakeRuntimeServices& host, Call call) {
  const size_t before = host.player_urls.size();
  call();
  if (host.player_urls.size() == before) return -1;
  EXPECT_EQ(host.player_urls.back(), AddressOf(host.PlayerRow()));
  return host.PlayerRow();
}

enum class Event { Ended, NextButton, PreviousButton };

const char* NameOf(PlayMode mode) {
  switch (mode) {
    case PlayMode::Single:
      return "single";
    case PlayMode::Continuous:
      return "continuous";
    case PlayMode::RepeatList:
      return "repeat the list";
    case PlayMode::RepeatSong:
      return "repeat the song";
    case PlayMode::Shuffle:
      return "shuffle";
  }
  return "?";
}

TEST(PlayModes, EachModeGoesOnInTheOrderShown) {
  struct Case {
    PlayMode mode;
    int playing;
    Event event;
    int expected;  // -1: nothing plays
  };
  constexpr auto kSingle = PlayMode::Single;
  constexpr auto kOn = PlayMode::Continuous;
  constexpr auto kList = PlayMode::RepeatList;
  constexpr auto kSong = PlayMode::RepeatSong;
  const Case cases[] = {
      {kSingle, 1, Event::Ended, -1},
      {kSingle, 1, Event::NextButton, 0},
      {kSingle, 1, Event::PreviousButton, 3},
      {kSingle, 0, Event::NextButton, -1},
      {kOn, 1, Event::Ended, 0},
      {kOn, 4, Event::Ended, 0},  // hidden since it played: from where it would stand
      {kOn, 0, Event::Ended, -1},
      {kOn, 0, Event::NextButton, -1},
      {kOn, 3, Event::PreviousButton, -1},
      {kList, 1, Event::Ended, 0},
      {kList, 0, Event::Ended, 3},  // after the last shown row, the first
      {kList, 0, Event::NextButton, 3},
      {kList, 3, Event::PreviousButton, 0},  // before the first, the last
      {kSong, 1, Event::Ended, 1},
      {kSong, 4, Event::Ended, 4},       // the song itself, hidden or not
      {kSong, 1, Event::NextButton, 0},  // the buttons still step through the list
      {kSong, 0, Event::NextButton, -1},
      {kSong, 1, Event::PreviousButton, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(NameOf(c.mode)) + ", from " + std::to_string(c.playing) + ", event " +
                 std::to_string(static_cast<int>(c.event)));
    FakeRuntimeServices host;
    FillSortedAndFiltered(host);
    host.play_mode = c.mode;
    PlayByHand(host, c.playing);
    host.selected_row = -1;  // the filter dropped a hidden row's selection
    PrepareFollowingRow(host);
    ShowWherePlaying(host);

    int played = -1;
    switch (c.event) {
      case Event::Ended:
        // Prepared ahead for the gapless hand-over: the very row the end then plays.
        EXPECT_EQ(host.prepared_row, c.expected);
        played = PlayedBy(host, [&] { OnSongEnded(host); });
        break;
      case Event::NextButton:
        EXPECT_EQ(host.next_enabled, c.expected >= 0);
        played = PlayedBy(host, [&] { PlayNeighbour(host, +1); });
        break;
      case Event::PreviousButton:
        EXPECT_EQ(host.previous_enabled, c.expected >= 0);
        played = PlayedBy(host, [&] { PlayNeighbour(host, -1); });
        break;
    }
    EXPECT_EQ(played, c.expected);
    if (c.expected >= 0 && c.expected != 4) {
      EXPECT_EQ(host.selected_row, c.expected);
    }
  }
}

TEST(PlayModes, AFailedRowGoesOnAsTheModeSaysButNeverRoundToItself) {
  struct Case {
    PlayMode mode;
    int failing;
    std::set<int> expected;  // the rows it may go on to; empty: none
  };
  const Case cases[] =
      {
          {PlayMode::Single, 1, {}},      {PlayMode::Continuous, 1, {0}},
          {PlayMode::Continuous, 0, {}},  {PlayMode::RepeatList, 0, {3}},
          {PlayMode::RepeatSong, 1, {}},  // tried again and again it would fail again and again
          {PlayMode::Shuffle, 1, {3, 0}},
      };
  for (const bool prompted : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(NameOf(c.mode)) + (prompted ? ", answered No" : ", no plugin"));
      FakeRuntimeServices host;
      FillSortedAndFiltered(host);
      host.play_mode = c.mode;
      PlayByHand(host, c.failing);
      host.box_answers = {MessageBoxAnswer::No};

      const int played = PlayedBy(host, [&] {
        if (prompted) {
          OnPlayerError(host);
        } else {
          OnSongCannotPlayHere(host);
        }
      });

      EXPECT_EQ(played >= 0, !c.expected.empty());
      if (played >= 0) {
        EXPECT_EQ(c.expected.count(played), 1u) << played;
      }
    }
  }
}

TEST(PlayModes, AListOfDeadRowsIsTriedOnceThroughAndThenStops) {
  for (const PlayMode mode : {PlayMode::RepeatList, PlayMode::Shuffle}) {
    SCOPED_TRACE(NameOf(mode));
    FakeRuntimeServices host;
    FillSortedAndFiltered(host);
    host.play_mode = mode;
    PlayByHand(host, 1);
    std::vector<int> tried{1};
    for (int failures = 0; failures < 10; ++failures) {
      const int played = PlayedBy(host, [&] { OnSongCannotPlayHere(host); });
      if (played < 0) break;
      tried.push_back(played);
    }
    std::vector<int> sorted = tried;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int>{0, 1, 3}));

    // A row that plays through ends the run: the list may go round again.
    host.player_row = 1;
    EXPECT_GE(PlayedBy(host, [&] { OnSongEnded(host); }), 0);
  }
}

// Eight rows in reverse order, 2 and 5 hidden: shown 7 6 4 3 1 0.
void FillForShuffle(FakeRuntimeServices& host) {
  for (int row = 0; row < 8; ++row) {
    SongRow song;
    song[SongColumn::Address] = AddressOf(row);
    host.AddRow(song);
  }
  host.order = {7, 6, 5, 4, 3, 2, 1, 0};
  host.hidden = {2, 5};
  host.play_mode = PlayMode::Shuffle;
}

// Two rounds from the first shown row, by the end of each song, and what was prepared for each.
std::vector<int> ShuffledRounds(unsigned seed, std::vector<int>* prepared = nullptr) {
  FakeRuntimeServices host;
  FillForShuffle(host);
  host.Order().random.seed(seed);
  PlayByHand(host, 7);
  std::vector<int> played{7};
  for (int song = 1; song < 12; ++song) {
    PrepareFollowingRow(host);
    if (prepared != nullptr) prepared->push_back(host.prepared_row);
    played.push_back(PlayedBy(host, [&] { OnSongEnded(host); }));
  }
  return played;
}

TEST(Shuffle, PlaysEachShownRowOnceARoundInAnOrderOfItsSeed) {
  std::vector<int> prepared;
  const std::vector<int> played = ShuffledRounds(7, &prepared);
  const std::vector<int> shown{0, 1, 3, 4, 6, 7};
  for (const int round : {0, 6}) {
    std::vector<int> rows(played.begin() + round, played.begin() + round + 6);
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, shown) << "round from song " << round;
  }
  for (size_t song = 1; song < played.size(); ++song) {
    EXPECT_NE(played[song], played[song - 1]) << "song " << song;
    // Known ahead: the row prepared for the hand-over is the one that came.
    EXPECT_EQ(prepared[song - 1], played[song]) << "song " << song;
  }
  EXPECT_EQ(ShuffledRounds(7), played);  // the seed makes the order
  EXPECT_NE(ShuffledRounds(8), played);
}

TEST(Shuffle, PreviousWalksBackThroughWhatWasPlayedAndNextForwardAgain) {
  FakeRuntimeServices host;
  FillForShuffle(host);
  host.Order().random.seed(3);
  PlayByHand(host, 7);
  std::vector<int> played{7};
  for (int song = 0; song < 3; ++song) {
    played.push_back(PlayedBy(host, [&] { PlayNeighbour(host, +1); }));
  }

  for (const int back : {2, 1, 0}) {
    EXPECT_EQ(PlayedBy(host, [&] { PlayNeighbour(host, -1); }), played[back]);
  }
  ShowWherePlaying(host);
  EXPECT_FALSE(host.previous_enabled);  // before the first song played: nothing
  EXPECT_EQ(PlayedBy(host, [&] { PlayNeighbour(host, -1); }), -1);
  for (const int forward : {1, 2, 3}) {
    EXPECT_EQ(PlayedBy(host, [&] { PlayNeighbour(host, +1); }), played[forward]);
  }
  // Past what was played: a row of the round not yet heard.
  const int fresh = PlayedBy(host, [&] { OnSongEnded(host); });
  EXPECT_EQ(std::count(played.begin(), played.end(), fresh), 0) << fresh;
  EXPECT_EQ(host.hidden.count(fresh), 0u);
}

TEST(Shuffle, ARowDrawnAndThenHiddenIsDrawnAgainAmongTheShown) {
  FakeRuntimeServices host;
  FillForShuffle(host);
  PlayByHand(host, 7);
  PrepareFollowingRow(host);
  const int drawn = host.prepared_row;
  ASSERT_GE(drawn, 0);

  host.hidden.insert(drawn);  // the find bar's filter changed
  PrepareFollowingRow(host);

  EXPECT_GE(host.prepared_row, 0);
  EXPECT_NE(host.prepared_row, drawn);
  EXPECT_EQ(host.hidden.count(host.prepared_row), 0u);
  EXPECT_EQ(PlayedBy(host, [&] { OnSongEnded(host); }), host.prepared_row);
}

// Queues the rows as the row menu's 下一首播放 does, each selected first.
void Queue(FakeRuntimeServices& host, std::initializer_list<int> rows) {
  for (const int row : rows) {
    host.selected_row = row;
    QueueSelectedNext(host);
  }
}

TEST(Queue, QueuedRowsPlayNextInTheirOrderWhateverTheModeThenTheModeGoesOn) {
  struct Case {
    PlayMode mode;
    std::set<int> after;  // what may play once the queue is done, from row 3; empty: nothing
  };
  const Case cases[] = {
      {PlayMode::Single, {}},      {PlayMode::Continuous, {1}}, {PlayMode::RepeatList, {1}},
      {PlayMode::RepeatSong, {3}}, {PlayMode::Shuffle, {0}},  // 1 and 3 were heard in this round
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NameOf(c.mode));
    FakeRuntimeServices host;
    FillSortedAndFiltered(host);
    host.play_mode = c.mode;
    PlayByHand(host, 1);
    Queue(host, {2, 3, 2});  // 2 is hidden by the filter, and queued only once
    EXPECT_EQ(host.queue_marks, (std::vector<int>{2, 3}));

    PrepareFollowingRow(host);
    EXPECT_EQ(host.prepared_row, 2);
    EXPECT_EQ(PlayedBy(host, [&] { OnSongEnded(host); }), 2);
    EXPECT_EQ(host.queue_marks, std::vector<int>{3});
    // The prepared row that begins leaves the queue too.
    PrepareFollowingRow(host);
    EXPECT_EQ(host.prepared_row, 3);
    OnFollowingRowStarted(host);
    EXPECT_EQ(host.PlayerRow(), 3);
    EXPECT_TRUE(host.queue_marks.empty());

    const int after = PlayedBy(host, [&] { OnSongEnded(host); });
    EXPECT_EQ(after >= 0, !c.after.empty());
    if (after >= 0) {
      EXPECT_EQ(c.after.count(after), 1u) << after;
    }
  }
}

TEST(Queue, TheNextButtonAndTheBusFollowTheQueue) {
  FakeRuntimeServices host;
  FillSortedAndFiltered(host);
  PlayByHand(host, 0);  // the last row shown: nothing after it
  ShowWherePlaying(host);
  ASSERT_FALSE(host.next_enabled);

  Queue(host, {3});

  EXPECT_TRUE(host.next_enabled);
  EXPECT_EQ(host.prepared_row, 3);
  EXPECT_EQ(PlayedBy(host, [&] { PlayNeighbour(host, +1); }), 3);
  EXPECT_TRUE(host.queue_marks.empty());
}

TEST(Queue, AQueuedRowThatFailsIsPassedForTheNextQueued) {
  FakeRuntimeServices host;
  FillSortedAndFiltered(host);
  host.play_mode = PlayMode::RepeatSong;  // which on its own plays nothing after a failure
  PlayByHand(host, 1);
  Queue(host, {0, 3});
  EXPECT_EQ(PlayedBy(host, [&] { OnSongEnded(host); }), 0);

  EXPECT_EQ(PlayedBy(host, [&] { OnSongCannotPlayHere(host); }), 3);
}

TEST(Queue, ANewExtractionEmptiesIt) {
  FakeRuntimeServices host;
  FillSortedAndFiltered(host);
  host.order.clear();
  host.hidden.clear();
  PlayByHand(host, 1);
  Queue(host, {3, 0});

  host.qq_box = "10001";  // the fetch fails: the list stays empty
  StartExtraction(host);
  EXPECT_TRUE(host.queue_marks.empty());
  FillSortedAndFiltered(host);
  host.order.clear();
  host.hidden.clear();
  PlayByHand(host, 1);

  PrepareFollowingRow(host);
  EXPECT_EQ(host.prepared_row, -1);
  EXPECT_EQ(PlayedBy(host, [&] { OnSongEnded(host); }), -1);
}

}  // namespace
