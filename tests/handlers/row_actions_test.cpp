/*
 * Runs the song-list row actions against a FakeRuntimeServices, which records menu popups,
 * clipboard texts, message boxes, messages and desktop opens. The fixture gives the host one
 * filled, selected row; a test edits it through Row(), calls an action and reads what the records
 * hold. Those records grow during a test, so the loops that compare whole lists clear them before
 * each call.
 */
#include "actions/row_actions.h"

#include <gtest/gtest.h>

#include "host/text/gbk.h"
#include "playback/music_search.h"
#include "playback/playback.h"
#include "support/fake_runtime_services.h"

namespace {

const Text kCopied = GbkFromUtf8("复制成功! 按下 Ctrl+V 直接取出!");

class RowActions : public ::testing::Test {
 protected:
  void SetUp() override {
    SongRow row;
    row[SongColumn::Id] = Text("1");  // not from a literal: g++ 12 misreads that copy (-Wrestrict)
    row[SongColumn::SongName] = GbkFromUtf8("月光");
    row[SongColumn::Singer] = GbkFromUtf8("林小雨");
    row[SongColumn::Address] = "http://m.example/a.wav";
    row[SongColumn::Note] = GbkFromUtf8("想你");
    host.AddRow(row);
    host.selected_row = 0;
  }
  SongRow& Row() { return host.rows[0]; }

  FakeRuntimeServices host;
};

TEST_F(RowActions, TheMenuOpensOnlyOverASelectedRow) {
  ShowRowMenu(host);
  EXPECT_EQ(host.menu_popups, 1);
  // A selection of -1 means no row, so the popup count must stay at 1.
  host.selected_row = -1;
  ShowRowMenu(host);
  EXPECT_EQ(host.menu_popups, 1);
}

TEST_F(RowActions, CopyAllInfoPutsTheFourLineRecordByteForByte) {
  CopyAllInfo(host);
  ASSERT_EQ(host.clipboard.size(), 1u);
  EXPECT_EQ(host.clipboard[0],
            GbkFromUtf8("歌手:林小雨\r\n歌名:月光\r\n地址:http://m.example/a.wav\r\n"
                        "备注:想你"));

  // An empty cell keeps its label and its line: the record still has four lines, with nothing
  // after the colon for singer and note.
  Row()[SongColumn::Note] = "";
  Row()[SongColumn::Singer] = "";
  CopyAllInfo(host);
  EXPECT_EQ(host.clipboard[1],
            GbkFromUtf8("歌手:\r\n歌名:月光\r\n地址:http://m.example/a.wav\r\n备注:"));
}

TEST_F(RowActions, EachCopyEntryCopiesItsCellAndConfirmsOnlyOnSuccess) {
  for (const SongColumn column :
       {SongColumn::SongName, SongColumn::Singer, SongColumn::Address, SongColumn::Note}) {
    CopySelectedCell(host, column);
    EXPECT_EQ(host.clipboard.back(), Row()[column]);
  }
  Row()[SongColumn::Note] = "";
  CopySelectedCell(host, SongColumn::Note);
  EXPECT_EQ(host.clipboard.back(), "");
  // Four columns in the loop plus the emptied note make five boxes, so copying an empty cell
  // counts as a success too.
  ASSERT_EQ(host.message_boxes.size(), 5u);
  EXPECT_EQ(host.message_boxes[0].message, kCopied);
  EXPECT_EQ(host.message_boxes[0].title, "");
  EXPECT_EQ(host.message_boxes[0].buttons, MessageBoxButtons::Ok);

  // With the clipboard failing, neither copy action may add a box, so the count stays at five.
  host.clipboard_works = false;
  CopySelectedCell(host, SongColumn::Singer);
  CopyAllInfo(host);
  EXPECT_EQ(host.message_boxes.size(), 5u);
}

TEST_F(RowActions, DownloadHandsOnlyNetworkAddressesToTheDesktop) {
  struct Case {
    Text address;
    bool opened;
  };
  // The scheme is matched without regard to case and needs its "://": "http:relative" lacks the
  // slashes, and "httpx" merely starts like an accepted scheme.
  const Case cases[] = {
      {"http://m.example/a.mp3", true},
      {"HTTPS://m.example/a.mp3", true},
      {"ftp://m.example/a.mp3", true},
      {"file:///etc/passwd", false},
      {"/home/user/.bashrc", false},
      {"javascript:alert(1)", false},
      {"qzone://open", false},
      {"x.desktop", false},
      {"", false},
      {"http:relative", false},
      {"httpx://m.example/a", false},
  };
  const Text refused = GbkFromUtf8("[提示]:该地址不是网络地址,无法下载.");
  for (const Case& c : cases) {
    host.desktop_opens.clear();
    host.messages.clear();
    Row()[SongColumn::Address] = c.address;
    DownloadSelected(host);
    // Each address gives either one desktop open with the text unchanged or one refusal message,
    // not both.
    EXPECT_EQ(host.desktop_opens, c.opened ? std::vector<Text>{c.address} : std::vector<Text>{})
        << c.address;
    EXPECT_EQ(host.messages, c.opened ? std::vector<Text>{} : std::vector<Text>{refused})
        << c.address;
  }
}

TEST_F(RowActions, TheOnlineSearchOpensTheAddressTheCorrectionFetches) {
  for (const auto& [title, singer] :
       {std::pair<Text, Text>{GbkFromUtf8("月光"), GbkFromUtf8("林小雨")},
        std::pair<Text, Text>{"", ""}}) {
    Row()[SongColumn::SongName] = title;
    Row()[SongColumn::Singer] = singer;
    host.desktop_opens.clear();
    host.http_requests.clear();
    SearchSelectedOnline(host);
    CorrectAndReplay(host, 0);
    ASSERT_EQ(host.desktop_opens.size(), 1u);
    // One open was just asserted, so equal lists also mean that the correction sent exactly one
    // request, to the same address. The empty title and singer must agree as well.
    EXPECT_EQ(host.desktop_opens, host.http_requests);
    EXPECT_EQ(host.desktop_opens[0], MusicSearchRequest(title, singer));
  }
}

}  // namespace
