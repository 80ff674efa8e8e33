// Offscreen timings of the window: filling 10,000 rows from an answer in hand (ours and a naive
// QTableWidget reference), the memory they take, a whole extraction over loopback HTTP, and one
// row whose title is 30 MB.
//
//   qzbench fill [runs]         fill_10k_ms, fill_max_stall_ms, fill_floor_10k_ms and
//                               fill_ratio_vs_floor (medians of the runs, ours and the floor in
//                               turn)
//   qzbench fill-phases [runs]  where our fill's time goes on the UI thread (medians)
//   qzbench fill-naive          fill_naive_10k_ms, fill_naive_max_stall_ms
//   qzbench fill-rss            rss_delta_10k_mb (run alone: peak memory is per process)
//   qzbench fill-http PORT      extract_http_10k_ms against the emulator on 127.0.0.1:PORT
//   qzbench fill-giant [runs]   giant_field_max_stall_ms (median of the runs)
//
// Our window is started as main() starts it and filled half a second after its first paint, as
// a user's first Enter comes no sooner; the stall is the UI probe's on a 5 ms timer.

#include <pthread.h>
#include <sched.h>

#include <QAbstractEventDispatcher>
#include <QAbstractItemView>
#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <QWindow>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "emulator_answer.h"
#include "extraction/music_list.h"
#include "harness.h"
#include "host/net/http_client.h"
#include "host/song_row.h"
#include "host/text/gbk_qt.h"
#include "host/window/song_list_model.h"
#include "measurements.h"

namespace {

constexpr int kSongs = kBenchmarkSongs;
constexpr int kStallTickMs = 5;
constexpr int kFillLimitMs = 60000;  // a fill that takes longer is reported as that long
constexpr int kUserPauseMs = 500;    // from the warm-up's start to the first Enter
const QString kCountText = QStringLiteral("10000");

// Where a fill's two threads run: the UI thread (and the floor) on one CPU, the worker on the
// other. A shared machine's CPUs need not be equally fast (on ours one often ran the reader
// half again as slowly as the other), and the scheduler keeps a thread where it started, so a
// fill left to it measured the CPUs' difference as much as ours against the floor.
struct Placement {
  int ui_cpu;
  int worker_cpu;
};

void PinCallingThread(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

// The first two CPUs this process may use, or nothing when it has only one.
std::optional<std::array<int, 2>> TwoCpus() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return std::nullopt;
  std::array<int, 2> cpus{};
  int found = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && found < 2; ++cpu) {
    if (CPU_ISSET(cpu, &set)) cpus[static_cast<std::size_t>(found++)] = cpu;
  }
  if (found < 2) return std::nullopt;
  return cpus;
}

// Detached workers, as the program's own, pinned to `cpu`.
WorkerLauncher PinnedWorkers(int cpu) {
  return [cpu](std::function<void()> routine) {
    std::thread([cpu, routine = std::move(routine)] {
      PinCallingThread(cpu);
      routine();
    }).detach();
    return true;
  };
}

struct FillResult {
  double fill_ms;
  double max_stall_ms;
};

// What the UI thread does during a fill, told apart by the events it delivers (each one timed,
// a nested one apart from the one around it) and by the waits of its event loop.
class UiTimeline {
 public:
  enum Kind { Loop, Drain, Paint, Layout, Other, Idle, Kinds };
  static constexpr std::array<const char*, Kinds> kNames{
      "event loop", "queued calls (Drain)", "paint", "item layout", "other events", "idle"};

  void Start(const QElapsedTimer& clock, const QObject* window) {
    clock_ = &clock;
    window_ = window;
    marks_.clear();
    marks_.reserve(1 << 16);
    Mark(Loop);
    auto* dispatcher = QAbstractEventDispatcher::instance();
    connections_ = {QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock,
                                     [this] { Mark(Idle); }),
                    QObject::connect(dispatcher, &QAbstractEventDispatcher::awake,
                                     [this] { Mark(stack_.empty() ? Loop : stack_.back()); })};
  }

  void Stop() {
    for (const QMetaObject::Connection& connection : connections_) QObject::disconnect(connection);
    clock_ = nullptr;
  }

  // Called around each event delivered on the UI thread.
  void Enter(QObject* receiver, QEvent* event) {
    const Kind kind = Classify(receiver, event);
    Mark(kind, stack_.empty() || stack_.back() != kind);
    stack_.push_back(kind);
  }
  void Leave() {
    stack_.pop_back();
    Mark(stack_.empty() ? Loop : stack_.back());
  }

  // Milliseconds spent in each kind between `from_ns` and `to_ns`, and how many events of each
  // kind began there; one inside another of its kind is not counted again (an update request
  // paints several widgets).
  struct Totals {
    std::array<double, Kinds> ms{};
    std::array<int, Kinds> count{};
    double first_drain_ms = -1;  // the first rows handed over, after the bytes are in hand
  };
  Totals Sum(qint64 from_ns, qint64 to_ns) const {
    Totals totals;
    for (std::size_t i = 0; i + 1 < marks_.size(); ++i) {
      const qint64 begin = std::max(marks_[i].ns, from_ns);
      const qint64 end = std::min(marks_[i + 1].ns, to_ns);
      if (end > begin) totals.ms[marks_[i].kind] += static_cast<double>(end - begin) / 1e6;
      if (marks_[i].entered && marks_[i].ns >= from_ns && marks_[i].ns < to_ns) {
        ++totals.count[marks_[i].kind];
        if (marks_[i].kind == Drain && totals.first_drain_ms < 0) {
          totals.first_drain_ms = static_cast<double>(marks_[i].ns - from_ns) / 1e6;
        }
      }
    }
    return totals;
  }

 private:
  struct MarkAt {
    qint64 ns;
    Kind kind;
    bool entered;  // an outermost event of this kind began here
  };

  Kind Classify(QObject* receiver, QEvent* event) const {
    switch (event->type()) {
      case QEvent::MetaCall:
        return receiver == window_ ? Drain : Other;
      case QEvent::UpdateRequest:
      case QEvent::UpdateLater:
      case QEvent::Paint:
        return Paint;
      case QEvent::Timer:
      case QEvent::LayoutRequest:
        return qobject_cast<QAbstractItemView*>(receiver) != nullptr ? Layout : Other;
      default:
        return Other;
    }
  }

  void Mark(Kind kind, bool entered = false) {
    if (clock_ != nullptr) marks_.push_back({clock_->nsecsElapsed(), kind, entered});
  }

  const QElapsedTimer* clock_ = nullptr;
  const QObject* window_ = nullptr;
  std::vector<Kind> stack_;
  std::vector<MarkAt> marks_;
  std::array<QMetaObject::Connection, 2> connections_;
};

UiTimeline* ui_timeline = nullptr;  // set while `qzbench fill-phases` watches a fill

// A queued call, a paint: every event the UI thread delivers goes through notify().
class TimedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    if (ui_timeline == nullptr || QThread::currentThread() != thread()) {
      return QApplication::notify(receiver, event);
    }
    ui_timeline->Enter(receiver, event);
    const bool handled = QApplication::notify(receiver, event);
    ui_timeline->Leave();
    return handled;
  }
};

void WaitUntilExposed(QWidget& window) {
  window.show();
  QElapsedTimer waited;
  waited.start();
  while (!window.windowHandle()->isExposed() && waited.elapsed() < 5000) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  QApplication::processEvents();
}

// When a fill is done: its rows and their count message are shown, and then `settled` holds
// (asked on the UI thread).
struct FillEnd {
  int rows = kSongs;
  QString count_text = kCountText;
  std::function<bool()> settled = [] { return true; };
};

// Our window, from the answer's bytes in hand (or from Enter, when `fetch` is given) to `end`.
// `before_enter` runs with the empty window shown.
FillResult FillOurs(const std::string& answer, HttpFetch fetch = {},
                    const std::function<void(QAbstractItemView& view)>& before_enter = {},
                    const FillEnd& end = {}, UiTimeline::Totals* phases = nullptr,
                    WorkerLauncher start_worker = {}) {
  const bool from_enter = static_cast<bool>(fetch);
  QElapsedTimer clock;
  clock.start();
  std::atomic<qint64> in_hand_ns{-1};
  if (!fetch) {
    fetch = [&](const Text&, const std::function<bool()>&) {
      Text body = answer;  // what a fetch hands over
      in_hand_ns = clock.nsecsElapsed();
      return body;
    };
  }
  MainWindow window({.http_get = std::move(fetch), .start_worker = std::move(start_worker)});
  StartLikeTheProgram(window);
  Idle(kUserPauseMs);
  const UserParts parts(window);
  UiProbe probe(clock, kStallTickMs, [&] {
    return parts.list->model()->rowCount() == end.rows &&
           parts.message->text().contains(end.count_text) && end.settled();
  });
  // Looked at again as soon as the UI thread is free after each batch of rows.
  const QMetaObject::Connection batches = QObject::connect(
      parts.list->model(), &QAbstractItemModel::rowsInserted, parts.list, [&] { probe.Check(); },
      Qt::QueuedConnection);
  parts.number_box->setText(QStringLiteral("10003"));
  if (before_enter) before_enter(*parts.list);
  if (from_enter) in_hand_ns = clock.nsecsElapsed();
  if (phases != nullptr) ui_timeline->Start(clock, &window);
  PressEnter(parts.number_box);
  const Span span = probe.Run(in_hand_ns, kFillLimitMs);
  QObject::disconnect(batches);
  if (phases != nullptr) {
    ui_timeline->Stop();
    *phases = ui_timeline->Sum(in_hand_ns, in_hand_ns + static_cast<qint64>(span.ms * 1e6));
  }
  return {span.ms, span.max_gap_ms};
}

// The reference: one queued call per row into a QTableWidget, each inserting the row, its five
// items and the count message.
FillResult FillNaiveTable(const std::string& answer) {
  QElapsedTimer clock;
  clock.start();
  std::atomic<qint64> in_hand_ns{-1};
  QWidget window;
  window.resize(821, 408);
  auto* table = new QTableWidget(0, kSongColumnCount, &window);
  table->setGeometry(8, 39, 800, 280);
  auto* message = new QLabel(&window);
  message->setGeometry(0, 388, 260, 20);
  WaitUntilExposed(window);
  UiProbe probe(clock, kStallTickMs, [&] {
    return table->rowCount() == kSongs && message->text().contains(kCountText);
  });
  QThread* worker = QThread::create([&] {
    const Text body = answer;
    in_hand_ns = clock.nsecsElapsed();
    for (const std::string_view piece : SongPieces(body)) {
      SongFields song = ReadSongPiece(piece);
      if (!song.IsComplete()) continue;
      QMetaObject::invokeMethod(
          table,
          [&, song = std::move(song)] {
            const int row = table->rowCount();
            table->insertRow(row);
            table->setItem(row, 0, new QTableWidgetItem(QString::number(row + 1)));
            table->setItem(row, 1, new QTableWidgetItem(QStringFromGbk(song.song_name)));
            table->setItem(row, 2, new QTableWidgetItem(QStringFromGbk(song.singer)));
            table->setItem(row, 3, new QTableWidgetItem(QStringFromGbk(song.address)));
            table->setItem(row, 4, new QTableWidgetItem(QStringFromGbk(song.note)));
            message->setText(QStringLiteral("[count] %1").arg(table->rowCount()));
            probe.Check();
          },
          Qt::QueuedConnection);
    }
  });
  worker->start();
  const Span span = probe.Run(in_hand_ns, kFillLimitMs);
  worker->wait();
  delete worker;
  return {span.ms, span.max_gap_ms};
}

using FloorRow = std::array<QString, kSongColumnCount>;

// The answer's rows as the floor is handed them: read and decoded beforehand, as QStrings.
std::vector<FloorRow> PreReadRows(const std::string& answer) {
  std::vector<FloorRow> rows;
  for (const std::string_view piece : SongPieces(answer)) {
    const SongFields song = ReadSongPiece(piece);
    if (!song.IsComplete()) continue;
    rows.push_back({QString::number(rows.size() + 1), QStringFromGbk(song.song_name),
                    QStringFromGbk(song.singer), QStringFromGbk(song.address),
                    QStringFromGbk(song.note)});
  }
  return rows;
}

// The least a model can be: five QString columns, every row announced at once.
class FloorModel : public QAbstractTableModel {
 public:
  void Insert(std::vector<FloorRow> rows) {
    beginInsertRows({}, 0, static_cast<int>(rows.size()) - 1);
    rows_ = std::move(rows);
    endInsertRows();
  }
  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : kSongColumnCount;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || role != Qt::DisplayRole) return {};
    return rows_[static_cast<std::size_t>(index.row())][static_cast<std::size_t>(index.column())];
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    return headers_.headerData(section, orientation, role);  // the same captions as ours
  }

 private:
  std::vector<FloorRow> rows_;
  SongListModel headers_;
};

// Calls `painted` once each paint of its viewport is done.
class PaintedTreeView : public QTreeView {
 public:
  PaintedTreeView(QWidget* parent, std::function<void()> painted)
      : QTreeView(parent), painted_(std::move(painted)) {}

 protected:
  bool viewportEvent(QEvent* event) override {
    const bool handled = QTreeView::viewportEvent(event);
    if (event->type() == QEvent::Paint) painted_();
    return handled;
  }

 private:
  std::function<void()> painted_;
};

// The floor: a bare window of our window's size and font with a view of our list's place and
// settings, its model handed the rows in one insert; from the insert until the viewport's first
// paint after it is done.
double FillFloor(std::vector<FloorRow> rows) {
  QWidget window;
  window.setFixedSize(821, 408);
  QFont small_font = window.font();
  small_font.setPixelSize(12);
  window.setFont(small_font);
  bool inserted = false;
  qint64 painted_ns = -1;
  QEventLoop loop;
  QElapsedTimer clock;
  auto* view = new PaintedTreeView(&window, [&] {
    if (!inserted || painted_ns >= 0) return;
    painted_ns = clock.nsecsElapsed();
    loop.quit();
  });
  view->setGeometry(8, 39, 800, 280);
  FloorModel model;
  view->setModel(&model);
  view->setRootIsDecorated(false);
  view->setItemsExpandable(false);
  view->setUniformRowHeights(true);
  view->setAllColumnsShowFocus(true);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->header()->setStretchLastSection(false);
  constexpr std::array<int, kSongColumnCount> kColumnWidths{30, 150, 80, 350, 150};
  for (int column = 0; column < kSongColumnCount; ++column) {
    view->setColumnWidth(column, kColumnWidths[static_cast<std::size_t>(column)]);
  }
  WaitUntilExposed(window);
  clock.start();
  inserted = true;
  model.Insert(std::move(rows));
  loop.exec();
  return static_cast<double>(painted_ns) / 1e6;
}

constexpr std::size_t kGiantTitleBytes = std::size_t{30} << 20;

// One song whose title is 30 MB of GBK, ASCII and two-byte characters in turn.
std::string GiantTitleAnswer() {
  std::string title;
  title.reserve(kGiantTitleBytes);
  while (title.size() < kGiantTitleBytes) title += "x\xD6\xD0";  // "x中"
  return "<qqmusic><minemusic><uin>1</uin></minemusic><list><minemusic><xsong_name><![CDATA[" +
         title +
         " ]]></xsong_name><xsinger_name><![CDATA[giant ]]></xsinger_name><xsong_url><![CDATA["
         "http://music.demo.invalid/giant.mp3 ]]></xsong_url><xdesc><![CDATA[ ]]></xdesc>"
         "<minemusic></list></qqmusic>";
}

// The giant row's last steps inside the measured time: a paint of the list once the row is in,
// then a hover over the title that shows its tooltip, then one more turn of the event loop for
// the tooltip to appear.
class GiantRowProbe : public QObject {
 public:
  void Watch(QAbstractItemView& view) {
    view_ = &view;
    view.viewport()->installEventFilter(this);
  }

  bool Settled() {
    if (!painted_) return false;
    if (hovered_) return true;
    hovered_ = true;
    const QModelIndex title = view_->model()->index(0, static_cast<int>(SongColumn::SongName));
    tooltip_ = title.data(Qt::ToolTipRole).toString();
    const QPoint at = view_->visualRect(title).center();
    QHelpEvent hover(QEvent::ToolTip, at, view_->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view_->viewport(), &hover);
    return false;
  }

  const QString& Tooltip() const { return tooltip_; }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // Seen before the paint runs; the tick that follows it covers the paint itself.
    if (event->type() == QEvent::Paint && view_->model()->rowCount() > 0) painted_ = true;
    return false;
  }

 private:
  QAbstractItemView* view_ = nullptr;
  bool painted_ = false;
  bool hovered_ = false;
  QString tooltip_;
};

double PeakResidentMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

}  // namespace

QApplication* MakeTimedApplication(int& argc, char** argv) {
  return new TimedApplication(argc, argv);
}

int Fill(const Args& args) {
  const int runs = CountArg(args, 0, 7);
  const std::string answer = BenchmarkAnswer();
  if (answer.empty()) return 1;
  const std::vector<FloorRow> rows = PreReadRows(answer);
  // Both ways round when there are two CPUs; the ratio is the geometric mean of the two
  // placements' ratios, in which a speed difference between the CPUs cancels out.
  std::vector<std::optional<Placement>> placements{std::nullopt};
  if (const auto cpus = TwoCpus()) {
    placements = {Placement{(*cpus)[0], (*cpus)[1]}, Placement{(*cpus)[1], (*cpus)[0]}};
  }
  std::vector<double> fills, stalls, floors;
  double ratio_product = 1;
  for (const std::optional<Placement>& placement : placements) {
    if (placement) PinCallingThread(placement->ui_cpu);
    std::vector<double> placed_fills, placed_floors;
    // In turn, so that a busy moment of the machine hits both.
    for (int run = 0; run < runs; ++run) {
      const FillResult result =
          FillOurs(answer, {}, {}, {}, nullptr,
                   placement ? PinnedWorkers(placement->worker_cpu) : WorkerLauncher{});
      placed_fills.push_back(result.fill_ms);
      stalls.push_back(result.max_stall_ms);
      placed_floors.push_back(FillFloor(rows));
    }
    const double ratio = Median(placed_fills) / Median(placed_floors);
    ratio_product *= ratio;
    if (placement) {
      std::printf("fill_ms_ui_on_cpu%d: %.1f (floor %.1f, ratio %.2f)\n", placement->ui_cpu,
                  Median(placed_fills), Median(placed_floors), ratio);
    }
    fills.insert(fills.end(), placed_fills.begin(), placed_fills.end());
    floors.insert(floors.end(), placed_floors.begin(), placed_floors.end());
  }
  std::printf("fill_10k_ms: %.1f\nfill_max_stall_ms: %.1f\n", Median(fills), Median(stalls));
  std::printf("fill_floor_10k_ms: %.1f\nfill_ratio_vs_floor: %.2f\n", Median(floors),
              std::pow(ratio_product, 1.0 / static_cast<double>(placements.size())));
  return 0;
}

int FillPhases(const Args& args) {
  const int runs = CountArg(args, 0, 7);
  const std::string answer = BenchmarkAnswer();
  if (answer.empty()) return 1;
  UiTimeline timeline;
  ui_timeline = &timeline;
  std::vector<double> fills, parses, first_drains;
  std::array<std::vector<double>, UiTimeline::Kinds> ms;
  std::array<std::vector<double>, UiTimeline::Kinds> counts;
  for (int run = 0; run < runs; ++run) {
    UiTimeline::Totals phases;
    fills.push_back(FillOurs(answer, {}, {}, {}, &phases).fill_ms);
    first_drains.push_back(phases.first_drain_ms);
    for (int kind = 0; kind < UiTimeline::Kinds; ++kind) {
      ms[kind].push_back(phases.ms[kind]);
      counts[kind].push_back(phases.count[kind]);
    }
    // The worker's reading alone, on this thread: what it does between rows handed over.
    QElapsedTimer parse;
    parse.start();
    int songs = 0;
    for (const std::string_view piece : SongPieces(answer)) {
      songs += ReadSongPiece(piece).IsComplete() ? 1 : 0;
    }
    parses.push_back(static_cast<double>(parse.nsecsElapsed()) / 1e6);
    if (songs != kSongs) return 1;
  }
  ui_timeline = nullptr;
  std::printf(
      "fill: %.1f ms; first rows handed over after %.1f ms; reading the answer alone "
      "takes %.1f ms\nUI thread meanwhile (ms, events):\n",
      Median(fills), Median(first_drains), Median(parses));
  for (int kind = 0; kind < UiTimeline::Kinds; ++kind) {
    std::printf("  %-22s %6.1f  %4.0f\n", UiTimeline::kNames[kind], Median(ms[kind]),
                Median(counts[kind]));
  }
  return 0;
}

int FillNaive(const Args&) {
  if (BenchmarkAnswer().empty()) return 1;
  const FillResult result = FillNaiveTable(BenchmarkAnswer());
  std::printf("fill_naive_10k_ms: %.1f\nfill_naive_max_stall_ms: %.1f\n", result.fill_ms,
              result.max_stall_ms);
  return 0;
}

int FillRss(const Args&) {
  // The answer is made only when it "arrives", after the empty window's figure is taken.
  double empty_mb = 0;
  FillOurs(
      {}, [](const Text&, const std::function<bool()>&) { return ReadBenchmarkAnswer(); },
      [&](QAbstractItemView&) { empty_mb = PeakResidentMb(); });
  std::printf("rss_delta_10k_mb: %.1f\n", PeakResidentMb() - empty_mb);
  return 0;
}

int FillHttp(const Args& args) {
  if (args.size() != 1) return 2;
  if (BenchmarkAnswer().empty()) return 1;
  qputenv("http_proxy", QByteArray("http://127.0.0.1:") + args[0].c_str());
  Text downloaded;
  const double fill_ms =
      FillOurs({}, [&](const Text& address, const std::function<bool()>& abandoned) {
        downloaded = ::HttpGet(address, abandoned);
        return downloaded;
      }).fill_ms;
  // The other fills fill what the emulator prints; this one must have fetched the same bytes.
  if (downloaded != BenchmarkAnswer()) {
    std::fprintf(stderr,
                 "qzbench fill-http: the emulator served %zu bytes unlike the %zu it prints\n",
                 downloaded.size(), BenchmarkAnswer().size());
    return 1;
  }
  std::printf("extract_http_10k_ms: %.1f\n", fill_ms);
  return 0;
}

int FillGiant(const Args& args) {
  const int runs = CountArg(args, 0, 3);
  const std::string answer = GiantTitleAnswer();
  std::vector<double> stalls;
  for (int run = 0; run < runs; ++run) {
    GiantRowProbe probe;
    const FillEnd end{.rows = 1,
                      .count_text = QString::fromUtf8("成功提取到歌曲1首"),
                      .settled = [&] { return probe.Settled(); }};
    stalls.push_back(FillOurs(
                         answer, {}, [&](QAbstractItemView& view) { probe.Watch(view); }, end)
                         .max_stall_ms);
    QToolTip::hideText();
    std::fprintf(stderr, "giant run %d: %.1f ms, tooltip of %lld characters\n", run + 1,
                 stalls.back(), static_cast<long long>(probe.Tooltip().size()));
  }
  std::printf("giant_field_max_stall_ms: %.1f\n", Median(stalls));
  return 0;
}
