// The real player widget, offscreen, playing addresses for bench/net_bench.py, which shapes the
// link, records the sound server's output and compares. Every line on stdout is a report line
// (harness.h: NarratePlayer's, and these):
//
//   seturl URL          just before SetUrl
//   moving              the first position past 0 ms the widget reports for the address
//   ended               the song played to its end (the widget stopped without being asked)
//   sound               the player reports sound (starts)
//   limit               the mode's time ran out
//
//   qzbench net-play for SECONDS URL     plays URL for SECONDS from its SetUrl
//   qzbench net-play to-end LIMIT_S URL  plays URL until it ends or fails, LIMIT_S at most
//   qzbench net-play starts URL...       each URL until the player reports sound, a second more,
//                                        then an empty address (a stop) and a second of silence
//   qzbench net-play skip ROUNDS PREFIX  ROUNDS addresses PREFIX0, PREFIX1... each played until
//                                        it sounds and then left for the next, as a user
//                                        skipping, then `round`; again, and `round`. After each
//                                        `round` it waits for a line on stdin while the driver
//                                        counts what it holds

#include <poll.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "host/player/player_widget.h"
#include "measurements.h"

namespace {

constexpr int kSoundLimitMs = 15000;  // an address that does not sound by then is reported

// Prints what the widget and its media module report, and tells when a song ended: the widget
// stopped while neither a stop nor a new address was asked for.
class Narrator : public QObject {
 public:
  explicit Narrator(PlayerWidget& widget) : widget_(widget) {
    NarratePlayer(widget);
    connect(&widget, &PlayerWidget::StateChanged, this, [this](PlaybackState state) {
      if (state == PlaybackState::Playing) {
        played_ = true;
      } else if (state == PlaybackState::Stopped && played_ && !stopping_) {
        PrintEvent("ended");
        ended_ = true;
      }
    });
    connect(&widget, &PlayerWidget::PositionChanged, this, [this](qint64 milliseconds) {
      if (milliseconds > 0 && !moving_) {
        moving_ = true;
        PrintEvent("moving");
      }
    });
    connect(&widget, &PlayerWidget::Error, this, [this] { failed_ = true; });
  }

  void SetUrl(const QUrl& address) {
    PrintEvent("seturl", address.toString());
    stopping_ = address.isEmpty();
    played_ = false;
    moving_ = false;
    widget_.SetUrl(address);
    stopping_ = false;
  }

  bool Over() const { return ended_ || failed_; }

 private:
  PlayerWidget& widget_;
  bool stopping_ = false;
  bool played_ = false;
  bool moving_ = false;
  bool ended_ = false;
  bool failed_ = false;
};

// Runs the event loop until `narrator` says the song is over or `limit_ms` pass.
bool RunUntilOver(const Narrator& narrator, int limit_ms) {
  QElapsedTimer clock;
  clock.start();
  const Span span = RunUntil(
      clock, clock.nsecsElapsed(), 5, [&] { return narrator.Over(); }, limit_ms);
  if (!span.done) PrintEvent("limit");
  return span.done;
}

int PlayFor(double seconds, const QUrl& address) {
  PlayerWidget widget;
  widget.show();
  Narrator narrator(widget);
  narrator.SetUrl(address);
  Idle(static_cast<int>(seconds * 1000));
  PrintEvent("limit");
  return 0;
}

int PlayToEnd(double limit_seconds, const QUrl& address) {
  PlayerWidget widget;
  widget.show();
  Narrator narrator(widget);
  narrator.SetUrl(address);
  RunUntilOver(narrator, static_cast<int>(limit_seconds * 1000));
  return 0;
}

int Starts(const std::vector<QUrl>& addresses) {
  PlayerWidget widget;
  widget.show();
  Narrator narrator(widget);
  for (const QUrl& address : addresses) {
    QElapsedTimer clock;
    clock.start();
    const qint64 start = clock.nsecsElapsed();
    narrator.SetUrl(address);
    const Span span = RunUntil(
        clock, start, 1, [&] { return ReportsSound(widget); }, kSoundLimitMs);
    PrintEvent(span.done ? "sound" : "limit");
    Idle(1000);
    narrator.SetUrl(QUrl());
    Idle(1000);
  }
  return 0;
}

// Whether a line waits on stdin.
bool LineWaiting() {
  pollfd input{.fd = 0, .events = POLLIN, .revents = 0};
  return poll(&input, 1, 0) > 0;
}

// Prints `round`, then runs the event loop (teardowns finish through it) until the driver, which
// counts what the process holds meanwhile, writes a line.
void RoundDone() {
  PrintEvent("round");
  while (!LineWaiting()) Idle(50);
  std::string line;
  std::getline(std::cin, line);
}

int Skip(int rounds, const QString& prefix) {
  PlayerWidget widget;
  widget.show();
  int next = 0;
  const auto play_round = [&] {
    for (int i = 0; i < rounds; ++i) {
      const Span span = PlayUntilSound(widget, QUrl(prefix + QString::number(next++)), 5);
      if (!span.done) {
        const QObject* playback = widget.findChild<QObject*>(QStringLiteral("mediaPlayback"));
        std::fprintf(stderr,
                     "skip: address %d did not sound in %d ms: asked %s, buffering %d, pipeline "
                     "%s at %lld ms\n",
                     next - 1, kPlayLimitMs, StateName(widget.State()).toUtf8().constData(),
                     widget.BufferingPercent(),
                     playback == nullptr
                         ? "gone"
                         : playback->property("state").toString().toUtf8().constData(),
                     playback == nullptr ? -1LL : playback->property("position").toLongLong());
        return false;
      }
    }
    return true;
  };
  for (int round = 0; round < 2; ++round) {
    if (!play_round()) return 1;
    RoundDone();
  }
  return 0;
}

}  // namespace

int NetPlay(const Args& args) {
  const auto address = [&](std::size_t i) { return QUrl(QString::fromStdString(args[i])); };
  if (args.size() == 3 && args[0] == "for") return PlayFor(std::stod(args[1]), address(2));
  if (args.size() == 3 && args[0] == "to-end") return PlayToEnd(std::stod(args[1]), address(2));
  if (args.size() >= 2 && args[0] == "starts") {
    std::vector<QUrl> addresses;
    for (std::size_t i = 1; i < args.size(); ++i) addresses.push_back(address(i));
    return Starts(addresses);
  }
  if (args.size() == 3 && args[0] == "skip") {
    return Skip(std::max(1, std::stoi(args[1])), QString::fromStdString(args[2]));
  }
  return 2;
}
