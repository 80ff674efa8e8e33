// When the song before a failed following address has run out, from the readings of its position.

#include "host/player/run_out_watch.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int64_t kMs = 1000;  // microseconds

struct Reading {
  int64_t position_ms;
  int64_t at_ms;
  bool restart_before = false;  // the sound started again (after a pause) before this reading
};

struct Case {
  const char* name;
  int64_t duration_ms;
  std::vector<Reading> readings;
  int ran_out_at;  // the index of the first reading judged run out; -1: none
};

class RunOutWatchTest : public testing::TestWithParam<Case> {};

TEST_P(RunOutWatchTest, JudgesEachReading) {
  const Case& test = GetParam();
  RunOutWatch watch;
  int ran_out_at = -1;
  for (int i = 0; i < static_cast<int>(test.readings.size()) && ran_out_at < 0; ++i) {
    const Reading& reading = test.readings[i];
    if (reading.restart_before) watch.Restart();
    if (watch.RanOut(reading.position_ms, test.duration_ms, reading.at_ms * kMs)) ran_out_at = i;
  }
  EXPECT_EQ(ran_out_at, test.ran_out_at);
}

INSTANTIATE_TEST_SUITE_P(
    Readings, RunOutWatchTest,
    testing::Values(
        // The sound stops short of the end the duration names (a last partial frame).
        Case{"StandsAfterMoving",
             1000,
             {{800, 0}, {900, 100}, {940, 140}, {940, 200}, {940, 290}},
             4},
        Case{"StillMovingInTime", 1000, {{800, 0}, {900, 100}, {900, 240}}, -1},
        Case{"ReachesTheEnd", 1000, {{800, 0}, {976, 176}}, 1},
        Case{"NoDurationStands", -1, {{800, 0}, {900, 100}, {900, 250}}, 2},
        // A slow start is no end: the sound has not been heard yet.
        Case{"StandsAtTheStartUntilHeard", 1000, {{0, 0}, {0, 200}, {0, 1000}, {40, 1040}}, -1},
        Case{"NeverHeardAtAll", 1000, {{0, 0}, {0, 2900}, {0, 3000}}, 2},
        // A pause between two readings is no standstill.
        Case{"PausedAndPlayedAgain",
             1000,
             {{500, 0}, {600, 100}, {600, 5000, true}, {600, 5100}, {700, 5200}},
             -1},
        Case{"StandsAfterPlayingAgain",
             1000,
             {{500, 0}, {600, 100}, {950, 5000, true}, {950, 5100}, {950, 5150}},
             4}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
