// Time to sound over loopback HTTP, offscreen: our player widget (its media module included)
// against a bare GStreamer playbin doing the same, and the UI thread's longest stall from a dead
// address to the next good one playing. bench/play_bench.py runs these into a private sound
// server, the clip served under BASE by a process of its own, so that serving never shows up in
// the UI thread's figures; the first two as fresh processes in turn.
//
//   qzbench play-latency BASE [rounds]  play_latency_ms, play_latency_playbin_ms,
//                                       play_latency_ratio_vs_playbin (medians; 2nd and later
//                                       addresses), play_latency_max_stall_ms
//   qzbench play-stall BASE [rounds]    play_after_failure_max_stall_ms (median of the rounds)
//   qzbench play-first BASE             first_play_ms, first_play_max_stall_ms: a fresh
//                                       process's first address over our widget
//   qzbench playbin-first BASE          first_play_playbin_ms: the same over a bare playbin
//   qzbench edges FILE QUIET       "samples N", "lead N", "trail N": what FILE decodes to as the
//                                  player decodes it, and its quiet samples at either end

#include <QApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "gst_floor.h"
#include "host/modules/modules.h"
#include "host/player/player_widget.h"
#include "measurements.h"

namespace {

constexpr int kLatencyTickMs = 1;  // how finely the UI thread looks for the sound
constexpr int kStallTickMs = 5;    // the stall probe's, as for the fills
constexpr int kPauseMs = 150;      // between plays, as a user would never be quicker

// A fresh playbin per address while the previous one still plays; the previous one is torn
// down after the new one sounds, outside the measured time.
class PlaybinSeries {
 public:
  PlaybinSeries(const GstFloor& floor, bool settled_sink)
      : floor_(floor), settled_sink_(settled_sink) {}
  PlaybinSeries(const PlaybinSeries&) = delete;
  PlaybinSeries& operator=(const PlaybinSeries&) = delete;
  ~PlaybinSeries() {
    if (current_ != nullptr) floor_.end_playbin(current_);
  }

  Span Play(const QUrl& address) {
    QElapsedTimer clock;
    clock.start();
    const qint64 start = clock.nsecsElapsed();
    void* next = floor_.start_playbin(address.toEncoded().constData(), settled_sink_);
    const Span span =
        RunUntil(clock, start, kLatencyTickMs, [&] { return floor_.playbin_sounds(next); });
    if (current_ != nullptr) floor_.end_playbin(current_);
    current_ = next;
    return span;
  }

 private:
  const GstFloor& floor_;
  bool settled_sink_;
  void* current_ = nullptr;
};

}  // namespace

const GstFloor* LoadGstFloor() {
  const auto entry =
      reinterpret_cast<const GstFloor* (*)()>(ModuleSymbol(kGstFloorModule, kGstFloorSymbol));
  if (entry == nullptr) std::fprintf(stderr, "qzbench: no %s\n", kGstFloorModule);
  return entry == nullptr ? nullptr : entry();
}

int PlayLatency(const Args& args) {
  if (args.empty()) return 2;
  const int rounds = CountArg(args, 1, 41);
  const GstFloor* floor = LoadGstFloor();
  if (floor == nullptr) return 1;
  floor->init();
  const ClipAddresses server(args[0]);
  PlayerWidget widget;
  widget.show();
  PlaybinSeries settled(*floor, true);
  PlaybinSeries automatic(*floor, false);
  int clip = 0;
  // The first address of each pays for loading; not counted.
  if (!PlayUntilSound(widget, server.Clip(clip++), kLatencyTickMs).done ||
      !settled.Play(server.Clip(clip++)).done || !automatic.Play(server.Clip(clip++)).done) {
    return 1;
  }
  std::vector<double> ours, bare, bare_automatic, stalls;
  for (int round = 0; round < rounds; ++round) {
    Idle(kPauseMs);
    const Span mine = PlayUntilSound(widget, server.Clip(clip++), kLatencyTickMs);
    Idle(kPauseMs);
    const Span theirs = settled.Play(server.Clip(clip++));
    Idle(kPauseMs);
    const Span automatic_theirs = automatic.Play(server.Clip(clip++));
    if (!mine.done || !theirs.done || !automatic_theirs.done) return 1;
    ours.push_back(mine.ms);
    stalls.push_back(mine.max_gap_ms);
    bare.push_back(theirs.ms);
    bare_automatic.push_back(automatic_theirs.ms);
  }
  std::printf("play_latency_ms: %.1f\n", Median(ours));
  std::printf("play_latency_max_stall_ms: %.1f\n", *std::max_element(stalls.begin(), stalls.end()));
  std::printf("play_latency_playbin_ms: %.1f\n", Median(bare));
  std::printf("play_latency_playbin_autoaudiosink_ms: %.1f\n", Median(bare_automatic));
  std::printf("play_latency_ratio_vs_playbin: %.2f\n", Median(ours) / Median(bare));
  return 0;
}

int PlayStall(const Args& args) {
  if (args.empty()) return 2;
  const int rounds = CountArg(args, 1, 7);
  const ClipAddresses server(args[0]);
  PlayerWidget widget;
  widget.show();
  int clip = 0;
  if (!PlayUntilSound(widget, server.Clip(clip++), kStallTickMs).done) return 1;
  std::vector<double> stalls;
  for (int round = 0; round < rounds; ++round) {
    Idle(kPauseMs);
    // As the program does: the error's handler leads to a new address, a moment later.
    const QUrl next = server.Clip(clip++);
    bool failed = false;
    const QMetaObject::Connection replay =
        QObject::connect(&widget, &PlayerWidget::Error, &widget, [&] {
          failed = true;
          QTimer::singleShot(0, &widget, [&] { widget.SetUrl(next); });
        });
    QElapsedTimer clock;
    clock.start();
    const qint64 start = clock.nsecsElapsed();
    widget.SetUrl(server.Missing(round));
    const Span span =
        RunUntil(clock, start, kStallTickMs, [&] { return failed && ReportsSound(widget); });
    QObject::disconnect(replay);
    if (!span.done) return 1;
    stalls.push_back(span.max_gap_ms);
  }
  std::printf("play_after_failure_max_stall_ms: %.1f\n", Median(stalls));
  std::printf("play_after_failure_worst_stall_ms: %.1f\n",
              *std::max_element(stalls.begin(), stalls.end()));
  return 0;
}

int PlayFirst(const Args& args) {
  if (args.size() != 1) return 2;
  const ClipAddresses server(args[0]);
  PlayerWidget widget;
  widget.show();
  QCoreApplication::processEvents();
  const Span span = PlayUntilSound(widget, server.Clip(0), kLatencyTickMs);
  if (!span.done) return 1;
  std::printf("first_play_ms: %.1f\nfirst_play_max_stall_ms: %.1f\n", span.ms, span.max_gap_ms);
  return 0;
}

int PlaybinFirst(const Args& args) {
  if (args.size() != 1) return 2;
  const ClipAddresses server(args[0]);
  const GstFloor* floor = LoadGstFloor();
  if (floor == nullptr) return 1;
  QElapsedTimer clock;
  clock.start();
  const qint64 start = clock.nsecsElapsed();
  floor->init();
  void* playbin = floor->start_playbin(server.Clip(0).toEncoded().constData(), false);
  const Span span =
      RunUntil(clock, start, kLatencyTickMs, [&] { return floor->playbin_sounds(playbin); });
  floor->end_playbin(playbin);
  if (!span.done) return 1;
  std::printf("first_play_playbin_ms: %.1f\n", span.ms);
  return 0;
}

int DecodedEdges(const Args& args) {
  if (args.size() != 2) return 2;
  const GstFloor* floor = LoadGstFloor();
  if (floor == nullptr) return 1;
  std::size_t samples = 0, lead = 0, trail = 0;
  if (!floor->decoded_edges(args[0].c_str(), std::atoi(args[1].c_str()), &samples, &lead, &trail)) {
    std::fprintf(stderr, "qzbench edges: %s did not decode\n", args[0].c_str());
    return 1;
  }
  std::printf("samples %zu\nlead %zu\ntrail %zu\n", samples, lead, trail);
  return 0;
}
