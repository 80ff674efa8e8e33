#pragma once
// The play benchmarks' report lines, "<CLOCK_MONOTONIC ns> <event> [detail]": the clock Python's
// time.monotonic_ns() reads, so that bench/*.py can place them on its recordings.

#include <QString>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "host/playback_state.h"

inline std::int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

inline void PrintEvent(const char* event, const QString& detail = {}) {
  std::printf("%" PRId64 " %s%s%s\n", MonotonicNs(), event, detail.isEmpty() ? "" : " ",
              detail.toUtf8().constData());
  std::fflush(stdout);
}

// What a "state" line says of the player's PlaybackState.
inline QString StateName(PlaybackState state) {
  switch (state) {
    case PlaybackState::Playing:
      return QStringLiteral("playing");
    case PlaybackState::Paused:
      return QStringLiteral("paused");
    case PlaybackState::Stopped:
      break;
  }
  return QStringLiteral("stopped");
}
