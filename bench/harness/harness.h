#pragma once
// What the harness's measurements share: the one probe of the UI thread (how long until something
// holds, and its longest stall meanwhile), the window started as main() starts it and the parts
// of it a user touches, and the report lines the Python drivers read.

#include <QElapsedTimer>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/playback_state.h"

class MainWindow;
class PlayerWidget;
class QAbstractItemView;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QUrl;
class QWidget;

using Args = std::vector<std::string>;

// The middle of repeated timings: one slow run on a shared machine does not move it.
double Median(std::vector<double> values);
// args[index] as a count of at least 1, or `otherwise` when it is not given.
int CountArg(const Args& args, std::size_t index, int otherwise);

constexpr int kPlayLimitMs = 10000;  // a play that takes longer ends the measurement in an error

struct Span {
  double ms = 0;          // from the start to the moment `done` was seen
  double max_gap_ms = 0;  // the longest gap between ticks from the start on
  bool done = false;
};

// The UI thread's probe: runs its event loop until `done` holds, asked on each tick of a timer
// of `tick_ms` and whenever Check() is called; the stall is the longest gap between ticks that
// overlaps the time from the start on.
class UiProbe {
 public:
  UiProbe(const QElapsedTimer& clock, int tick_ms, std::function<bool()> done);
  // `start_ns` may be set later, from another thread (-1 until then): the gaps before it are
  // the idle window's. Ends `limit_ms` after the call, done or not.
  Span Run(const std::atomic<qint64>& start_ns, int limit_ms = kPlayLimitMs);
  // Asks `done` now, as soon as the UI thread is free after some step.
  void Check();

 private:
  void Tick();

  const QElapsedTimer& clock_;
  int tick_ms_;
  std::function<bool()> done_;
  const std::atomic<qint64>* start_ns_ = nullptr;
  qint64 last_tick_ns_ = 0;
  qint64 limit_ns_ = 0;
  Span span_;
  std::function<void()> quit_;
};

// The probe run from a start known at once.
Span RunUntil(const QElapsedTimer& clock, qint64 start_ns, int tick_ms,
              const std::function<bool()>& done, int limit_ms = kPlayLimitMs);

// Runs the event loop for `milliseconds`.
void Idle(int milliseconds);

// The addresses of the clip the driver serves on loopback (bench/lib/link.py) under `base`:
// clip.wav, a 3 s WAV of 44.1 kHz mono, each play of a new address; missing.wav, a 404.
class ClipAddresses {
 public:
  explicit ClipAddresses(const std::string& base) : base_(QString::fromStdString(base)) {}
  QUrl Clip(int i) const;
  QUrl Missing(int i) const;

 private:
  QString base_;
};

// The widget's media module reports its pipeline playing past 0 ms (media_engine.h).
bool ReportsSound(const PlayerWidget& widget);

// The widget from SetUrl to the first tick that sees it report sound.
Span PlayUntilSound(PlayerWidget& widget, const QUrl& address, int tick_ms);

// The window's parts a user touches, by the names the window gives them; null where missing.
struct UserParts {
  explicit UserParts(const MainWindow& window);
  bool Complete() const;

  QAbstractItemView* list;
  QLineEdit* number_box;
  QLabel* message;
  QPushButton* fetch;
  QToolButton* continuous;
};

// Shows the window as main() does and returns once it has painted for the first time and the
// modules' warm-up has begun. Its player goes on the session bus only when asked: most
// measurements run where there is none.
void StartLikeTheProgram(MainWindow& window, bool on_session_bus = false);

// Enter as a user presses it, through the application's own event delivery.
void PressEnter(QWidget* target);

// Types `number` in the QQ box and presses Enter; returns once the list shows `rows` rows, false
// when it did not within `limit_ms`.
bool FetchList(const UserParts& parts, const QString& number, int rows, int limit_ms);

// The answer of a fetch that lists songs at these addresses, rows named after their order.
std::string ListAnswerOf(const std::vector<std::string>& addresses);

// CLOCK_MONOTONIC, the clock Python's time.monotonic_ns() reads.
std::int64_t MonotonicNs();

// A report line, "<CLOCK_MONOTONIC ns> <event> [detail]", flushed at once, so that the drivers
// can place it on their recordings.
void PrintEvent(const char* event, const QString& detail = {});

// What a "state" line says of the player's PlaybackState.
QString StateName(PlaybackState state);

// Prints what the player reports as it does: "song URL" (SongChanged), "following URL"
// (FollowingStarted), "state S", "buffering N" (-1: no longer waiting), "nooutput 1|0", "next"
// (NextRequested), "error", and "pipeline S", its media module's own pipeline state.
void NarratePlayer(PlayerWidget& player);
