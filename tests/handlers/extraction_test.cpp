/*
 * Runs the extraction against a fake host: the check of the number box, the clearing of the list,
 * the worker's fetch, and the rows and messages that come of it. The fixture holds workers back,
 * so a test can look at the host or change it between StartExtraction and RunHeldWorkers; Extract
 * does both in a row. Answers are stored under the request that the box's text makes. The last
 * test uses real threads and its own host instead.
 */
#include "extraction/extraction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "extraction/music_list.h"
#include "host/text/gbk.h"
#include "support/answers.h"
#include "support/fake_runtime_services.h"
#include "support/found_message.h"

namespace {

const Text kProgress = GbkFromUtf8("[提示]:正在提取中...请稍后. ");
const Text kNoMusic = GbkFromUtf8("[提示]:无法获取空间歌曲,可能该空间无音乐.");

// The address and the note hold numeric entities (58 is ":", 46 ".", 95 "_" and 39 an apostrophe),
// so the finished row shows whether they were decoded.
const SampleSong kMoon{GbkFromUtf8("林小雨"), GbkFromUtf8("月光"),
                       "http&#58;//m&#46;example/moon&#95;1.mp3", GbkFromUtf8("想你&#39;")};
const SampleSong kRain{GbkFromUtf8("王五"), GbkFromUtf8("雨"), "http://m.example/rain.wav", ""};
// Without a singer the song is incomplete: it gets no row and uses up no number.
const SampleSong kNoSinger{"", "x", "http://m.example/x.mp3", "n"};

class Extraction : public ::testing::Test {
 protected:
  void SetUp() override {
    host.qq_box = "10001";
    host.workers = FakeRuntimeServices::Workers::Hold;
  }
  // The key is made from the box's text at the time of the call, so the box has to be set first.
  void Answer(const std::string& body) { host.http_answers[MusicListRequest(host.qq_box)] = body; }
  void Extract() {
    StartExtraction(host);
    host.RunHeldWorkers();
  }

  FakeRuntimeServices host;
};

TEST_F(Extraction, AnEmptyBoxOnlyBringsTheReminder) {
  host.qq_box = "";
  // A row put in beforehand shows that the early return leaves the list as it was.
  host.AddRow({});
  StartExtraction(host);

  ASSERT_EQ(host.message_boxes.size(), 1u);
  EXPECT_EQ(host.message_boxes[0].message, GbkFromUtf8("请先填写需要提取背景音乐的QQ号码."));
  EXPECT_EQ(host.message_boxes[0].title, GbkFromUtf8("提示"));
  EXPECT_EQ(host.message_boxes[0].buttons, MessageBoxButtons::Ok);
  EXPECT_EQ(host.workers_started, 0);
  EXPECT_EQ(host.rows.size(), 1u);
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(Extraction, ABlankBoxIsNotEmptyAndGoesIntoTheRequestAsItIs) {
  host.qq_box = " ";
  Extract();
  EXPECT_TRUE(host.message_boxes.empty());
  ASSERT_EQ(host.http_requests.size(), 1u);
  EXPECT_EQ(host.http_requests[0], MusicListRequest(" "));
}

TEST_F(Extraction, ClearsStartsTheWorkerAndThenShowsProgress) {
  host.AddRow({});
  // The worker is still held when the checks run, so the clearing and the progress text cannot
  // depend on the fetch.
  StartExtraction(host);
  EXPECT_TRUE(host.rows.empty());
  EXPECT_EQ(host.held_workers.size(), 1u);
  EXPECT_EQ(host.messages, std::vector<Text>{kProgress});
}

TEST_F(Extraction, AppendsNumberedDecodedRowsAndCountsThem) {
  Answer(MusicListAnswer(std::vector{kMoon, kNoSinger, kRain}));
  Extract();

  ASSERT_EQ(host.rows.size(), 2u);
  const SongRow& first = host.rows[0];
  EXPECT_EQ(first[SongColumn::Id], "1");
  EXPECT_EQ(first[SongColumn::SongName], GbkFromUtf8("月光"));
  EXPECT_EQ(first[SongColumn::Singer], GbkFromUtf8("林小雨"));
  EXPECT_EQ(first[SongColumn::Address], "http://m.example/moon_1.mp3");
  EXPECT_EQ(first[SongColumn::Note], GbkFromUtf8("想你'"));
  EXPECT_EQ(host.rows[1][SongColumn::Id], "2");  // the skipped piece leaves no gap
  EXPECT_EQ(host.rows[1][SongColumn::Note], "");
  EXPECT_EQ(host.messages, (std::vector<Text>{kProgress, FoundMessage(2)}));
}

TEST_F(Extraction, ALongListArrivesWholeAndInOrderWithARisingCount) {
  Answer(MusicListAnswer(NumberedSongs(300)));
  Extract();

  ASSERT_EQ(host.rows.size(), 300u);
  for (size_t row = 0; row < host.rows.size(); ++row) {
    EXPECT_EQ(host.rows[row][SongColumn::Id], std::to_string(row + 1));
    EXPECT_EQ(host.rows[row][SongColumn::Singer], "singer" + std::to_string(row));
  }
  // The first screenful is counted on its own; how the rest is split depends on the clock.
  ASSERT_GE(host.messages.size(), 3u);
  // Index 0 holds the progress text, so the first count is at index 1.
  EXPECT_EQ(host.messages[1], FoundMessage(64));
  EXPECT_EQ(host.messages.back(), FoundMessage(300));
}

TEST_F(Extraction, ANewerExtractionOwnsTheList) {
  // The first worker's list is cleared before it writes: before its fetch, or during it (its
  // fetch is then given up). Either way only the newer extraction's rows and count show.
  for (const bool cleared_during_fetch : {false, true}) {
    SCOPED_TRACE(cleared_during_fetch);
    FakeRuntimeServices host;
    host.qq_box = "10001";
    host.workers = FakeRuntimeServices::Workers::Hold;
    // The box is read when a worker runs, by which time it says 10002, so both workers ask for the
    // one-song answer. Two rows would mean that the first worker had written as well.
    host.http_answers[MusicListRequest("10001")] = MusicListAnswer(std::vector{kMoon, kRain});
    host.http_answers[MusicListRequest("10002")] = MusicListAnswer(std::vector{kRain});
    StartExtraction(host);
    host.qq_box = "10002";
    if (cleared_during_fetch) {
      host.on_http = [&](const Text& address) {
        if (address == MusicListRequest("10002")) StartExtraction(host);
      };
      host.RunHeldWorkers();  // the first worker reads 10002 and meets the second extraction
      // The second worker fetches 10002 too; with the hook still in place that fetch would start
      // yet another extraction.
      host.on_http = nullptr;
    } else {
      StartExtraction(host);
    }
    host.RunHeldWorkers();

    ASSERT_EQ(host.rows.size(), 1u);
    EXPECT_EQ(host.rows[0][SongColumn::Id], "1");
    EXPECT_EQ(host.rows[0][SongColumn::SongName], GbkFromUtf8("雨"));
    // Each start shows its progress text, but only one count follows: the worker whose list was
    // cleared reports nothing, not even a failure.
    EXPECT_EQ(host.messages, (std::vector<Text>{kProgress, kProgress, FoundMessage(1)}));
  }
}

TEST_F(Extraction, ReadsTheBoxAfreshWhenTheWorkerRuns) {
  StartExtraction(host);
  // Emptied only after the start, when the check for an empty box has already passed, so the
  // worker sends a request with no number in it.
  host.qq_box = "";
  host.RunHeldWorkers();
  EXPECT_EQ(host.http_requests, std::vector<Text>{MusicListRequest("")});
}

TEST_F(Extraction, AnswersWithThreePiecesOrFewerBringTheFailureMessage) {
  const std::string song = SongPiece(kMoon);
  // The last body has two separators and so three pieces, the highest count that still fails, even
  // though each piece holds a whole song.
  for (const std::string& body : {std::string(), std::string("<qqmusic/>"),
                                  "x" + song + "minemusic" + song + "minemusic" + song}) {
    // The host is shared by all the bodies, so the messages of the one before must go first.
    host.messages.clear();
    Answer(body);
    Extract();
    EXPECT_TRUE(host.rows.empty());
    EXPECT_EQ(host.messages, (std::vector<Text>{kProgress, kNoMusic})) << body;
  }
}

TEST_F(Extraction, AFailedFetchBringsTheFailureMessage) {
  Extract();  // the fake has no answer for the address
  EXPECT_EQ(host.LastMessage(), kNoMusic);
}

TEST_F(Extraction, OnlyPiecesThreeToTheOneBeforeTheLastAreExamined) {
  const std::string song = SongPiece(kMoon);
  // Three separators make four pieces. Only the third, kRain's, is neither among the first two nor
  // the last, so the complete songs around it give no rows.
  Answer(song + "minemusic" + song + "minemusic" + SongPiece(kRain) + "minemusic" + song);
  Extract();
  ASSERT_EQ(host.rows.size(), 1u);
  EXPECT_EQ(host.rows[0][SongColumn::Singer], kRain.singer);
}

TEST_F(Extraction, NoQualifyingPieceLeavesTheProgressText) {
  // There are enough pieces to avoid the failure message, but one lacks the singer and the other
  // the song name, so no count is shown either.
  Answer(MusicListAnswer(std::vector{kNoSinger, SampleSong{"s", "", "a", ""}}));
  Extract();
  EXPECT_TRUE(host.rows.empty());
  EXPECT_EQ(host.messages, std::vector<Text>{kProgress});
}

TEST_F(Extraction, AWorkerThatCannotStartLeavesAClearedListAndTheProgressText) {
  host.AddRow({});
  // Clearing the list and showing the progress text do not wait on whether the worker starts, so
  // both still happen.
  host.worker_start_fails = true;
  StartExtraction(host);
  EXPECT_TRUE(host.rows.empty());
  EXPECT_EQ(host.messages, std::vector<Text>{kProgress});
}

TEST(ExtractionConcurrency, TwoExtractionsAtOnceLeaveOneWholeNumberedList) {
  FakeRuntimeServices host;
  host.workers = FakeRuntimeServices::Workers::RunOnThreads;
  const std::vector<SampleSong> songs = NumberedSongs(300);
  host.qq_box = "1";
  host.http_answers[MusicListRequest("1")] = MusicListAnswer(songs);
  StartExtraction(host);
  // Both workers get the same 300 songs, so rows left by the first would show up as a list that is
  // too long or an Id that does not match its row.
  StartExtraction(host);  // clears while the first may be appending
  // The workers write to the rows from their own threads, so they must have ended before the rows
  // are read.
  host.JoinWorkers();

  ASSERT_EQ(host.rows.size(), songs.size());
  for (size_t row = 0; row < host.rows.size(); ++row) {
    const SongRow& cells = host.rows[row];
    EXPECT_EQ(cells[SongColumn::Id], std::to_string(row + 1));
    EXPECT_EQ(cells[SongColumn::Singer], "singer" + std::to_string(row));
    EXPECT_EQ(cells[SongColumn::Note], "note" + std::to_string(row));
  }
  // The fake's worker writes at once, so its count may come before the second progress text.
  EXPECT_NE(std::find(host.messages.begin(), host.messages.end(), FoundMessage(300)),
            host.messages.end());
}

}  // namespace
