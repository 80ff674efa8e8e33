#include "playback/playback.h"

#include <gtest/gtest.h>

#include <optional>

#include "host/text/gbk.h"
#include "playback/music_search.h"
#include "support/fake_runtime_services.h"

namespace {

const Text kQuestion =
    GbkFromUtf8("无法播放,可能该地址已失效,或是腾讯内部地址.是否使用智能纠错,重新播放.");
const Text kCorrecting = GbkFromUtf8("[提示]:智能纠错中...请稍后. ");

SongRow Row(const Text& title, const Text& singer, const Text& address) {
  SongRow row;
  row[SongColumn::Id] = "1";
  row[SongColumn::SongName] = title;
  row[SongColumn::Singer] = singer;
  row[SongColumn::Address] = address;
  row[SongColumn::Note] = "note";
  return row;
}

class Playback : public ::testing::Test {
 protected:
  void SetUp() override {
    host.AddRow(Row(GbkFromUtf8("旧时光"), GbkFromUtf8("周末乐队"), "http://dead/gone.mp3"));
    host.AddRow(Row("Song", "Band", "http://other/b.mp3"));
    host.selected_row = 0;
    host.workers = FakeRuntimeServices::Workers::Hold;
  }
  Text SearchFor(int row) {
    return MusicSearchRequest(host.rows[row][SongColumn::SongName],
                              host.rows[row][SongColumn::Singer]);
  }

  FakeRuntimeServices host;
};

TEST(MusicSearchRequest, JoinsTitleAndSingerWithOneBlankAsTheyAre) {
  const std::string prefix =
      "http://music.soso.com/music.cgi?sc=mus&ch=s.m.nores.i&pid=&gid=&cin=&w=";
  EXPECT_EQ(MusicSearchRequest("\xd4\xc2 a&b", "\xc1\xd6"), prefix + "\xd4\xc2 a&b \xc1\xd6");
  EXPECT_EQ(MusicSearchRequest("", ""), prefix + " ");
}

TEST(ReplacementAddress, TakesTheFirstMarkerUpToTheNextSemicolon) {
  struct Case {
    std::string page;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"<p>x|$|http://s.example/a.mp3;rest;</p>", "http://s.example/a.mp3"},
      {"|$|http://first/1.mp3;|$|http://second/2.mp3;", "http://first/1.mp3"},
      {";before|$|http://a/b.mp3;", "http://a/b.mp3"},         // a ";" before the marker
      {"|$|http: //a b \"q\" <b>;", "http: //a b \"q\" <b>"},  // kept as it stands
      {"|$|http:<HTML>//a;", "http:<HTML>//a"},                // only lower case rejects
      {"|$|http://a<html>;", std::nullopt},
      {"|$|http:;", std::nullopt},  // never a bare "http:"
      {"no marker at all; here", std::nullopt},
      {"|$|http://a/b.mp3 and no semicolon", std::nullopt},
      {"|$|HTTP://a/b;", std::nullopt},
      {"", std::nullopt},
      // The longest usable address, and one byte more.
      {"|$|http:" + std::string(kMaxReplacementBytes - 5, 'a') + ";",
       "http:" + std::string(kMaxReplacementBytes - 5, 'a')},
      {"|$|http:" + std::string(kMaxReplacementBytes - 4, 'a') + ";", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReplacementAddress(c.page), c.expected) << c.page.substr(0, 80);
  }
}

TEST_F(Playback, ADoubleClickPlaysTheSelectedRowWhereverItLands) {
  OnSongListDoubleClicked(host, 500, 7, 0);
  host.selected_row = 1;
  OnSongListDoubleClicked(host, 0, 0, 4);
  EXPECT_EQ(host.player_urls, (std::vector<Text>{"http://dead/gone.mp3", "http://other/b.mp3"}));
}

TEST_F(Playback, ADoubleClickWithoutASelectionDoesNothing) {
  host.selected_row = -1;
  OnSongListDoubleClicked(host, 1, 1, 0);
  EXPECT_TRUE(host.player_urls.empty());
}

TEST_F(Playback, PlaySelectedHandsOverAnEmptyAddressToo) {
  host.rows[0][SongColumn::Address] = "";
  PlaySelected(host);
  EXPECT_EQ(host.player_urls, std::vector<Text>{""});
}

TEST_F(Playback, NoToThePromptChangesNothing) {
  host.box_answers = {MessageBoxAnswer::No};
  OnPlayerError(host);
  ASSERT_EQ(host.message_boxes.size(), 1u);
  EXPECT_EQ(host.message_boxes[0].message, kQuestion);
  EXPECT_EQ(host.message_boxes[0].title, GbkFromUtf8("提示"));
  EXPECT_EQ(host.message_boxes[0].buttons, MessageBoxButtons::YesNo);
  EXPECT_EQ(host.workers_started, 0);
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(Playback, YesStartsTheWorkerThenShowsTheMessage) {
  host.box_answers = {MessageBoxAnswer::Yes};
  OnPlayerError(host);
  EXPECT_EQ(host.held_workers.size(), 1u);
  EXPECT_TRUE(host.http_requests.empty());
  EXPECT_EQ(host.messages, std::vector<Text>{kCorrecting});

  host.worker_start_fails = true;
  host.box_answers = {MessageBoxAnswer::Yes};
  OnPlayerError(host);
  EXPECT_EQ(host.messages, (std::vector<Text>{kCorrecting, kCorrecting}));
}

TEST_F(Playback, TheCorrectionPlaysTheReplacementAndWritesItIntoTheRow) {
  host.http_answers[SearchFor(0)] = "<a href=x>|$|http://fixed.example/a.wav;</a>";
  host.box_answers = {MessageBoxAnswer::Yes};
  OnPlayerError(host);
  host.RunHeldWorkers();

  EXPECT_EQ(host.http_requests, std::vector<Text>{SearchFor(0)});
  EXPECT_EQ(host.player_urls, std::vector<Text>{"http://fixed.example/a.wav"});
  EXPECT_EQ(host.rows[0][SongColumn::Address], "http://fixed.example/a.wav");
  EXPECT_EQ(host.rows[0][SongColumn::Note], "note");
  EXPECT_EQ(host.rows[1][SongColumn::Address], "http://other/b.mp3");
  EXPECT_EQ(host.messages, std::vector<Text>{kCorrecting});  // the worker writes no message
}

TEST_F(Playback, AnUnusableAnswerPlaysAndWritesNothing) {
  for (const Text& page :
       {Text(), Text("nothing here"), Text("|$|http://x<html>;"), Text("|$|http://no-end")}) {
    host.http_answers[SearchFor(0)] = page;
    CorrectAndReplay(host);
    EXPECT_TRUE(host.player_urls.empty()) << page;
    EXPECT_EQ(host.rows[0][SongColumn::Address], "http://dead/gone.mp3") << page;
  }
}

TEST_F(Playback, TheReplacementGoesIntoTheRowSearchedWhereverTheSelectionWent) {
  host.http_answers[SearchFor(0)] = "|$|http://fixed/0.wav;";
  for (const int selected_at_the_end : {0, 1, -1}) {
    SCOPED_TRACE(selected_at_the_end);
    host.rows[0][SongColumn::Address] = "http://dead/gone.mp3";
    host.selected_row = 0;
    host.on_http = [&](const Text&) { host.selected_row = selected_at_the_end; };
    CorrectAndReplay(host);
    EXPECT_EQ(host.http_requests.back(), SearchFor(0));
    EXPECT_EQ(host.player_urls.back(), "http://fixed/0.wav");
    EXPECT_EQ(host.rows[0][SongColumn::Address], "http://fixed/0.wav");
    EXPECT_EQ(host.rows[1][SongColumn::Address], "http://other/b.mp3");
  }
}

}  // namespace
