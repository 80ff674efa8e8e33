/*
 * Measures, on the UI thread, how long a condition takes to come true and how long the event loop
 * was held up meanwhile. RunUntil wraps a UiProbe, whose timer ticks in a nested event loop: Tick
 * records the gap since the tick before and asks Check, and on success Check calls Tick once more,
 * which counts the last gap and ends the loop. PlayUntilSound applies this to a player.
 */
#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <utility>

#include "harness.h"
#include "host/player/player_widget.h"

UiProbe::UiProbe(const QElapsedTimer& clock, int tick_ms, std::function<bool()> done)
    : clock_(clock), tick_ms_(tick_ms), done_(std::move(done)) {}

Span UiProbe::Run(const std::atomic<qint64>& start_ns, int limit_ms) {
  start_ns_ = &start_ns;
  span_ = {};
  last_tick_ns_ = clock_.nsecsElapsed();
  // Widened before multiplying: 10000 ms is 10,000,000,000 ns, more than a 32-bit int holds. The
  // limit runs from here, not from start_ns.
  limit_ns_ = last_tick_ns_ + qint64{limit_ms} * 1000000;
  QEventLoop loop;
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  timer.setInterval(tick_ms_);
  QObject::connect(&timer, &QTimer::timeout, &loop, [this] { Tick(); });
  quit_ = [&loop] { loop.quit(); };
  timer.start();
  loop.exec();
  // quit_ refers to the local loop; once cleared, it makes a later Check return at once.
  quit_ = {};
  return span_;
}

void UiProbe::Check() {
  if (span_.done || !quit_ || !done_()) return;
  span_.done = true;
  const qint64 now = clock_.nsecsElapsed();
  span_.ms = static_cast<double>(now - start_ns_->load()) / 1e6;
  Tick();
}

void UiProbe::Tick() {
  const qint64 now = clock_.nsecsElapsed();
  const qint64 start = start_ns_->load();
  // Only gaps that overlap the measured time count; before its start the window is idle.
  if (start >= 0 && now > start) {
    // With the last tick at 100 ms, the start at 103 and now at 112, the gap is 9 ms, not 12.
    span_.max_gap_ms =
        std::max(span_.max_gap_ms, static_cast<double>(now - std::max(last_tick_ns_, start)) / 1e6);
  }
  last_tick_ns_ = now;
  if (!span_.done) Check();
  if (span_.done || now > limit_ns_) quit_();
}

Span RunUntil(const QElapsedTimer& clock, qint64 start_ns, int tick_ms,
              const std::function<bool()>& done, int limit_ms) {
  const std::atomic<qint64> start{start_ns};
  UiProbe probe(clock, tick_ms, done);
  return probe.Run(start, limit_ms);
}

void Idle(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

bool ReportsSound(const PlayerWidget& widget) {
  const QObject* playback =
      widget.findChild<QObject*>(QStringLiteral("mediaPlayback"), Qt::FindDirectChildrenOnly);
  return playback != nullptr &&
         playback->property("state").toString() == QStringLiteral("playing") &&
         playback->property("position").toLongLong() > 0;
}

Span PlayUntilSound(PlayerWidget& widget, const QUrl& address, int tick_ms) {
  QElapsedTimer clock;
  clock.start();
  const qint64 start = clock.nsecsElapsed();
  widget.SetUrl(address);
  return RunUntil(clock, start, tick_ms, [&] { return ReportsSound(widget); });
}

// Sorts its own copy. values must not be empty; of an even count the upper middle one is returned,
// 3 for {1, 2, 3, 4}.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

int CountArg(const Args& args, std::size_t index, int otherwise) {
  return args.size() > index ? std::max(1, std::stoi(args[index])) : otherwise;
}

QUrl ClipAddresses::Clip(int i) const {
  return QUrl(base_ + QStringLiteral("clip.wav?n=%1").arg(i));
}

QUrl ClipAddresses::Missing(int i) const {
  return QUrl(base_ + QStringLiteral("missing.wav?n=%1").arg(i));
}
