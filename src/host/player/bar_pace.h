#pragma once
// The seek bar between the playback's whole-second reports, and the stream's own guess of where
// the sound is between its readings. Once the playback has read its position moving at the
// sound's pace, the bar goes on at that pace by the UI thread's clock, a pixel at a time, instead
// of the stream's thread waking to read the position for each pixel. It never passes the next
// whole second: the playback reports that one itself, and a song that stalls without telling so
// stands still there.

#include <algorithm>
#include <cstdint>
#include <optional>

namespace bar_pace {

constexpr int64_t kSecondMs = 1000;  // the time text's step, which the playback reports
constexpr int64_t kFrameMs = 16;     // no oftener than a screen's frame

struct Step {
  int64_t shown_ms;                   // where the bar stands now
  std::optional<int64_t> next_in_ms;  // when its next pixel is due; none before the next report
};

// The next whole second after `from_ms`, which the playback reads itself, or the song's end.
constexpr int64_t NextReport(int64_t from_ms, int64_t duration_ms) {
  return std::min(from_ms - from_ms % kSecondMs + kSecondMs, duration_ms);
}

// Where a position read advancing at `from_ms` stands `elapsed_ms` later, short of the next
// reading (a stall nobody told of stands there).
constexpr int64_t Since(int64_t from_ms, int64_t elapsed_ms, int64_t duration_ms) {
  const int64_t now = from_ms + std::max<int64_t>(elapsed_ms, 0);
  return std::max(from_ms, std::min(now, NextReport(from_ms, duration_ms) - 1));
}

// `from_ms` was reported advancing `elapsed_ms` ago; the song is `duration_ms` long and the bar
// `pixels` wide (the pixels its handle moves over).
constexpr Step Next(int64_t from_ms, int64_t elapsed_ms, int64_t duration_ms, int pixels) {
  const int64_t shown = Since(from_ms, elapsed_ms, duration_ms);
  if (pixels <= 0 || duration_ms <= 0) return {shown, std::nullopt};
  const int64_t pixel = std::clamp<int64_t>(duration_ms / pixels, kFrameMs, kSecondMs);
  const int64_t next_pixel = (shown / pixel + 1) * pixel;
  if (next_pixel >= NextReport(from_ms, duration_ms)) return {shown, std::nullopt};
  return {shown, next_pixel - from_ms - std::max<int64_t>(elapsed_ms, 0)};
}

}  // namespace bar_pace
