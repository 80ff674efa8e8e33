// Offscreen timings of the window: filling 10,000 rows from an answer in hand (ours and a naive
// QTableWidget reference), the memory they take, a whole extraction over loopback HTTP, and one
// row whose title is 30 MB.
//
//   fill_bench fill [runs]     fill_10k_ms, fill_max_stall_ms (medians of the runs)
//   fill_bench naive           fill_naive_10k_ms, fill_naive_max_stall_ms
//   fill_bench rss             rss_delta_10k_mb (run alone: peak memory is per process)
//   fill_bench http PORT       extract_http_10k_ms against the emulator on 127.0.0.1:PORT
//   fill_bench giant [runs]    giant_field_max_stall_ms (median of the runs)

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "answer_generator.h"
#include "app/main_window.h"
#include "extraction/music_list.h"
#include "host/net/http_client.h"
#include "host/song_row.h"
#include "host/text/gbk_qt.h"

namespace {

constexpr int kSongs = 10000;
const QString kCountText = QStringLiteral("10000");

// The UI thread's 5 ms timer: the longest gap between its ticks while a fill runs, and the
// moment the fill is seen complete.
class StallWatch : public QObject {
 public:
  StallWatch(const QElapsedTimer& clock, std::function<bool()> done)
      : clock_(clock), done_(std::move(done)) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(5);
    connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
  }

  // Runs the event loop until `done`, checked at each tick and whenever `Check` is called.
  void Run(const std::atomic<qint64>& start_ns) {
    start_ns_ = &start_ns;
    last_tick_ns_ = clock_.nsecsElapsed();
    timer_.start();
    loop_.exec();
    timer_.stop();
  }

  void Check() {
    if (finished_ || !done_()) return;
    finished_ = true;
    end_ns_ = clock_.nsecsElapsed();
    Tick();
    loop_.quit();
  }

  qint64 EndNs() const { return end_ns_; }
  double MaxStallMs() const { return static_cast<double>(max_gap_ns_) / 1e6; }

 private:
  void Tick() {
    const qint64 now = clock_.nsecsElapsed();
    const qint64 start = start_ns_->load();
    // Only gaps that overlap the fill count; before the answer arrives the window is idle.
    if (start >= 0 && now > start)
      max_gap_ns_ = std::max(max_gap_ns_, now - std::max(last_tick_ns_, start));
    last_tick_ns_ = now;
    if (!finished_) Check();
  }

  const QElapsedTimer& clock_;
  std::function<bool()> done_;
  QTimer timer_;
  QEventLoop loop_;
  const std::atomic<qint64>* start_ns_ = nullptr;
  qint64 last_tick_ns_ = 0;
  qint64 max_gap_ns_ = 0;
  qint64 end_ns_ = -1;
  bool finished_ = false;
};

struct FillResult {
  double fill_ms;
  double max_stall_ms;
};

void PressEnter(QWidget* target) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}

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
                    const FillEnd& end = {}) {
  const bool from_enter = static_cast<bool>(fetch);
  QElapsedTimer clock;
  clock.start();
  std::atomic<qint64> in_hand_ns{-1};
  if (!fetch) {
    fetch = [&](const Text&) {
      Text body = answer;  // what a fetch hands over
      in_hand_ns = clock.nsecsElapsed();
      return body;
    };
  }
  MainWindow window({.http_get = std::move(fetch)});
  WaitUntilExposed(window);
  auto* view = window.findChild<QAbstractItemView*>(QString::fromUtf8("歌曲列表框"));
  auto* message = window.findChild<QLabel*>(QStringLiteral("MessagePane"));
  auto* box = window.findChild<QLineEdit*>(QString::fromUtf8("QQ号码编辑框"));
  StallWatch watch(clock, [&] {
    return view->model()->rowCount() == end.rows && message->text().contains(end.count_text) &&
           end.settled();
  });
  // Looked at again as soon as the UI thread is free after each batch of rows.
  QObject::connect(
      view->model(), &QAbstractItemModel::rowsInserted, &watch, [&] { watch.Check(); },
      Qt::QueuedConnection);
  box->setText(QStringLiteral("10003"));
  if (before_enter) before_enter(*view);
  if (from_enter) in_hand_ns = clock.nsecsElapsed();
  PressEnter(box);
  watch.Run(in_hand_ns);
  return {static_cast<double>(watch.EndNs() - in_hand_ns) / 1e6, watch.MaxStallMs()};
}

// The reference: one queued call per row into a QTableWidget, each inserting the row, its five
// items and the count message.
FillResult FillNaive(const std::string& answer) {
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
  StallWatch watch(
      clock, [&] { return table->rowCount() == kSongs && message->text().contains(kCountText); });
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
            watch.Check();
          },
          Qt::QueuedConnection);
    }
  });
  worker->start();
  watch.Run(in_hand_ns);
  worker->wait();
  delete worker;
  return {static_cast<double>(watch.EndNs() - in_hand_ns) / 1e6, watch.MaxStallMs()};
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

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const std::string mode = argc > 1 ? argv[1] : "fill";

  if (mode == "fill") {
    const int runs = argc > 2 ? std::max(1, std::stoi(argv[2])) : 7;
    const std::string answer = GenerateMusicListAnswer(kSongs);
    std::vector<double> fills, stalls;
    for (int run = 0; run < runs; ++run) {
      const FillResult result = FillOurs(answer);
      fills.push_back(result.fill_ms);
      stalls.push_back(result.max_stall_ms);
    }
    std::printf("fill_10k_ms: %.1f\nfill_max_stall_ms: %.1f\n", Median(fills), Median(stalls));
  } else if (mode == "naive") {
    const FillResult result = FillNaive(GenerateMusicListAnswer(kSongs));
    std::printf("fill_naive_10k_ms: %.1f\nfill_naive_max_stall_ms: %.1f\n", result.fill_ms,
                result.max_stall_ms);
  } else if (mode == "rss") {
    // The answer is made only when it "arrives", after the empty window's figure is taken.
    double empty_mb = 0;
    FillOurs(
        {}, [](const Text&) { return GenerateMusicListAnswer(kSongs); },
        [&](QAbstractItemView&) { empty_mb = PeakResidentMb(); });
    std::printf("rss_delta_10k_mb: %.1f\n", PeakResidentMb() - empty_mb);
  } else if (mode == "http" && argc > 2) {
    qputenv("http_proxy", QByteArray("http://127.0.0.1:") + argv[2]);
    std::printf("extract_http_10k_ms: %.1f\n",
                FillOurs({}, [](const Text& address) { return ::HttpGet(address); }).fill_ms);
  } else if (mode == "giant") {
    const int runs = argc > 2 ? std::max(1, std::stoi(argv[2])) : 3;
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
  } else {
    std::fprintf(stderr,
                 "usage: fill_bench fill [runs] | naive | rss | http PORT | giant [runs]\n");
    return 2;
  }
  return 0;
}
