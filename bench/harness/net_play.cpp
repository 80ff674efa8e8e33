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
//   qzbench net-play skip ROUNDS PREFIX  play_fd_growth_per_100, play_rss_growth_per_100_mb and
//                                        play_thread_growth_per_100: ROUNDS addresses PREFIX0,
//                                        PREFIX1... each played until it sounds and then left
//                                        for the next, as a user skipping; counted after ROUNDS
//                                        more

#include <dirent.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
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

struct Usage {
  int fds = 0;
  int threads = 0;
  double rss_mb = 0;
};

// The entries of a /proc/self folder, "." and ".." and the listing's own descriptor left out.
std::vector<std::string> Entries(const char* path) {
  std::vector<std::string> names;
  if (DIR* folder = opendir(path)) {
    const std::string own = std::to_string(dirfd(folder));
    while (const dirent* entry = readdir(folder)) {
      const std::string name = entry->d_name;
      if (name != "." && name != ".." && name != own) names.push_back(name);
    }
    closedir(folder);
  }
  return names;
}

Usage Measure() {
  Usage usage;
  usage.fds = static_cast<int>(Entries("/proc/self/fd").size());
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Threads:", 0) == 0) usage.threads = std::stoi(line.substr(8));
    if (line.rfind("VmRSS:", 0) == 0) usage.rss_mb = std::stod(line.substr(6)) / 1024.0;
  }
  return usage;
}

// Lets the event loop run until the thread and descriptor counts have not moved for a second
// (teardowns finish on threads of their own), at most `limit_ms`.
Usage Settle(int limit_ms) {
  constexpr int kStepMs = 100;
  constexpr int kStillSteps = 10;
  Usage last = Measure();
  int still = 0;
  for (int waited = 0; waited < limit_ms && still < kStillSteps; waited += kStepMs) {
    Idle(kStepMs);
    const Usage now = Measure();
    still = now.fds == last.fds && now.threads == last.threads ? still + 1 : 0;
    last = now;
  }
  if (still < kStillSteps) {
    std::fprintf(stderr, "skip: counts still moving after %d ms\n", limit_ms);
  }
  return last;
}

// A thread's nice value: a stream lowers its own to the least while it tears down.
int Nice(const std::string& task) {
  std::ifstream stat("/proc/self/task/" + task + "/stat");
  std::string line;
  std::getline(stat, line);
  std::istringstream fields(line.substr(line.rfind(')') + 2));  // from the state, field 3
  std::string field;
  for (int number = 3; number <= 19 && fields >> field; ++number) {
    if (number == 19) return std::stoi(field);
  }
  return 0;
}

// What the process holds, by kind: its threads by name, its descriptors by what they lead to
// (a socket, a pipe, an eventfd, a file's path).
std::map<std::string, int> Holdings() {
  std::map<std::string, int> held;
  for (const std::string& task : Entries("/proc/self/task")) {
    std::ifstream comm("/proc/self/task/" + task + "/comm");
    std::string name;
    std::getline(comm, name);
    const int nice = Nice(task);
    ++held["thread " + name + (nice != 0 ? " (nice " + std::to_string(nice) + ")" : "")];
  }
  for (const std::string& fd : Entries("/proc/self/fd")) {
    std::array<char, 256> target{};
    const ssize_t size =
        readlink(("/proc/self/fd/" + fd).c_str(), target.data(), target.size() - 1);
    std::string kind(target.data(), size > 0 ? static_cast<std::size_t>(size) : 0);
    kind = kind.substr(0, kind.find(':'));  // "socket:[123]" and "pipe:[45]" by kind only
    ++held["fd " + kind];
  }
  return held;
}

void PrintGrowth(const std::map<std::string, int>& before,
                 const std::map<std::string, int>& after) {
  for (const auto& [kind, count] : after) {
    const auto was = before.find(kind);
    const int growth = count - (was == before.end() ? 0 : was->second);
    if (growth != 0) std::fprintf(stderr, "skip: %+d %s\n", growth, kind.c_str());
  }
  for (const auto& [kind, count] : before) {
    if (!after.contains(kind)) std::fprintf(stderr, "skip: %+d %s\n", -count, kind.c_str());
  }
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
  if (!play_round()) return 1;
  const Usage before = Settle(20000);
  const std::map<std::string, int> held_before = Holdings();
  if (!play_round()) return 1;
  const Usage after = Settle(20000);
  PrintGrowth(held_before, Holdings());
  const double per_100 = 100.0 / rounds;
  std::fprintf(stderr, "skip: after %d plays %d fds, %d threads, %.1f MB; after %d: %d, %d, %.1f\n",
               rounds, before.fds, before.threads, before.rss_mb, 2 * rounds, after.fds,
               after.threads, after.rss_mb);
  std::printf("play_fd_growth_per_100: %.0f\n", (after.fds - before.fds) * per_100);
  std::printf("play_thread_growth_per_100: %.0f\n", (after.threads - before.threads) * per_100);
  std::printf("play_rss_growth_per_100_mb: %.1f\n", (after.rss_mb - before.rss_mb) * per_100);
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
