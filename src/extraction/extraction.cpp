#include "extraction/extraction.h"

#include <chrono>
#include <cstddef>
#include <utility>
#include <vector>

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

// A batch of rows lands as one step with the count message, so that a clearing by another
// extraction cannot come between them. The worker numbers the rows itself: the list holds only
// the rows of the newest extraction, and so only its own.
void AppendSongs(RuntimeServices& ui, std::vector<SongRow> rows) {
  ui.AppendRows(std::move(rows));
  ui.SetMessage(
      text::Concatenate({Texts().found_head, text::FromNumber(ui.RowCount()), Texts().found_tail}));
}

// Songs go to the UI thread in batches: one step per song made the UI thread run a queued call
// and the worker take the queue's lock for each of up to 10,000 songs, and every step the UI
// thread meets may cost it a repaint. The first screenful goes at once; after that a batch goes
// when a frame's time has passed since the last, so a long list shows its progress at the pace
// the window repaints, and a short one arrives in one or two steps.
constexpr std::size_t kFirstBatch = 64;
constexpr std::size_t kClockCheckEvery = 64;  // reading the clock for every song costs more
constexpr std::chrono::milliseconds kFrame{16};

// Collects the run's rows, numbered and with their fields moved in, and hands them over.
class RowHandOver {
 public:
  explicit RowHandOver(RuntimeServices& host) : host_(host) {}

  void Add(SongFields song) {
    SongRow& row = batch_.emplace_back();
    row[SongColumn::Id] = text::FromNumber(handed_over_ + static_cast<int>(batch_.size()));
    row[SongColumn::SongName] = std::move(song.song_name);
    row[SongColumn::Singer] = std::move(song.singer);
    row[SongColumn::Address] = std::move(song.address);
    row[SongColumn::Note] = std::move(song.note);
    if (handed_over_ == 0) {
      if (batch_.size() == kFirstBatch) Send(std::chrono::steady_clock::now());
      return;
    }
    if (batch_.size() % kClockCheckEvery != 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_sent_ >= kFrame) Send(now);
  }

  void Finish() {
    if (!batch_.empty()) Send(std::chrono::steady_clock::now());
  }

 private:
  void Send(std::chrono::steady_clock::time_point now) {
    handed_over_ += static_cast<int>(batch_.size());
    last_sent_ = now;
    host_.RunAsOneStep([rows = std::exchange(batch_, {})](RuntimeServices& ui) mutable {
      AppendSongs(ui, std::move(rows));
    });
  }

  RuntimeServices& host_;
  std::vector<SongRow> batch_;
  int handed_over_ = 0;
  std::chrono::steady_clock::time_point last_sent_;
};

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
  const Text answer = host.HttpGetForList(MusicListRequest(qq_number));
  RowHandOver rows(host);
  const bool may_hold_songs = ForEachSongPiece(answer, [&](std::string_view piece) {
    SongFields song = ReadSongPiece(piece);
    if (song.IsComplete()) rows.Add(std::move(song));
  });
  if (!may_hold_songs) {
    host.SetMessage(Texts().no_music);
    return;
  }
  rows.Finish();
}
