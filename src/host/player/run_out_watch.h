#pragma once
// When a song whose following address failed has run out. No end of stream may come then: the
// pipeline's position stops at the end of the last sound it was given, and the song has run out
// once it stands still, or stands at the song's end.

#include <cstdint>
#include <optional>

class RunOutWatch {
 public:
  // A standstill this long after the song was heard moving is its end.
  static constexpr int64_t kStandstillUs = 150 * 1000;
  // A song not yet heard in this run stands still while its sound starts, which on a loaded
  // machine or a slow sound server takes longer than a standstill at the end.
  static constexpr int64_t kUnheardStandstillUs = 3000 * 1000;
  static constexpr int64_t kNearEndMs = 25;

  // The sound starts again (playing after a pause): a standstill counts from the next reading.
  void Restart() { last_.reset(); }

  // One reading of the position while the pipeline plays; true once the song has run out.
  bool RanOut(int64_t position_ms, int64_t duration_ms, int64_t now_us) {
    if (duration_ms > 0 && position_ms >= duration_ms - kNearEndMs) return true;
    if (!last_ || last_->position_ms != position_ms) {
      if (last_) heard_ = true;
      last_ = Reading{position_ms, now_us};
      return false;
    }
    return now_us - last_->since_us >= (heard_ ? kStandstillUs : kUnheardStandstillUs);
  }

 private:
  struct Reading {
    int64_t position_ms;
    int64_t since_us;  // when the position came to stand where it is
  };
  std::optional<Reading> last_;
  bool heard_ = false;
};
