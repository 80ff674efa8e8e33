// Offscreen timings of the list's find and sort, each against a floor in the same process: a
// bare QSortFilterProxyModel over a bare model holding the same rows as QStrings, behind a
// QTreeView alike.
//
//   qzbench list [runs]   filter_10k_ms, sort_10k_ms (the slowest keystroke or click, median of
//                         the runs), their ratios to the floor, and filter_240k_max_stall_ms,
//                         sort_240k_max_stall_ms (the longest the UI thread is held)

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "host/text/gbk.h"
#include "host/text/gbk_qt.h"
#include "host/window/song_list_header.h"
#include "host/window/song_list_model.h"
#include "host/window/song_list_proxy.h"
#include "measurements.h"

namespace {

// Songs with Chinese and Latin titles, singers and notes, the same for the same count.
std::vector<SongRow> MakeSongs(int count) {
  static const char* const kWords[] = {"月光",  "春天", "海边", "旧时光", "你好", "Love",
                                       "night", "风",   "雨",   "城市",   "Blue", "歌"};
  constexpr int kWordCount = sizeof(kWords) / sizeof(kWords[0]);
  std::uint32_t state = 10003;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return static_cast<int>(state >> 8);
  };
  const auto phrase = [&](int words) {
    std::string text;
    for (int i = 0; i < words; ++i) text += kWords[next() % kWordCount];
    return GbkFromUtf8(text);
  };
  std::vector<SongRow> songs(static_cast<std::size_t>(count));
  for (int row = 0; row < count; ++row) {
    SongRow& song = songs[static_cast<std::size_t>(row)];
    song[SongColumn::Id] = std::to_string(row + 1);
    song[SongColumn::SongName] = phrase(2) + std::to_string(next() % 1000);
    song[SongColumn::Singer] = phrase(1);
    song[SongColumn::Address] = "http://m.example/" + std::to_string(row) + ".mp3";
    song[SongColumn::Note] = phrase(3);
  }
  return songs;
}

// The floor's model: the same rows, decoded beforehand.
class BareModel : public QAbstractTableModel {
 public:
  explicit BareModel(const std::vector<SongRow>& songs) {
    for (const SongRow& song : songs) {
      std::array<QString, kSongColumnCount> row;
      for (int column = 0; column < kSongColumnCount; ++column) {
        row[static_cast<std::size_t>(column)] =
            QStringFromGbk(song.cells[static_cast<std::size_t>(column)]);
      }
      rows_.push_back(row);
    }
  }
  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : kSongColumnCount;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole) return {};
    return rows_[static_cast<std::size_t>(index.row())][static_cast<std::size_t>(index.column())];
  }

 private:
  std::vector<std::array<QString, kSongColumnCount>> rows_;
};

// What a user types: a title's first characters one by one, then clears the box.
const QStringList kKeystrokes{QString::fromUtf8("月"),     QString::fromUtf8("月光"),
                              QString::fromUtf8("月光风"), QString::fromUtf8("月光"),
                              QString::fromUtf8("月"),     QString()};
struct Timings {
  double filter_ms = 0;  // the slowest keystroke
  double sort_ms = 0;    // the slowest click
};

// The UI thread's time for each step, the view's layout after it included.
double Timed(QTreeView& view, const std::function<void()>& step) {
  QElapsedTimer clock;
  clock.start();
  step();
  view.doItemsLayout();
  QCoreApplication::processEvents();
  return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

// `ready` returns once the window is as the user's first keystroke finds it.
Timings Measure(QAbstractItemModel& source, QSortFilterProxyModel& proxy,
                const std::function<void(const QString&)>& find,
                const std::function<void()>& ready) {
  QTreeView view;
  view.setHeader(new SongListHeader(&view));
  view.setUniformRowHeights(true);
  view.setRootIsDecorated(false);
  view.resize(800, 280);
  proxy.setSourceModel(&source);
  view.setModel(&proxy);
  view.show();
  ready();
  Timings timings;
  const auto type = [&] {
    for (const QString& text : kKeystrokes) {
      timings.filter_ms = std::max(timings.filter_ms, Timed(view, [&] { find(text); }));
    }
  };
  const auto click = [&](int column, Qt::SortOrder order) {
    timings.sort_ms = std::max(timings.sort_ms, Timed(view, [&] { proxy.sort(column, order); }));
  };
  // Typing in the service's order, then in a sorted list; the three clicks in between.
  type();
  click(1, Qt::AscendingOrder);
  click(1, Qt::DescendingOrder);
  type();
  click(-1, Qt::AscendingOrder);
  return timings;
}

Timings Ours(const std::vector<SongRow>& songs) {
  SongListModel model;
  model.AppendRows(songs);
  SongListProxy proxy;
  // Filled while the window is idle after the rows come; a user does not type sooner.
  QEventLoop warming;
  QObject::connect(&proxy, &SongListProxy::WarmedUp, &warming, &QEventLoop::quit);
  QTimer::singleShot(120000, &warming, &QEventLoop::quit);  // a bound, should it never end
  return Measure(
      model, proxy, [&proxy](const QString& text) { proxy.SetFindText(text); },
      [&warming] { warming.exec(); });
}

Timings Floor(const std::vector<SongRow>& songs) {
  BareModel model(songs);
  QSortFilterProxyModel proxy;
  proxy.setFilterKeyColumn(-1);
  proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
  return Measure(
      model, proxy, [&proxy](const QString& text) { proxy.setFilterFixedString(text); },
      [] { QCoreApplication::processEvents(); });
}

}  // namespace

int ListFindSort(const Args& args) {
  const int runs = CountArg(args, 0, 7);

  const std::vector<SongRow> songs = MakeSongs(10000);
  std::vector<double> filters, sorts, floor_filters, floor_sorts;
  for (int run = 0; run < runs; ++run) {  // in turn, so that a busy moment hits both
    const Timings ours = Ours(songs);
    const Timings floor = Floor(songs);
    filters.push_back(ours.filter_ms);
    sorts.push_back(ours.sort_ms);
    floor_filters.push_back(floor.filter_ms);
    floor_sorts.push_back(floor.sort_ms);
  }
  std::printf("filter_10k_ms: %.1f\nsort_10k_ms: %.1f\n", Median(filters), Median(sorts));
  std::printf("filter_floor_10k_ms: %.1f\nsort_floor_10k_ms: %.1f\n", Median(floor_filters),
              Median(floor_sorts));
  std::printf("filter_10k_ratio_vs_floor: %.2f\nsort_10k_ratio_vs_floor: %.2f\n",
              Median(filters) / Median(floor_filters), Median(sorts) / Median(floor_sorts));

  const Timings large = Ours(MakeSongs(240000));
  std::printf("filter_240k_max_stall_ms: %.1f\nsort_240k_max_stall_ms: %.1f\n", large.filter_ms,
              large.sort_ms);
  return 0;
}
