// What one step of the seek bar costs the UI thread: the program's window shown on X (Xvfb, not
// offscreen, where nothing is painted or sent), its player's bar stepped a pixel's time at a
// time along a 40 s song, each step painted and flushed to the X server before the next.
//
//   bar_repaint STEPS     prints `bar_step_cpu_us: N`, the UI thread's CPU time per step
//
// Run it under `valgrind --tool=callgrind --toggle-collect='*StepBar*'` to count the instructions
// of the steps alone: a count repeats from run to run, where CPU time moves with the machine.

#include <time.h>

#include <QApplication>
#include <QEventLoop>
#include <cstdio>
#include <cstdlib>

#include "app/after_first_paint.h"
#include "app/chinese_qt_texts.h"
#include "app/main_window.h"
#include "app/x11_repaints.h"
#include "host/player/player_controls.h"
#include "host/player/seek_bar.h"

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

}  // namespace

int main(int argc, char** argv) {
  RepaintsInTheXRequest repaints;  // as main() makes its application
  QApplication application(argc, argv);
  repaints.End();
  UseChineseQtTexts(application);
  const int steps = argc == 2 ? std::atoi(argv[1]) : 0;
  if (steps <= 0) {
    std::fprintf(stderr, "usage: bar_repaint STEPS\n");
    return 2;
  }

  MainWindow window{HostOptions{}};
  QEventLoop painted;
  window.show();
  RunAfterFirstPaint(window, [&] { painted.quit(); });
  painted.exec();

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
