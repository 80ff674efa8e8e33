// The waits before each try again: doubling from the first, held at the longest, and from the
// first again after a reset.

#include "host/player/retry_schedule.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Schedule {
  unsigned first_ms;
  unsigned longest_ms;
  std::vector<unsigned> waits;  // of the first tries, in turn
};

class RetryScheduleTest : public testing::TestWithParam<Schedule> {};

TEST_P(RetryScheduleTest, DoublesUpToTheLongest) {
  const Schedule& expected = GetParam();
  RetrySchedule schedule(expected.first_ms, expected.longest_ms);
  std::vector<unsigned> waits;
  for (std::size_t i = 0; i < expected.waits.size(); ++i) waits.push_back(schedule.Next());
  EXPECT_EQ(waits, expected.waits);
  // Many tries later still the longest, not a shift gone past the word.
  for (int i = 0; i < 100; ++i) schedule.Next();
  EXPECT_EQ(schedule.Next(), expected.longest_ms);
  schedule.Reset();
  EXPECT_EQ(schedule.Next(), expected.first_ms);
}

INSTANTIATE_TEST_SUITE_P(
    Delays, RetryScheduleTest,
    testing::Values(Schedule{500, 2000, {500, 1000, 2000, 2000}},   // a broken connection
                    Schedule{125, 500, {125, 250, 500, 500, 500}},  // no sound output
                    Schedule{1, 1000, {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1000}}));

}  // namespace
