// Where the seek bar stands between two reports of the position, and when its next pixel is due.

#include "host/player/bar_pace.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace {

struct Case {
  const char* name;
  int64_t from_ms;
  int64_t elapsed_ms;
  int64_t duration_ms;
  int pixels;
  int64_t shown_ms;
  std::optional<int64_t> next_in_ms;
};

// The case's name, rather than its bytes, in the test's listing.
void PrintTo(const Case& test, std::ostream* out) {
  *out << test.name;
}

class BarPaceTest : public testing::TestWithParam<Case> {};

TEST_P(BarPaceTest, StandsAndSchedules) {
  const Case& test = GetParam();
  const bar_pace::Step step =
      bar_pace::Next(test.from_ms, test.elapsed_ms, test.duration_ms, test.pixels);
  EXPECT_EQ(step.shown_ms, test.shown_ms);
  EXPECT_EQ(step.next_in_ms, test.next_in_ms);
}

// 40 s over 500 pixels: a pixel every 80 ms.
INSTANTIATE_TEST_SUITE_P(
    Cases, BarPaceTest,
    testing::Values(Case{"AtTheReport", 5000, 0, 40000, 500, 5000, 40},
                    Case{"BetweenPixels", 5000, 100, 40000, 500, 5100, 20},
                    Case{"LastPixelBeforeTheNextReport", 5000, 930, 40000, 500, 5930, std::nullopt},
                    Case{"AReportLateStopsShortOfIt", 5000, 2500, 40000, 500, 5999, std::nullopt},
                    Case{"TheEndOfTheSong", 39950, 300, 40000, 500, 39999, std::nullopt},
                    Case{"AShortSongAtAFrameAtMost", 0, 0, 2000, 500, 0, 16},
                    Case{"ALongSongMovesOnlyWithTheReports", 5000, 10, 3600000, 500, 5010,
                         std::nullopt},
                    Case{"NoBarYet", 5000, 10, 40000, 0, 5010, std::nullopt},
                    Case{"LengthUnknown", 5000, 10, 0, 500, 5000, std::nullopt}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
