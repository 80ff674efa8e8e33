// Time to sound over loopback HTTP, offscreen: our player widget (its media module included)
// against a bare GStreamer playbin doing the same, and the UI thread's longest stall from a dead
// address to the next good one playing. A clip server runs on a thread of its own, so that
// serving never shows up in the UI thread's figures.
//
//   play_bench latency [rounds]    play_latency_ms, play_latency_playbin_ms,
//                                  play_latency_ratio_vs_playbin (medians; 2nd and later addresses)
//   play_bench stall [rounds]      play_after_failure_max_stall_ms (median of the rounds)
//   play_bench first-ratio [runs]  first_play_ms, first_play_playbin_ms,
//                                  first_play_ratio_vs_playbin, first_play_max_stall_ms
//                                  (medians of fresh processes)
//   play_bench first-playbin       one fresh process's first address over a bare playbin
//   play_first first               one fresh process's first address over our widget
//
// play_first is built from this file without GStreamer: linked in, its libraries would already be
// loaded when the widget loads the media module, which then would not pay for them.

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QMetaObject>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "clip_server_thread.h"
#include "host/player/player_widget.h"
#include "play_timing.h"
#include "support/proxy_variables.h"
#include "support/sound_server.h"

#ifdef QZ_PLAY_BENCH_GST
#include <gst/gst.h>
#endif

namespace {

constexpr int kLatencyTickMs = 1;  // how finely the UI thread looks for the sound
constexpr int kStallTickMs = 5;    // the stall timer, as in fill_bench
constexpr int kPauseMs = 150;      // between plays, as a user would never be quicker

int FirstOurs() {
  ClipServerThread server;
  if (!server.Listening()) return 1;
  PlayerWidget widget;
  widget.show();
  QCoreApplication::processEvents();
  const Span span = PlayUntilSound(widget, server.Clip(0), kLatencyTickMs);
  if (!span.done) return 1;
  std::printf("first_play_ms: %.1f\nfirst_play_max_stall_ms: %.1f\n", span.ms, span.max_gap_ms);
  return 0;
}

#ifdef QZ_PLAY_BENCH_GST

// The floor: a playbin made for the address and set playing, nothing else; the address is
// playing once the pipeline is PLAYING and its position past 0 ms, asked on each tick.
class BarePlaybin {
 public:
  // `sink` null: playbin's own choice (autoaudiosink, which probes the outputs each time).
  BarePlaybin(const QUrl& address, GstElementFactory* sink)
      : pipeline_(GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("playbin", nullptr)))) {
    g_object_set(pipeline_, "uri", address.toEncoded().constData(), nullptr);
    if (sink != nullptr) {
      GstElement* element = gst_element_factory_create(sink, nullptr);
      if (g_strcmp0(gst_plugin_feature_get_name(sink), "fakesink") == 0) {
        g_object_set(element, "sync", TRUE, nullptr);
      }
      g_object_set(pipeline_, "audio-sink", element, nullptr);
    }
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
  }
  BarePlaybin(const BarePlaybin&) = delete;
  BarePlaybin& operator=(const BarePlaybin&) = delete;
  ~BarePlaybin() {
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
  }

  bool Sounding() const {
    GstState state = GST_STATE_NULL;
    gst_element_get_state(pipeline_, &state, nullptr, 0);
    gint64 position = 0;
    return state == GST_STATE_PLAYING &&
           gst_element_query_position(pipeline_, GST_FORMAT_TIME, &position) &&
           position >= GST_MSECOND;
  }

 private:
  GstElement* pipeline_;
};

// The sink autoaudiosink settles on, as the media module finds it.
GstElementFactory* SettledAudioSink() {
  GstElement* probe =
      GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("autoaudiosink", nullptr)));
  GstElementFactory* factory = nullptr;
  if (gst_element_set_state(probe, GST_STATE_READY) == GST_STATE_CHANGE_SUCCESS) {
    GstIterator* children = gst_bin_iterate_elements(GST_BIN(probe));
    GValue child = G_VALUE_INIT;
    if (gst_iterator_next(children, &child) == GST_ITERATOR_OK) {
      factory = gst_element_get_factory(GST_ELEMENT(g_value_get_object(&child)));
      g_value_unset(&child);
    }
    gst_iterator_free(children);
  }
  gst_element_set_state(probe, GST_STATE_NULL);
  gst_object_unref(probe);
  if (factory == nullptr) factory = gst_element_factory_find("fakesink");
  std::fprintf(stderr, "audio sink: %s\n", gst_plugin_feature_get_name(factory));
  return factory;
}

// A fresh playbin per address while the previous one still plays; the previous one is torn
// down after the new one sounds, outside the measured time.
class PlaybinSeries {
 public:
  explicit PlaybinSeries(GstElementFactory* sink) : sink_(sink) {}

  Span Play(const QUrl& address) {
    QElapsedTimer clock;
    clock.start();
    const qint64 start = clock.nsecsElapsed();
    auto next = std::make_unique<BarePlaybin>(address, sink_);
    const Span span = RunUntil(clock, start, kLatencyTickMs, [&] { return next->Sounding(); });
    current_ = std::move(next);
    return span;
  }

 private:
  GstElementFactory* sink_;
  std::unique_ptr<BarePlaybin> current_;
};

int Latency(int rounds) {
  gst_init(nullptr, nullptr);
  ClipServerThread server;
  if (!server.Listening()) return 1;
  PlayerWidget widget;
  widget.show();
  PlaybinSeries floor(SettledAudioSink());
  PlaybinSeries automatic(nullptr);
  int clip = 0;
  // The first address of each pays for loading; not counted.
  if (!PlayUntilSound(widget, server.Clip(clip++), kLatencyTickMs).done ||
      !floor.Play(server.Clip(clip++)).done || !automatic.Play(server.Clip(clip++)).done) {
    return 1;
  }
  std::vector<double> ours, bare, bare_automatic, stalls;
  for (int round = 0; round < rounds; ++round) {
    Idle(kPauseMs);
    const Span mine = PlayUntilSound(widget, server.Clip(clip++), kLatencyTickMs);
    Idle(kPauseMs);
    const Span theirs = floor.Play(server.Clip(clip++));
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

int Stall(int rounds) {
  ClipServerThread server;
  if (!server.Listening()) return 1;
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

int FirstPlaybin() {
  ClipServerThread server;
  if (!server.Listening()) return 1;
  QElapsedTimer clock;
  clock.start();
  const qint64 start = clock.nsecsElapsed();
  gst_init(nullptr, nullptr);
  BarePlaybin playbin(server.Clip(0), nullptr);
  const Span span = RunUntil(clock, start, kLatencyTickMs, [&] { return playbin.Sounding(); });
  if (!span.done) return 1;
  std::printf("first_play_playbin_ms: %.1f\n", span.ms);
  return 0;
}

// The figures a child process printed, by name; empty when it failed.
QHash<QByteArray, double> RunForFigures(const QString& program, const QString& mode) {
  QHash<QByteArray, double> figures;
  QProcess child;
  child.start(program, {mode});
  if (!child.waitForFinished(30000) || child.exitCode() != 0) return figures;
  for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
    const qsizetype colon = line.indexOf(": ");
    if (colon > 0) figures.insert(line.left(colon), line.mid(colon + 2).toDouble());
  }
  return figures;
}

int FirstRatio(int runs) {
  const QString folder = QCoreApplication::applicationDirPath();
  const QString ours = folder + QStringLiteral("/play_first");
  const QString bare = QCoreApplication::applicationFilePath();
  std::vector<double> mine, theirs, stalls;
  for (int run = -1; run < runs; ++run) {  // the first pair warms the page cache
    const auto a = RunForFigures(ours, QStringLiteral("first"));
    const auto b = RunForFigures(bare, QStringLiteral("first-playbin"));
    if (!a.contains("first_play_ms") || !b.contains("first_play_playbin_ms")) return 1;
    if (run >= 0) {
      mine.push_back(a["first_play_ms"]);
      stalls.push_back(a["first_play_max_stall_ms"]);
      theirs.push_back(b["first_play_playbin_ms"]);
    }
  }
  std::printf(
      "first_play_ms: %.1f\nfirst_play_playbin_ms: %.1f\nfirst_play_ratio_vs_playbin: %.2f\n",
      Median(mine), Median(theirs), Median(mine) / Median(theirs));
  std::printf("first_play_max_stall_ms: %.1f\n", Median(stalls));
  return 0;
}

#endif  // QZ_PLAY_BENCH_GST

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Loopback only: a proxy of the environment would carry the clips elsewhere.
  UnsetProxyVariables();
  QApplication application(argc, argv);
  const std::string mode = argc > 1 ? argv[1] : "";
  [[maybe_unused]] const int count = argc > 2 ? std::max(1, std::stoi(argv[2])) : 0;
  // The fresh processes of first-ratio play into their parent's server.
  SoundServer sound;
  if (mode != "first" && mode != "first-playbin" && (!sound.Prepare() || !sound.Start())) {
    std::fprintf(stderr, "play_bench: no private sound server (pulseaudio)\n");
    return 1;
  }
  int status = 2;
  if (mode == "first") {
    status = FirstOurs();
#ifdef QZ_PLAY_BENCH_GST
  } else if (mode == "latency") {
    status = Latency(count > 0 ? count : 41);
  } else if (mode == "stall") {
    status = Stall(count > 0 ? count : 7);
  } else if (mode == "first-playbin") {
    status = FirstPlaybin();
  } else if (mode == "first-ratio") {
    status = FirstRatio(count > 0 ? count : 21);
#endif
  } else {
    std::fprintf(stderr,
                 "usage: play_bench latency [rounds] | stall [rounds] | first-ratio [runs] | "
                 "first-playbin; play_first first\n");
  }
  if (status == 1) std::fprintf(stderr, "play_bench %s failed\n", mode.c_str());
  return status;
}
