#include "host/text/gbk.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Gbk, ConvertsTheProgramsTextsBothWays) {
  EXPECT_EQ(GbkFromUtf8("提示"), "\xcc\xe1\xca\xbe");
  EXPECT_EQ(Utf8FromGbk("\xcc\xe1\xca\xbe"), "提示");
  EXPECT_EQ(GbkFromUtf8("[提示]:a"), "[\xcc\xe1\xca\xbe]:a");
}

TEST(Gbk, RoundTripsEveryTwoByteCode) {
  // Every lead byte 0x81-0xFE with every trail byte 0x40-0xFE except 0x7F, user-defined areas
  // included: the model keeps exact bytes and must be able to hand typed text back.
  std::string all;
  for (int lead = 0x81; lead <= 0xfe; ++lead) {
    for (int trail = 0x40; trail <= 0xfe; ++trail) {
      if (trail == 0x7f) continue;
      all += static_cast<char>(lead);
      all += static_cast<char>(trail);
    }
  }
  std::string failures;
  const std::string back = GbkFromUtf8(Utf8FromGbk(all));
  for (size_t i = 0; i + 1 < all.size(); i += 2) {
    if (back.compare(i, 2, all, i, 2) != 0) {
      failures += std::to_string(static_cast<unsigned char>(all[i])) + "/" +
                  std::to_string(static_cast<unsigned char>(all[i + 1])) + " ";
      if (failures.size() > 200) break;
    }
  }
  EXPECT_EQ(back.size(), all.size());
  EXPECT_EQ(failures, "");
}

}  // namespace
