#include "playback/playback.h"

#include <optional>

#include "host/text/gbk.h"
#include "playback/music_search.h"

void PlaySelected(RuntimeServices& host) {
  host.SetPlayerUrl(ReadSelectedCell(host, SongColumn::Address));
}

void OnSongListDoubleClicked(RuntimeServices& host, int /*x*/, int /*y*/, int /*modifier_state*/) {
  if (host.SelectedRow() == -1) return;
  PlaySelected(host);
}

void OnPlayerError(RuntimeServices& host) {
  static const Text question =
      GbkFromUtf8("无法播放,可能该地址已失效,或是腾讯内部地址.是否使用智能纠错,重新播放.");
  static const Text title = GbkFromUtf8("提示");
  static const Text correcting = GbkFromUtf8("[提示]:智能纠错中...请稍后. ");
  if (host.ShowMessageBox(question, MessageBoxButtons::YesNo, title) != MessageBoxAnswer::Yes) {
    return;
  }
  host.StartWorker([&host] { CorrectAndReplay(host); });
  host.SetMessage(correcting);
}

void CorrectAndReplay(RuntimeServices& host) {
  // The row searched is the row mended, wherever the selection goes meanwhile. Should the list be
  // fetched anew before the answer is in, the host drops the write: the row now holds another
  // song.
  const int row = host.SelectedRow();
  const Text title = host.ReadCell(row, SongColumn::SongName);
  const Text singer = host.ReadCell(row, SongColumn::Singer);
  const Text page = host.HttpGet(MusicSearchRequest(title, singer));
  std::optional<Text> replacement = ReplacementAddress(page);
  if (!replacement) return;
  host.SetPlayerUrl(*replacement);
  host.SetCell(row, SongColumn::Address, *std::move(replacement));
}
