#include "host/text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace std::string_view_literals;

namespace {

TEST(TextFind, CountsFromOneAndGivesMinusOneWhenAbsent) {
  struct Case {
    std::string_view text, sought;
    int start, expected;
  };
  const Case cases[] = {
      {"abcabc", "bc", 1, 2},  {"abcabc", "bc", 3, 5}, {"abcabc", "bc", 6, -1},
      {"abcabc", "x", 1, -1},  {"abc", "abcd", 1, -1}, {"", "a", 1, -1},
      {"abcabc", "bc", -1, 2}, {"abcabc", "bc", 0, 2}, {"abc", "c", 4, -1},
      {"abc", "c", 99, -1},    {"aBc", "b", 1, -1},    {"a\0b"sv, "b", 1, 3},
      {"x;y;", ";", 3, 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::Find(c.text, c.sought, c.start), c.expected)
        << "'" << c.text << "' '" << c.sought << "' from " << c.start;
  }
}

TEST(TextMiddle, NeverReadsOutsideTheText) {
  struct Case {
    std::string_view text;
    int start, length;
    std::string_view expected;
  };
  const Case cases[] = {
      {"abcdef", 2, 3, "bcd"}, {"abcdef", 1, 0, ""},  {"abcdef", 4, 99, "def"},
      {"abcdef", 6, 1, "f"},   {"abcdef", 7, 1, ""},  {"abcdef", 0, 2, ""},
      {"abcdef", -5, 9, ""},   {"abcdef", 2, -1, ""}, {"", 1, 1, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::Middle(c.text, c.start, c.length), c.expected)
        << "'" << c.text << "' " << c.start << "," << c.length;
  }
}

TEST(TextReplace, ReplacesEveryOccurrenceLeftToRightWithoutRescanning) {
  EXPECT_EQ(text::Replace("a&#38;b&#38;", "&#38;", "&"), "a&b&");
  EXPECT_EQ(text::Replace("aaaa", "aa", "a"), "aa");
  EXPECT_EQ(text::Replace("abc", "x", "y"), "abc");
  EXPECT_EQ(text::Replace("abc", "B", "y"), "abc");
  EXPECT_EQ(text::Replace("", "a", "b"), "");
}

TEST(TextSplit, KeepsEmptyPiecesSoTheCountFollowsTheSeparators) {
  using Pieces = std::vector<std::string_view>;
  EXPECT_EQ(text::Split("", "mm"), Pieces{""});
  EXPECT_EQ(text::Split("a", "mm"), Pieces{"a"});
  EXPECT_EQ(text::Split("mmamm", "mm"), (Pieces{"", "a", ""}));
  EXPECT_EQ(text::Split("ammmmb", "mm"), (Pieces{"a", "", "b"}));
  EXPECT_EQ(text::Split("aMMb", "mm"), Pieces{"aMMb"});
}

TEST(TextConcatenateAndNumbers, JoinBytesAndWritePlainDigits) {
  EXPECT_EQ(text::Concatenate({"a", "", "b\0c"sv}), "ab\0c"sv);
  EXPECT_EQ(text::Concatenate({}), "");
  EXPECT_EQ(text::FromNumber(1), "1");
  EXPECT_EQ(text::FromNumber(10000), "10000");
  EXPECT_EQ(text::FromNumber(0), "0");
}

// Texts of a few letters around every stretch boundary, so that occurrences and bytes fall on,
// across and just past each 64-byte edge and the copied last stretch.
std::string RandomText(std::mt19937& random) {
  const int length = std::uniform_int_distribution(0, 200)(random);
  std::string t;
  for (int i = 0; i < length; ++i) t += "aab&<"[std::uniform_int_distribution(0, 4)(random)];
  return t;
}

TEST(TextForEachOccurrence, FindsWhatRepeatedFindCallsFind) {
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
      text::ForEachOccurrence(t, sought, [&](size_t at) { found.push_back(static_cast<int>(at)); });
      ASSERT_EQ(found, expected) << t << " / " << sought;
    }
  }
}

TEST(TextForEachByteMasking, VisitsUntilToldToStopAndMarksEveryStretchReached) {
  std::mt19937 random(6);
  for (int round = 0; round < 4000; ++round) {
    const std::string t = RandomText(random);
    const int stop_after = std::uniform_int_distribution(1, 40)(random);
    std::array<std::uint64_t, 2> marks;
    marks.fill(0xdeadbeef);
    std::vector<size_t> visited;
    const size_t marked = text::ForEachByteMasking(t, '<', '&', marks, [&](size_t at) {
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
