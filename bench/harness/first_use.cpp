// A fresh process's first song or first list against its later ones, offscreen, the program's
// window started as main() starts it: shown, and after its first paint the modules warmed in the
// background; the user acts half a second later. Prints the first and the median of the later
// ones, and warm_up_stall_ms, the longest gap of the UI probe's 1 ms timer in that half second;
// bench/first_use_ratio.py runs it as several fresh processes.
//
//   qzbench first-use play BASE [later]  first_ms, warm_ms: from SetUrl until the player reports
//                                        sound, the clip the driver serves under BASE on
//                                        loopback; run into a private sound server
//   qzbench first-use extract [later]  first_ms, warm_ms: from Enter in the QQ box (10003,
//                                      10,000 songs) until the last row and its count show;
//                                      http_proxy must lead to tools/qz_emulator.py
//   ... --marks                        also prints on stderr, in CLOCK_MONOTONIC ns, when the
//                                      warm-up and each use began and ended: to cut a profile
//                                      (perf record -k CLOCK_MONOTONIC) or a GStreamer log into
//                                      the spans it times

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "host/player/player_widget.h"
#include "measurements.h"
#include "support/proxy_variables.h"

namespace {

constexpr int kUserPauseMs = 500;  // from the warm-up's start to the user's first act
constexpr int kPlayPauseMs = 150;  // between later plays, as in play_bench
constexpr int kSongs = 10000;
constexpr int kExtractLimitMs = 30000;

bool print_marks = false;  // --marks

void Mark(const char* what, int use) {
  if (!print_marks) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::fprintf(stderr, "mark: %s %d %lld\n", what, use,
               static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
}

// Starts the window as the program starts it and returns half a second after its first paint,
// the warm-up begun then: the longest gap of a 1 ms UI-thread timer meanwhile, which the warm-up
// must leave alone.
double StartLikeTheProgramAndWait(MainWindow& window) {
  StartLikeTheProgram(window);
  Mark("warm-up", 0);
  QElapsedTimer clock;
  clock.start();
  const auto never = [] { return false; };
  return RunUntil(clock, 0, 1, never, kUserPauseMs).max_gap_ms;
}

// Times use 0, then `later` more with `pause_ms` between, and prints the figures; 1 when a use
// did not finish.
template <typename Use>
int TimeFirstAndLater(double stall_ms, int later, int pause_ms, const Use& use) {
  const Span first = use(0);
  if (!first.done) return 1;
  std::vector<double> later_ms;
  for (int i = 1; i <= later; ++i) {
    Idle(pause_ms);
    const Span span = use(i);
    if (!span.done) return 1;
    later_ms.push_back(span.ms);
  }
  std::printf("warm_up_stall_ms: %.1f\nfirst_ms: %.1f\nwarm_ms: %.1f\n", stall_ms, first.ms,
              Median(std::move(later_ms)));
  return 0;
}

int Play(const std::string& base, int later) {
  const ClipAddresses server(base);
  MainWindow window;
  auto* player = window.findChild<PlayerWidget*>();
  if (player == nullptr) return 1;
  const double stall_ms = StartLikeTheProgramAndWait(window);
  const auto play = [&](int i) {
    Mark("start", i);
    const Span span = PlayUntilSound(*player, server.Clip(i), 1);
    Mark("end", i);
    return span;
  };
  return TimeFirstAndLater(stall_ms, later, kPlayPauseMs, play);
}

int Extract(int later) {
  MainWindow window;
  const UserParts parts(window);
  if (!parts.Complete()) return 1;
  const double stall_ms = StartLikeTheProgramAndWait(window);
  parts.number_box->setText(QStringLiteral("10003"));
  // Enter empties the list at once, so a later fetch is not seen done before it starts.
  const auto fetch = [&](int i) {
    QElapsedTimer clock;
    clock.start();
    const qint64 start = clock.nsecsElapsed();
    Mark("start", i);
    PressEnter(parts.number_box);
    const Span span = RunUntil(
        clock, start, 5,
        [&] {
          return parts.list->model()->rowCount() == kSongs &&
                 parts.message->text().contains(QString::number(kSongs));
        },
        kExtractLimitMs);
    Mark("end", i);
    return span;
  };
  return TimeFirstAndLater(stall_ms, later, kUserPauseMs, fetch);
}

}  // namespace

int FirstUse(const Args& given) {
  Args args = given;
  const auto marked = std::find(args.begin(), args.end(), "--marks");
  print_marks = marked != args.end();
  if (print_marks) args.erase(marked);
  const std::string mode = !args.empty() ? args[0] : "";
  if (mode == "play" && args.size() >= 2) {
    // Loopback only: a proxy of the environment would carry the clips elsewhere.
    UnsetProxyVariables();
    return Play(args[1], CountArg(args, 2, 5));
  }
  if (mode == "extract") return Extract(CountArg(args, 1, 3));
  return 2;
}
