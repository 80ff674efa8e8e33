// What one step of the seek bar costs the UI thread: the program's window shown on X (Xvfb, not
// offscreen, where nothing is painted or sent), its player's bar stepped a pixel's time at a
// time along a 40 s song, each step painted and flushed to the X server before the next.
//
//   qzbench bar STEPS   prints `bar_step_cpu_us: N`, the UI thread's CPU time per step
//   qzbench scroll      the list filled with 10,000 rows and paged through from top to bottom,
//                       each page painted and taken in by the X server before the next; made
//                       for bench/scroll_cost.py, which measures both processes' CPU time
//                       around it: prints `filled`, waits for a line on stdin, pages, prints
//                       the figures of the steps, and waits for stdin to close before it ends.
//
// Both start the window as main() starts it.
//
// Run it under `valgrind --tool=callgrind --toggle-collect='*StepBar*'` to count the instructions
// of the steps alone: a count repeats from run to run, where CPU time moves with the machine.

#include <time.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTreeView>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "emulator_answer.h"
#include "host/player/player_controls.h"
#include "host/player/seek_bar.h"
#include "measurements.h"

namespace {

constexpr qint64 kSongMs = 40000;

double ThreadCpuUs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// Not inlined, so that callgrind can be told to count inside it alone.
[[gnu::noinline]] void StepBar(PlayerControls& controls, qint64 milliseconds) {
  controls.ShowOnBar(milliseconds);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
  QCoreApplication::processEvents();
}

// Counts the bar's paints, so that a step that painted nothing cannot pass for a cheap one.
class PaintCount : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return QObject::eventFilter(watched, event);
  }
};

// Returns once the X server has carried out every request sent before: what a step sent is then
// paid for, by either side, within the step.
void RoundTrip() {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11->connection();
  std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

}  // namespace

int ScrollPages(const Args&) {
  if (qApp->nativeInterface<QNativeInterface::QX11Application>() == nullptr) {
    std::fprintf(stderr, "qzbench scroll: needs X (QT_QPA_PLATFORM=xcb)\n");
    return 2;
  }
  const std::string& answer = BenchmarkAnswer();
  if (answer.empty()) return 1;
  MainWindow window(
      {.http_get = [&](const Text&, const std::function<bool()>&) { return answer; }});
  StartLikeTheProgram(window);
  const UserParts parts(window);
  auto* view = qobject_cast<QTreeView*>(parts.list);
  if (view == nullptr || !parts.Complete()) return 1;
  parts.number_box->setText(QStringLiteral("10003"));
  PressEnter(parts.number_box);
  while (view->model()->rowCount() != kBenchmarkSongs ||
         !parts.message->text().contains(QStringLiteral("10000"))) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  QScrollBar* bar = view->verticalScrollBar();
  bar->setValue(bar->minimum());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
  QCoreApplication::processEvents();
  RoundTrip();
  std::printf("filled\n");
  std::fflush(stdout);
  std::string line;
  std::getline(std::cin, line);

  PaintCount count;
  view->viewport()->installEventFilter(&count);
  std::vector<double> step_ms;
  QElapsedTimer clock;
  while (bar->value() < bar->maximum()) {
    clock.start();
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QCoreApplication::processEvents();
    RoundTrip();
    step_ms.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
  }
  const auto steps = static_cast<double>(step_ms.size());
  double total_ms = 0;
  for (const double ms : step_ms) total_ms += ms;
  std::printf(
      "scroll_steps: %zu\nscroll_rows_per_step: %d\nscroll_paints_per_step: %.2f\n"
      "scroll_step_ms_median: %.3f\nscroll_step_ms_mean: %.3f\n",
      step_ms.size(), bar->pageStep(), count.paints / steps, Median(step_ms), total_ms / steps);
  std::fflush(stdout);
  while (std::getline(std::cin, line)) {
  }
  return 0;
}

int BarRepaint(const Args& args) {
  const int steps = args.size() == 1 ? std::atoi(args[0].c_str()) : 0;
  if (steps <= 0) return 2;

  MainWindow window{HostOptions{}};
  StartLikeTheProgram(window);
  auto* controls = window.findChild<PlayerControls*>();
  auto* bar = window.findChild<SeekBar*>(QStringLiteral("seek"));
  if (controls == nullptr || bar == nullptr) return 1;
  controls->SetLoaded(true);
  controls->SetDuration(kSongMs);
  controls->SetSeekable(true);
  controls->SetState(PlaybackState::Playing);
  QCoreApplication::processEvents();

  // The widget steps the bar once per pixel its handle travels, as the playback's pace sets it.
  const qint64 pixel_ms = kSongMs / bar->HandleTravel();
  PaintCount count;
  bar->installEventFilter(&count);
  const double start = ThreadCpuUs();
  for (int step = 0; step < steps; ++step) {
    StepBar(*controls, (step * pixel_ms) % kSongMs);
  }
  const double spent = ThreadCpuUs() - start;
  std::printf("bar_step_cpu_us: %.1f\nbar_paints_per_step: %.2f\n", spent / steps,
              static_cast<double>(count.paints) / steps);
  return 0;
}
