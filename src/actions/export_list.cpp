/*
 * Turns the rows on display into playlist text and has the host save it. ExportShownList copies
 * the cells out through the host, M3u8Playlist filters and formats those copies without the host,
 * and the save result decides what the user is told.
 */
#include "actions/export_list.h"

#include <algorithm>

#include "actions/row_actions.h"
#include "host/text/gbk.h"
#include "host/text/song_address_uri.h"

namespace {

// A line break inside a name would start a line of its own in the playlist.
std::string OneLine(std::string text) {
  // Replaces one for one: "a\r\nb" keeps its length, with two spaces in the middle.
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return text;
}

}  // namespace

std::string M3u8Playlist(const std::vector<SongRow>& rows) {
  std::string playlist = "#EXTM3U\n";
  for (const SongRow& row : rows) {
    // Skipping before either line is written keeps each #EXTINF paired with its address; with no
    // row left, the header alone is returned.
    if (!IsDownloadableAddress(row[SongColumn::Address])) continue;
    playlist += "#EXTINF:-1," + OneLine(Utf8FromGbk(row[SongColumn::Singer])) + " - " +
                OneLine(Utf8FromGbk(row[SongColumn::SongName])) + "\n";
    playlist += SongAddressUri(row[SongColumn::Address]) + "\n";
  }
  return playlist;
}

void ExportShownList(RuntimeServices& host) {
  static const Text suggested = GbkFromUtf8("歌曲列表.m3u8");
  static const Text failed = GbkFromUtf8("保存播放列表失败,文件未作任何改动.");
  static const Text title = GbkFromUtf8("提示");
  static const Text saved = GbkFromUtf8("[提示]:播放列表已保存.");
  std::vector<SongRow> rows;
  for (const int row : host.ShownRows()) {
    SongRow song;
    // Only the columns M3u8Playlist reads; the others stay unfilled.
    for (const SongColumn column :
         {SongColumn::SongName, SongColumn::Singer, SongColumn::Address}) {
      song[column] = host.ReadCell(row, column);
    }
    rows.push_back(std::move(song));
  }
  switch (host.SaveToChosenFile(M3u8Playlist(rows), suggested)) {
    case SaveResult::Saved:
      host.SetMessage(saved);
      break;
    case SaveResult::Failed:
      host.ShowMessageBox(failed, MessageBoxButtons::Ok, title);
      break;
    // Cancelling shows no message.
    case SaveResult::Cancelled:
      break;
  }
}
