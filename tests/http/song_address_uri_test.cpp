/*
 * Checks the two conversions between a song's GBK address and its URI: SongAddressUri escapes
 * characters as UTF-8, and GbkFormOfUri turns those escapes into GBK ones. Tables pin down each
 * direction alone. The last two tests chain both through Fallback and expect what EncodeAddress
 * makes of the GBK bytes directly. kAddresses serves the first test and the chained one, so a row
 * added there must hold for both.
 */
#include "host/text/song_address_uri.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "host/text/gbk.h"
#include "host/text/url_encoding.h"

namespace {

struct AddressCase {
  const char* name;
  Text address;  // GBK
  std::string_view uri;
};

// Addresses as the list holds them, and as a browser asks for them.
const AddressCase kAddresses[] = {
    {"empty", "", ""},
    {"ASCII as EncodeAddress writes it", "http://u.example/fcg?uin=1&g_tk=5381#x{y}",
     "http://u.example/fcg?uin=1&g_tk=5381%23x%7By%7D"},
    {"a Chinese path", GbkFromUtf8("http://m.example/中文歌曲.mp3"),
     "http://m.example/%E4%B8%AD%E6%96%87%E6%AD%8C%E6%9B%B2.mp3"},
    {"a blank", GbkFromUtf8("http://m/月 光.mp3"), "http://m/%E6%9C%88%20%E5%85%89.mp3"},
    {"a query with '&' and '%'", GbkFromUtf8("http://m/get?n=月光&p=100%&q=%41"),
     "http://m/get?n=%E6%9C%88%E5%85%89&p=100%&q=%41"},
    {"a second byte in ASCII", GbkFromUtf8("http://m/腁.mp3"), "http://m/%E8%85%81.mp3"},
    {"a lone lead byte at the end", "http://m/\xC4\xE3\xC4", "http://m/%E4%BD%A0%C4"},
    {"a lead byte before a blank", "http://m/\xC4 \xC4\x7F\xC4\xE3",
     "http://m/%C4%20%C4%7F%E4%BD%A0"},
    {"a lead byte before a control", "\xC4\x01", "%C4%01"},
    // The codec reads these single bytes as the euro sign and a private-use character.
    {"single bytes the codec reads", "\x80\xFF", "%E2%82%AC%EF%A3%B5"},
    {"a single byte the codec reads before a stray one", "\x80\xC4", "%E2%82%AC%C4"},
};

// Bytes that form no character are escaped as they stand: in C4 E3 C4 the first two are 你 and give
// %E4%BD%A0, while the last has no partner and stays %C4.
TEST(SongAddressUri, WritesCharactersBeyondAsciiAsTheirUtf8) {
  for (const AddressCase& c : kAddresses) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SongAddressUri(c.address), c.uri);
  }
}

TEST(GbkFormOfUri, WritesTheUtf8CharactersAsTheirGbkBytes) {
  struct Case {
    const char* name;
    std::string_view uri;
    // Empty when no character was there to convert, and also when GBK lacks one of them: the whole
    // URI is then given up, even if 你 before it could be converted.
    std::optional<std::string_view> gbk_form;
  };
  const Case cases[] = {
      {"a Chinese path", "http://m/%E4%B8%AD%E6%96%87.mp3", "http://m/%D6%D0%CE%C4.mp3"},
      {"lower-case digits", "http://m/%e4%b8%ad", "http://m/%D6%D0"},
      {"ASCII escapes and stray '%' as they are", "/a%20b%zz%%E4%BD%A0%4", "/a%20b%zz%%C4%E3%4"},
      {"a second byte in ASCII", "/%E8%85%81%E8%85%81", "/%C4A%C4A"},
      {"bytes of no UTF-8 character as written", "/%c4%E4%BD%A0%E4%BD%41%E4%BD",
       "/%c4%C4%E3%E4%BD%41%E4%BD"},
      {"overlong forms, a surrogate and what lies past U+10FFFF are no characters",
       "/%C0%AF%E0%80%AF%F0%80%80%AF%ED%A0%80%F4%90%80%80%E4%BD%A0",
       "/%C0%AF%E0%80%AF%F0%80%80%AF%ED%A0%80%F4%90%80%80%C4%E3"},
      {"no escape", "http://m/a.mp3", std::nullopt},
      {"only ASCII escapes", "http://m/a%20b.mp3?x=%41", std::nullopt},
      {"only bytes of no UTF-8 character", "http://m/%C4%E3%FF", std::nullopt},
      {"a character GBK lacks", "/%E4%BD%A0%F0%9F%98%80", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GbkFormOfUri(c.uri), c.gbk_form);
  }
}

// What the host falls back to for an address: the GBK form, or the URI itself when it has none.
std::string Fallback(const Text& address) {
  const std::string uri = SongAddressUri(address);
  // Without a GBK form the URI holds just ASCII and stray bytes, which EncodeAddress writes the
  // same way, so the comparisons below hold for it too.
  return GbkFormOfUri(uri).value_or(uri);
}

TEST(GbkFormOfUri, OfASongAddressUriIsTheAddressAsEncodeAddressWritesIt) {
  for (const AddressCase& c : kAddresses) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Fallback(c.address), EncodeAddress(c.address));
  }
}

TEST(GbkFormOfUri, OfASongAddressUriGivesBackEveryGbkCodesBytes) {
  Text all = "http://m/";
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      // 7F is no second byte in GBK. That leaves 126 lead bytes times 190 second bytes, 23,940
      // codes in one address, and a single one that fails to come back fails the comparison.
      if (trail == 0x7F) continue;
      all += static_cast<char>(lead);
      all += static_cast<char>(trail);
    }
  }
  EXPECT_EQ(Fallback(all), EncodeAddress(all));
  // Counted in an int, because an 8-bit counter could never exceed 0xFF and the loop would not
  // end.
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    const Text alone(1, static_cast<char>(byte));
    EXPECT_EQ(Fallback(alone), EncodeAddress(alone)) << byte;
  }
}

}  // namespace
