/*
 * Builds a synthetic music-list answer whose length and seed the caller picks. One random
 * generator runs through the records in turn, so a draw added, dropped or moved shifts the values
 * of those after it. Text is put together from raw two-byte characters and ASCII, and chosen ASCII
 * punctuation is then turned into decimal entities.
 */
#include "answer_generator.h"

#include <cstdio>
#include <random>
#include <string_view>

namespace {

class Generator {
 public:
  explicit Generator(std::uint32_t seed) : random_(seed) {}

  int Between(int low, int high) { return std::uniform_int_distribution(low, high)(random_); }
  bool Chance(double p) { return std::uniform_real_distribution(0.0, 1.0)(random_) < p; }

  // Characters of the common block of GB2312, two bytes each.
  std::string Hanzi(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
      text += static_cast<char>(Between(0xB0, 0xD7));
      text += static_cast<char>(Between(0xA1, 0xFE));
    }
    return text;
  }

  std::uint32_t Bits() { return static_cast<std::uint32_t>(random_()); }

 private:
  std::mt19937 random_;
};

std::string Entity(char c) {
  return "&#" + std::to_string(static_cast<unsigned char>(c)) + ";";
}

// Goes byte by byte, which works on the generated text because both bytes of its characters lie
// above 0x7F and cannot match the ASCII in chars.
std::string Encode(std::string_view text, std::string_view chars) {
  std::string encoded;
  for (const char c : text) {
    if (chars.find(c) != std::string_view::npos) {
      encoded += Entity(c);
    } else {
      encoded += c;
    }
  }
  return encoded;
}

std::string SongRecord(Generator& g, int number) {
  std::string title = g.Hanzi(g.Between(2, 8));
  if (g.Chance(0.03)) title += "(Live)";
  if (g.Chance(0.02)) title = "It's " + title;
  // Runs after both additions so that their punctuation is encoded too: the apostrophe of "It's"
  // becomes entity 39.
  title = Encode(title, "'()");

  std::string singer = g.Hanzi(g.Between(2, 4));
  if (g.Chance(0.1)) singer += "\xC0\xD6\xB6\xD3";  // a band

  constexpr std::string_view kFolders[] = {"b", "bgm", "bench", "upload", "qz_bgm2010"};
  char address[160];
  std::snprintf(address, sizeof address,
                "http://stream%d.music.demo.invalid/clips/%s-%05d_%08x.wav", g.Between(1, 9),
                kFolders[g.Between(0, 4)].data(), number, g.Bits());
  const std::string encoded_address = Encode(address, ":._-");

  std::string note;
  if (!g.Chance(0.25)) {
    for (int words = g.Between(1, 6); words > 0; --words)
      note += g.Hanzi(g.Between(4, 14)) + "\xA3\xAC";
    // The mask rounds the midpoint down to an even offset, so the break never splits a two-byte
    // character: a 10-byte note gives 5, then 4.
    if (g.Chance(0.05)) note.insert(note.size() / 2 & ~std::size_t{1}, "&#13;&#10;");
    // Comes after the insertion, whose even offset relies on a note of two-byte characters alone.
    if (g.Chance(0.03)) note += "That&#39;s it&#63;";
  }

  return "<minemusic><xsong_name><![CDATA[" + title + " ]]></xsong_name><xsinger_name><![CDATA[" +
         singer + " ]]></xsinger_name><xsong_url><![CDATA[" + encoded_address +
         " ]]></xsong_url><xdesc><![CDATA[" + note + " ]]></xdesc></minemusic>";
}

}  // namespace

std::string GenerateMusicListAnswer(int song_count, std::uint32_t seed) {
  Generator g(seed);
  std::string answer =
      "<?xml version=\"1.0\" encoding=\"GBK\"?><qqmusic><minemusic><uin>10003</uin></minemusic>"
      "<minemusic><songs>";
  for (int number = 1; number <= song_count; ++number) answer += SongRecord(g, number);
  answer += "</songs><minemusic>end</minemusic></qqmusic>";
  return answer;
}
