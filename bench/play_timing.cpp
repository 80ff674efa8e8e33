/*
 * Turns a nested event loop into a stopwatch: RunUntil polls a condition from a timer on the
 * calling thread, and PlayUntilSound feeds it ReportsSound, with the clock read before SetUrl so
 * that time spent inside that call counts too.
 */
#include "play_timing.h"

#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <algorithm>

#include "host/player/player_widget.h"

Span RunUntil(const QElapsedTimer& clock, qint64 start_ns, int tick_ms,
              const std::function<bool()>& done, int limit_ms) {
  Span span;
  QEventLoop loop;
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  timer.setInterval(tick_ms);
  qint64 last_ns = start_ns;
  QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
    const qint64 now = clock.nsecsElapsed();
    // A blocked thread gets its tick late: ticks at 5, 10 and 52 ms give a gap of 42.
    span.max_gap_ms = std::max(span.max_gap_ms, static_cast<double>(now - last_ns) / 1e6);
    last_ns = now;
    span.ms = static_cast<double>(now - start_ns) / 1e6;
    span.done = done();
    // On timeout `done` stays false, which callers must check.
    if (span.done || span.ms > limit_ms) loop.quit();
  });
  timer.start();
  loop.exec();
  return span;
}

bool ReportsSound(const PlayerWidget& widget) {
  // Looked up on each call, since a new address brings a new child.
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

void Idle(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}
