#include "playback/playback.h"

#include <optional>

#include "host/text/gbk.h"
#include "playback/music_search.h"
#include "playback/play_through.h"
#include "playback/row_begun.h"

void PlaySelected(RuntimeServices& host) {
  const int row = host.SelectedRow();
  host.PlayRow(row, host.ReadCell(row, SongColumn::Address));
  // Chosen by hand: whatever failed before it may be tried again.
  host.Order().failed.clear();
  RowBegan(host, row);
}

void OnSongListDoubleClicked(RuntimeServices& host) {
  if (host.SelectedRow() == -1) return;
  PlaySelected(host);
}

void OnPlayerError(RuntimeServices& host) {
  static const Text question =
      GbkFromUtf8("无法播放,可能该地址已失效,或是腾讯内部地址.是否使用智能纠错,重新播放.");
  static const Text title = GbkFromUtf8("提示");
  static const Text correcting = GbkFromUtf8("[提示]:智能纠错中...请稍后. ");
  if (host.ShowMessageBox(question, MessageBoxButtons::YesNo, title) != MessageBoxAnswer::Yes) {
    // Playing on, the list goes past the song that cannot be played.
    GoOnAfterFailure(host);
    return;
  }
  // Asked after the answer: a list fetched again while the box was up no longer holds the row.
  const int row = host.PlayerRow();
  host.StartWorker([&host, row] { CorrectAndReplay(host, row); });
  host.SetMessage(correcting);
}

void CorrectAndReplay(RuntimeServices& host, int row) {
  if (row < 0) return;
  const Text title = host.ReadCell(row, SongColumn::SongName);
  const Text singer = host.ReadCell(row, SongColumn::Singer);
  const Text page = host.HttpGet(MusicSearchRequest(title, singer));
  std::optional<Text> replacement = ReplacementAddress(page);
  if (!replacement) {
    GoOnAfterFailure(host);
    return;
  }
  host.SetCell(row, SongColumn::Address, *replacement);
  // Played as this row's song: should the replacement fail too, its correction is again for it.
  host.PlayRow(row, *replacement);
}
