/*
 * Checks the playlist text made from song rows, then the export that offers it for saving. The
 * rows carry GBK names while the expected playlists are UTF-8, so the conversion is tested along
 * with the layout. One test calls M3u8Playlist directly; the other runs ExportShownList on a fake
 * host with a sort order, a hidden row and a preset save result.
 */
#include "actions/export_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/text/gbk.h"
#include "support/fake_runtime_services.h"

namespace {

// The address goes in byte for byte, so a case can pass GBK or control characters. The note
// appears in no expected text: a playlist that let it through would fail.
SongRow Song(const char* singer_utf8, const char* title_utf8, const std::string& address) {
  SongRow row;
  row[SongColumn::Singer] = GbkFromUtf8(singer_utf8);
  row[SongColumn::SongName] = GbkFromUtf8(title_utf8);
  row[SongColumn::Address] = address;
  row[SongColumn::Note] = "note";
  return row;
}

TEST(ExportList, ThePlaylistHoldsTheNetworkAddressesInOrder) {
  struct Case {
    const char* name;
    std::vector<SongRow> rows;
    std::string expected;
  };
  // In an address 月 leaves GBK for UTF-8 and becomes %E6%9C%88, a space %20, and "\r\n#"
  // %0D%0A%23. In a name each control character turns into one space, so "a\r\nb" has two.
  const Case cases[] = {
      {"an empty list", {}, "#EXTM3U\n"},
      {"Chinese names in UTF-8",
       {Song("林小雨", "月光下的歌", "http://m/1.wav")},
       "#EXTM3U\n#EXTINF:-1,林小雨 - 月光下的歌\nhttp://m/1.wav\n"},
      {"a Chinese address as a browser asks for it",
       {Song("林小雨", "月光", GbkFromUtf8("http://m/月光 1.mp3"))},
       "#EXTM3U\n#EXTINF:-1,林小雨 - 月光\nhttp://m/%E6%9C%88%E5%85%89%201.mp3\n"},
      {"http, https and ftp in any case, in their order",
       {Song("a", "1", "FTP://m/3"), Song("b", "2", "https://m/2"), Song("c", "3", "Http://m/1")},
       "#EXTM3U\n#EXTINF:-1,a - 1\nFTP://m/3\n#EXTINF:-1,b - 2\nhttps://m/2\n"
       "#EXTINF:-1,c - 3\nHttp://m/1\n"},
      {"local files, other schemes and bare names are left out",
       {Song("a", "1", "file:///etc/passwd"), Song("b", "2", "/home/x.mp3"),
        Song("c", "3", "javascript:alert(1)"), Song("d", "4", "http://m/4")},
       "#EXTM3U\n#EXTINF:-1,d - 4\nhttp://m/4\n"},
      {"a line break in a name or address starts no line of its own",
       {Song("a\r\nb", "t\nu", "http://m/x\r\n#EXTINF:0,evil")},
       "#EXTM3U\n#EXTINF:-1,a  b - t u\nhttp://m/x%0D%0A%23EXTINF:0,evil\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(M3u8Playlist(c.rows), c.expected);
  }
}

TEST(ExportList, SavesTheRowsShownInTheirOrderAndSaysHowItWent) {
  struct Case {
    const char* name;
    SaveResult result;
    size_t message_boxes;
    size_t messages;
  };
  // Each outcome has its own sign: a message when saved, a box when failed, neither when the user
  // cancelled.
  const Case cases[] = {
      {"saved", SaveResult::Saved, 0, 1},
      {"cancelled", SaveResult::Cancelled, 0, 0},
      {"failed", SaveResult::Failed, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRuntimeServices host;
    for (const char* title : {"0", "1", "2", "3"}) {
      host.AddRow(Song("s", title, std::string("http://m/") + title));
    }
    // Without the hidden row 3 this leaves 2, 0, 1, which differs from the order the rows were
    // added in.
    host.order = {2, 0, 3, 1};
    host.hidden = {3};
    host.save_result = c.result;
    ExportShownList(host);
    // The fake records the text whatever the result, so it is compared in all three cases. ASSERT
    // stops here before an empty vector is indexed.
    ASSERT_EQ(host.saved_files.size(), 1u);
    EXPECT_EQ(host.saved_files[0],
              "#EXTM3U\n#EXTINF:-1,s - 2\nhttp://m/2\n#EXTINF:-1,s - 0\nhttp://m/0\n"
              "#EXTINF:-1,s - 1\nhttp://m/1\n");
    EXPECT_EQ(host.suggested_names, std::vector<Text>{GbkFromUtf8("歌曲列表.m3u8")});
    EXPECT_EQ(host.message_boxes.size(), c.message_boxes);
    if (c.message_boxes > 0) {
      EXPECT_EQ(host.message_boxes[0].message, GbkFromUtf8("保存播放列表失败,文件未作任何改动."));
    }
    EXPECT_EQ(host.messages.size(), c.messages);
  }
}

}  // namespace
