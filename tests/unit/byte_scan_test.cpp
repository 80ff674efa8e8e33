// The 64-byte scans against the plain searches they stand for.

#include "extraction/byte_scan.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "host/text/text.h"

using namespace std::string_view_literals;

namespace {

// Texts of a few letters around every stretch boundary, so that occurrences and bytes fall on,
// across and just past each 64-byte edge and the copied last stretch.
std::string RandomText(std::mt19937& random) {
  const int length = std::uniform_int_distribution(0, 200)(random);
  std::string t;
  for (int i = 0; i < length; ++i) t += "aab&<"[std::uniform_int_distribution(0, 4)(random)];
  return t;
}

TEST(ByteScanForEachOccurrence, FindsWhatRepeatedFindCallsFind) {
  std::mt19937 random(5);
  for (int round = 0; round < 4000; ++round) {
    const std::string t = RandomText(random);
    for (const std::string_view sought : {"a"sv, "aa"sv, "aba"sv, "ab&a"sv, "<"sv, "aab&<a"sv}) {
      std::vector<int> expected;
      for (int hit = text::Find(t, sought); hit != -1;
           hit = text::Find(t, sought, hit + text::Length(sought))) {
        expected.push_back(hit - 1);
      }
      std::vector<int> found;
      byte_scan::ForEachOccurrence(t, sought,
                                   [&](size_t at) { found.push_back(static_cast<int>(at)); });
      ASSERT_EQ(found, expected) << t << " / " << sought;
    }
  }
}

TEST(ByteScanForEachByteMasking, VisitsUntilToldToStopAndMarksEveryStretchReached) {
  std::mt19937 random(6);
  for (int round = 0; round < 4000; ++round) {
    const std::string t = RandomText(random);
    const int stop_after = std::uniform_int_distribution(1, 40)(random);
    std::array<std::uint64_t, 2> marks;
    marks.fill(0xdeadbeef);
    std::vector<size_t> visited;
    const size_t marked = byte_scan::ForEachByteMasking(t, '<', '&', marks, [&](size_t at) {
      visited.push_back(at);
      return static_cast<int>(visited.size()) < stop_after;
    });
    std::vector<size_t> expected;
    for (size_t i = 0; i < t.size() && static_cast<int>(expected.size()) < stop_after; ++i) {
      if (t[i] == '<') expected.push_back(i);
    }
    ASSERT_EQ(visited, expected) << t;
    // Every stretch up to the one holding the last visit (or the whole text) is marked.
    const size_t reached = static_cast<int>(visited.size()) == stop_after ? visited.back() / 64 + 1
                                                                          : (t.size() + 63) / 64;
    ASSERT_EQ(marked, std::min<size_t>(reached, marks.size())) << t;
    for (size_t stretch = 0; stretch < marked; ++stretch) {
      std::uint64_t mask = 0;
      for (size_t k = 0; k < 64 && 64 * stretch + k < t.size(); ++k)
        mask |= static_cast<std::uint64_t>(t[64 * stretch + k] == '&') << k;
      ASSERT_EQ(marks[stretch], mask) << t << " stretch " << stretch;
    }
  }
}

}  // namespace
