/*
 * Checks what the actions on the selected row send out of the program: clipboard text, message
 * boxes, messages and addresses opened by the desktop. Each test starts with one selected row,
 * changes its cells through Row(), a reference into the host, and reads the effects from the
 * host's lists. Those lists grow during a test, so counts add up unless the test clears them.
 * Expected Chinese text is written in UTF-8 and converted, because cells and clipboard are
 * compared as GBK bytes.
 */
#include "actions/row_actions.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "host/text/gbk.h"
#include "host/text/url_encoding.h"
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

  Row()[SongColumn::Note] = "";
  Row()[SongColumn::Singer] = "";
  CopyAllInfo(host);
  // An empty cell keeps its label and line break, so the record still has four lines; no break
  // follows the last.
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
  // Four cells from the loop and the emptied note make five: copying an empty cell counts as a
  // success and is confirmed as well.
  ASSERT_EQ(host.message_boxes.size(), 5u);
  EXPECT_EQ(host.message_boxes[0].message, kCopied);
  EXPECT_EQ(host.message_boxes[0].title, "");
  EXPECT_EQ(host.message_boxes[0].buttons, MessageBoxButtons::Ok);

  host.clipboard_works = false;
  CopySelectedCell(host, SongColumn::Singer);
  CopyAllInfo(host);
  // Still five: neither action confirms when the clipboard refuses the text.
  EXPECT_EQ(host.message_boxes.size(), 5u);
}

TEST_F(RowActions, DownloadHandsOnlyNetworkAddressesToTheDesktopAsABrowserAsksForThem) {
  struct Case {
    Text address;
    std::string opened;  // empty: refused
  };
  // The scheme matches in either case but needs its "//", so "http:relative" is refused. An
  // accepted address changes only by escaping: a blank becomes %20, and 月, held as GBK in the
  // cell, goes out as its UTF-8 bytes %E6%9C%88.
  const Case cases[] = {
      {"http://m.example/a.mp3", "http://m.example/a.mp3"},
      {"HTTPS://m.example/a.mp3", "HTTPS://m.example/a.mp3"},
      {"ftp://m.example/a b.mp3", "ftp://m.example/a%20b.mp3"},
      {GbkFromUtf8("http://m.example/月光.mp3"), "http://m.example/%E6%9C%88%E5%85%89.mp3"},
      {"file:///etc/passwd", ""},
      {"/home/user/.bashrc", ""},
      {"javascript:alert(1)", ""},
      {"qzone://open", ""},
      {"x.desktop", ""},
      {"", ""},
      {"http:relative", ""},
      {"httpx://m.example/a", ""},
  };
  const Text refused = GbkFromUtf8("[提示]:该地址不是网络地址,无法下载.");
  for (const Case& c : cases) {
    host.desktop_opens.clear();
    host.messages.clear();
    Row()[SongColumn::Address] = c.address;
    DownloadSelected(host);
    const bool opened = !c.opened.empty();
    EXPECT_EQ(host.desktop_opens,
              opened ? std::vector<std::string>{c.opened} : std::vector<std::string>{})
        << c.address;
    EXPECT_EQ(host.messages, opened ? std::vector<Text>{} : std::vector<Text>{refused})
        << c.address;
  }
}

TEST_F(RowActions, TheOnlineSearchOpensTheAddressTheCorrectionFetchesInGbk) {
  struct Case {
    Text title;
    Text singer;
    std::string_view escaped;  // the title and singer as the desktop gets them
  };
  // Title, a blank, then singer, in GBK bytes unlike a download's UTF-8: 月 is %D4%C2 here. With
  // both cells empty only the blank, %20, is left.
  const Case cases[] = {
      {GbkFromUtf8("月光"), GbkFromUtf8("林小雨"), "%D4%C2%B9%E2%20%C1%D6%D0%A1%D3%EA"},
      {"", "", "%20"},
  };
  for (const Case& c : cases) {
    Row()[SongColumn::SongName] = c.title;
    Row()[SongColumn::Singer] = c.singer;
    host.desktop_opens.clear();
    host.http_requests.clear();
    SearchSelectedOnline(host);
    CorrectAndReplay(host, 0);
    // Stops the test on a mismatch, since http_requests[0] is read next.
    ASSERT_EQ(host.http_requests, std::vector<Text>{MusicSearchRequest(c.title, c.singer)});
    // The desktop's browser sends what the HTTP client sends for the same request.
    EXPECT_EQ(host.desktop_opens, std::vector<std::string>{EncodeAddress(host.http_requests[0])});
    // The comparison above would also hold if both sides used the same wrong encoding; the literal
    // bytes rule that out.
    EXPECT_TRUE(host.desktop_opens[0].ends_with(c.escaped)) << host.desktop_opens[0];
  }
}

}  // namespace
