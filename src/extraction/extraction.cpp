#include "extraction/extraction.h"

#include <utility>

#include "extraction/music_list.h"
#include "host/text/gbk.h"

namespace {

struct ExtractionTexts {
  Text title = GbkFromUtf8("提示");
  Text empty_box = GbkFromUtf8("请先填写需要提取背景音乐的QQ号码.");
  Text in_progress = GbkFromUtf8("[提示]:正在提取中...请稍后. ");
  Text no_music = GbkFromUtf8("[提示]:无法获取空间歌曲,可能该空间无音乐.");
  Text found_head = GbkFromUtf8("[提示]:成功提取到歌曲");
  Text found_tail = GbkFromUtf8("首,双击点播.");
};

const ExtractionTexts& Texts() {
  static const ExtractionTexts texts;
  return texts;
}

// A row's append, its cells and the count message land as one step, so that a clearing by
// another extraction cannot tear or misnumber it.
// The fields are moved along, never copied on the UI thread.
void AppendSong(RuntimeServices& ui, SongFields song) {
  const int row = ui.AppendRow();
  ui.SetCell(row, SongColumn::Id, text::FromNumber(row + 1));
  ui.SetCell(row, SongColumn::SongName, std::move(song.song_name));
  ui.SetCell(row, SongColumn::Singer, std::move(song.singer));
  ui.SetCell(row, SongColumn::Address, std::move(song.address));
  ui.SetCell(row, SongColumn::Note, std::move(song.note));
  ui.SetMessage(
      text::Concatenate({Texts().found_head, text::FromNumber(ui.RowCount()), Texts().found_tail}));
}

}  // namespace

void StartExtraction(RuntimeServices& host) {
  const Text qq_number = host.QqBoxText();
  if (qq_number.empty()) {
    host.ShowMessageBox(Texts().empty_box, MessageBoxButtons::Ok, Texts().title);
    return;
  }
  host.RemoveAllRows();
  host.StartWorker([&host] { ExtractSongs(host); });
  host.SetMessage(Texts().in_progress);
}

void ExtractSongs(RuntimeServices& host) {
  const Text qq_number = host.QqBoxText();
  const Text answer = host.HttpGet(MusicListRequest(qq_number));
  const std::vector<std::string_view> pieces = SongPieces(answer);
  if (pieces.empty()) {
    host.SetMessage(Texts().no_music);
    return;
  }
  for (const std::string_view piece : pieces) {
    SongFields song = ReadSongPiece(piece);
    if (!song.IsComplete()) continue;
    host.RunAsOneStep(
        [song = std::move(song)](RuntimeServices& ui) mutable { AppendSong(ui, std::move(song)); });
  }
}
