#pragma once
// How long to wait before trying again after a failure: the first wait, doubled with each try
// after it, never longer than the longest. Back to the first once the thing tried works again.

#include <algorithm>

class RetrySchedule {
 public:
  constexpr RetrySchedule(unsigned first_ms, unsigned longest_ms)
      : first_ms_(first_ms), longest_ms_(longest_ms), next_ms_(std::min(first_ms, longest_ms)) {}

  // The wait before the next try, which is counted.
  unsigned Next() {
    const unsigned wait = next_ms_;
    next_ms_ = next_ms_ > longest_ms_ / 2 ? longest_ms_ : next_ms_ * 2;
    return wait;
  }
  void Reset() { next_ms_ = std::min(first_ms_, longest_ms_); }

 private:
  unsigned first_ms_;
  unsigned longest_ms_;
  unsigned next_ms_;
};
