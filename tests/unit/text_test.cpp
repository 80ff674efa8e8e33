/*
 * Pins the conventions of the text helpers on byte strings, each through a table or a few direct
 * comparisons. Positions count from one, matching is case-sensitive, and out-of-range arguments
 * give an empty text or -1.
 */
#include "host/text/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_view_literals;

namespace {

TEST(TextFind, CountsFromOneAndGivesMinusOneWhenAbsent) {
  struct Case {
    std::string_view text, sought;
    int start, expected;
  };
  // A start below 1 searches from the first byte, and one past the end finds nothing. The result
  // counts from the start of the whole text: "bc" sought in "abcabc" from 3 is found at 5.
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
  // A length past the end is cut, so 99 bytes from 4 give "def". A start below 1 is not moved up
  // to 1: it gives an empty text whatever the length.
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
  // The two pairs become "aa", which matches again but is left alone.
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
  // Four m's are two separators side by side, with an empty piece between them.
  EXPECT_EQ(text::Split("ammmmb", "mm"), (Pieces{"a", "", "b"}));
  EXPECT_EQ(text::Split("aMMb", "mm"), Pieces{"aMMb"});
}

TEST(TextConcatenateAndNumbers, JoinBytesAndWritePlainDigits) {
  // The sv suffix keeps the length, so the zero byte inside the literal is not taken for its end.
  EXPECT_EQ(text::Concatenate({"a", "", "b\0c"sv}), "ab\0c"sv);
  EXPECT_EQ(text::Concatenate({}), "");
  EXPECT_EQ(text::FromNumber(1), "1");
  EXPECT_EQ(text::FromNumber(10000), "10000");
  EXPECT_EQ(text::FromNumber(0), "0");
}

}  // namespace
