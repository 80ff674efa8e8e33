/*
 * Covers a failed song from the prompt to the mended row, besides the making of the search request
 * and the cutting of the address. OnPlayerError asks the user and starts a worker, whose
 * CorrectAndReplay fetches the page, writes the address and plays it. Workers are held, so tests
 * can change the selection between the answer and the search. Pages are stored under the request
 * made from a row's title and singer, so each row can have its own.
 */
#include "playback/playback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "host/text/gbk.h"
#include "playback/music_search.h"
#include "support/fake_runtime_services.h"

namespace {

const Text kQuestion =
    GbkFromUtf8("无法播放,可能该地址已失效,或是腾讯内部地址.是否使用智能纠错,重新播放.");
const Text kCorrecting = GbkFromUtf8("[提示]:智能纠错中...请稍后. ");

// The note is there to show that a correction changes only the address. Every row gets Id "1", so
// rows are told apart by position.
SongRow Row(const Text& title, const Text& singer, const Text& address) {
  SongRow row;
  row[SongColumn::Id] = "1";
  row[SongColumn::SongName] = title;
  row[SongColumn::Singer] = singer;
  row[SongColumn::Address] = address;
  row[SongColumn::Note] = "note";
  return row;
}

const Text kAddresses[] = {"http://dead/gone.mp3", "http://other/b.mp3"};

void AddSongs(FakeRuntimeServices& host) {
  host.AddRow(Row(GbkFromUtf8("旧时光"), GbkFromUtf8("周末乐队"), kAddresses[0]));
  host.AddRow(Row("Song", "Band", kAddresses[1]));
}

// Reads title and singer from the host's rows at the time of the call, so the rows must be in the
// list already.
Text SearchFor(const FakeRuntimeServices& host, int row) {
  return MusicSearchRequest(host.rows[row][SongColumn::SongName],
                            host.rows[row][SongColumn::Singer]);
}

class Playback : public ::testing::Test {
 protected:
  void SetUp() override {
    AddSongs(host);
    host.selected_row = 0;
    host.workers = FakeRuntimeServices::Workers::Hold;
  }
  // The leading "::" is needed, since inside the class the plain name would find this member,
  // which takes no host.
  Text SearchFor(int row) const { return ::SearchFor(host, row); }

  FakeRuntimeServices host;
};

TEST(MusicSearchRequest, JoinsTitleAndSingerWithOneBlankAsTheyAre) {
  const std::string prefix =
      "http://music.soso.com/music.cgi?sc=mus&ch=s.m.nores.i&pid=&gid=&cin=&w=";
  // The GBK bytes, the blank inside the title and the "&" must all come through unencoded.
  EXPECT_EQ(MusicSearchRequest("\xd4\xc2 a&b", "\xc1\xd6"), prefix + "\xd4\xc2 a&b \xc1\xd6");
  // The blank between the two is put in even when both are empty.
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
    // Prints only the first 80 bytes of a page, as the longest ones hold more than 8 KiB.
    EXPECT_EQ(ReplacementAddress(c.page), c.expected) << c.page.substr(0, 80);
  }
}

TEST_F(Playback, ADoubleClickPlaysTheSelectedRow) {
  OnSongListDoubleClicked(host);
  host.selected_row = 1;
  OnSongListDoubleClicked(host);
  EXPECT_EQ(host.player_urls, (std::vector<Text>{"http://dead/gone.mp3", "http://other/b.mp3"}));
}

TEST_F(Playback, ADoubleClickWithoutASelectionDoesNothing) {
  host.selected_row = -1;
  OnSongListDoubleClicked(host);
  EXPECT_TRUE(host.player_urls.empty());
}

TEST_F(Playback, PlaySelectedHandsOverAnEmptyAddressToo) {
  host.rows[0][SongColumn::Address] = "";
  // The test for a selection is in OnSongListDoubleClicked, and PlaySelected does not look at the
  // address either, so the empty text reaches the player.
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
  // The worker is held, so a request at this point would mean that the fetch ran inside
  // OnPlayerError itself.
  EXPECT_TRUE(host.http_requests.empty());
  EXPECT_EQ(host.messages, std::vector<Text>{kCorrecting});

  // The message is set after StartWorker whatever came of it, so it appears a second time although
  // no worker runs.
  host.worker_start_fails = true;
  host.box_answers = {MessageBoxAnswer::Yes};
  OnPlayerError(host);
  EXPECT_EQ(host.messages, (std::vector<Text>{kCorrecting, kCorrecting}));
}

TEST(Correction, MendsTheRowWhoseAddressFailedWhateverIsSelected) {
  struct Case {
    const char* name;
    int played;  // the row whose address failed; -1: the player was stopped since
    int selected_at_yes;
    int selected_at_search;
    bool fetched_again_during_prompt;
    int mended;  // the row searched and written; -1: none
  };
  // In the first five cases the mended row is the one that played, wherever the selection goes. In
  // the last two no row is left to mend, although row 0 is selected and has a usable page.
  const Case cases[] = {
      {"selection kept", 0, 0, 0, false, 0},
      {"selection moved before Yes", 0, 1, 1, false, 0},
      {"selection moved during the search", 0, 0, 1, false, 0},
      {"selection cleared", 0, -1, -1, false, 0},
      {"the second row failed, the first is selected", 1, 0, 0, false, 1},
      {"the player was stopped", -1, 0, 0, false, -1},
      {"the list was fetched again during the prompt", 0, 0, 0, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRuntimeServices host;
    AddSongs(host);
    host.workers = FakeRuntimeServices::Workers::Hold;
    for (int row = 0; row < 2; ++row) {
      // Each row's page names its own address, so the address written or played tells which row
      // was searched for.
      host.http_answers[SearchFor(host, row)] = "|$|http://fixed/" + std::to_string(row) + ";";
    }
    // Turns -1 into 0, so that the stopped case plays a row first; PlayRow with -1 then takes that
    // row away from the player.
    host.selected_row = std::max(c.played, 0);
    PlaySelected(host);
    if (c.played < 0) host.PlayRow(-1, "");
    host.selected_row = c.selected_at_yes;
    // Runs while the prompt is up, before OnPlayerError reads PlayerRow. The list is filled with
    // the same songs again, so only the forgotten player row keeps row 0 from being mended.
    host.on_box = [&] {
      if (!c.fetched_again_during_prompt) return;
      host.RemoveAllRows();
      AddSongs(host);
    };
    // Moves the selection in the middle of the fetch, after the worker was given its row and
    // before the address is written.
    host.on_http = [&](const Text&) { host.selected_row = c.selected_at_search; };
    host.box_answers = {MessageBoxAnswer::Yes};
    OnPlayerError(host);
    // Copied before the worker runs, so that the check below allows the replacement as the only
    // new entry.
    std::vector<Text> played = host.player_urls;
    host.RunHeldWorkers();

    // A worker is started for each Yes, even with row -1; CorrectAndReplay then returns before it
    // sends a request.
    EXPECT_EQ(host.workers_started, 1);
    EXPECT_EQ(host.messages, std::vector<Text>{kCorrecting});  // the worker writes none
    const Text replacement = "http://fixed/" + std::to_string(c.mended);
    EXPECT_EQ(host.http_requests,
              c.mended < 0 ? std::vector<Text>{} : std::vector<Text>{SearchFor(host, c.mended)});
    if (c.mended >= 0) played.push_back(replacement);
    EXPECT_EQ(host.player_urls, played);
    for (int row = 0; row < 2; ++row) {
      EXPECT_EQ(host.rows[row][SongColumn::Address],
                row == c.mended ? replacement : kAddresses[row])
          << row;
      EXPECT_EQ(host.rows[row][SongColumn::Note], "note") << row;
    }
    // Should the replacement fail as well, its correction is for the same row.
    EXPECT_EQ(host.PlayerRow(), c.mended);
  }
}

TEST_F(Playback, AnUnusableAnswerPlaysAndWritesNothing) {
  // Two pages without the marker, one with "<html>" in the piece and one without a closing
  // semicolon: each makes ReplacementAddress return nothing.
  for (const Text& page :
       {Text(), Text("nothing here"), Text("|$|http://x<html>;"), Text("|$|http://no-end")}) {
    host.http_answers[SearchFor(0)] = page;
    CorrectAndReplay(host, 0);
    EXPECT_TRUE(host.player_urls.empty()) << page;
    EXPECT_EQ(host.rows[0][SongColumn::Address], "http://dead/gone.mp3") << page;
  }
}

}  // namespace
