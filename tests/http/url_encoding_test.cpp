#include "host/text/url_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using namespace std::string_view_literals;

TEST(EncodeAddress, EncodesOnlyWhatCannotStandRawInARequestLine) {
  struct Case {
    std::string_view address;
    std::string_view encoded;
  };
  const Case cases[] = {
      {"", ""},
      {"http://u.qzone.example/fcg?uin=123&g_tk=5381",
       "http://u.qzone.example/fcg?uin=123&g_tk=5381"},
      // Left alone, even where a stricter encoder would escape them.
      {"%41%zz%;'=&?/:@[]!$()*+,-._~", "%41%zz%;'=&?/:@[]!$()*+,-._~"},
      {"a b", "a%20b"},
      {"\x00\x01\t\n\r\x1F"sv, "%00%01%09%0A%0D%1F"},
      {"\x20\x21\x7E\x7F", "%20!~%7F"},
      {"\"#<>\\^`{|}", "%22%23%3C%3E%5C%5E%60%7B%7C%7D"},
      // GBK for 你好, then the ends of the high half.
      {"\xC4\xE3\xBA\xC3\x80\xFF", "%C4%E3%BA%C3%80%FF"},
      {"/s?w=\xC4\xE3 x&y=1#top", "/s?w=%C4%E3%20x&y=1%23top"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.address));
    EXPECT_EQ(EncodeAddress(c.address), c.encoded);
  }
}

}  // namespace
