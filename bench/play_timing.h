#pragma once
// What the play benchmarks time and how: the UI thread's event loop run until a condition holds,
// asked on each tick of a fine timer, and the player's own report that it sounds.

#include <QElapsedTimer>
#include <functional>
#include <vector>

#include "median.h"

class PlayerWidget;
class QUrl;

constexpr int kPlayLimitMs = 10000;  // a play that takes longer ends the benchmark with an error

struct Span {
  double ms = 0;          // from the start to the tick that saw `done`
  double max_gap_ms = 0;  // the longest gap between ticks, the start included
  bool done = false;
};

// Runs the UI thread's event loop until `done`, asked on each tick of a timer of `tick_ms`, or
// until `limit_ms` have passed.
Span RunUntil(const QElapsedTimer& clock, qint64 start_ns, int tick_ms,
              const std::function<bool()>& done, int limit_ms = kPlayLimitMs);

// The widget's media module reports its pipeline playing past 0 ms (media_engine.h).
bool ReportsSound(const PlayerWidget& widget);

// The widget from SetUrl to the first tick that sees it report sound.
Span PlayUntilSound(PlayerWidget& widget, const QUrl& address, int tick_ms);

// Runs the event loop for `milliseconds`.
void Idle(int milliseconds);
