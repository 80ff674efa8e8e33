// The extraction's quick paths against a plain reading of the rules: copies of every piece and
// field, positions from byte 1, and the nineteen replacements applied one after the other.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "extraction/decode_entities.h"
#include "extraction/music_list.h"
#include "support/plain_reading.h"

namespace {

std::vector<std::vector<std::string>> FastReading(const std::string& answer) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string_view piece : SongPieces(answer)) {
    const SongFields song = ReadSongPiece(piece);
    rows.push_back(
        {song.singer, song.song_name, song.address, song.note, song.IsComplete() ? "song" : ""});
  }
  return rows;
}

// Field values made of the sequences, their halves and cut-offs, doubly encoded ones, digits and
// other bytes, in any order: where one step's result could form a later step's sequence.
std::string TrickyValue(std::mt19937& random, int most) {
  const auto between = [&](int low, int high) {
    return std::uniform_int_distribution(low, high)(random);
  };
  std::string v;
  for (int n = between(0, most); n > 0; --n) {
    const std::string sequence = kEntitySequences[between(0, 18)][0];
    switch (between(0, 7)) {
      case 0:
        v += sequence;
        break;
      case 1:
        v += "&#38;" + sequence.substr(1);
        break;  // doubly encoded
      case 2:
        v += sequence.substr(
            0, static_cast<size_t>(between(1, static_cast<int>(sequence.size()) - 1)));
        break;
      case 3:
        v +=
            sequence.substr(static_cast<size_t>(between(1, static_cast<int>(sequence.size()) - 1)));
        break;
      case 4:
        v += between(0, 1) ? "&#13;" : "&#10;";
        break;
      case 5:
        v += "\xb8\xe8";
        break;
      case 6:
        v += "0123456789#;&"[between(0, 12)];
        break;
      default:
        v += static_cast<char>(between(0x20, 0x7e));
    }
  }
  return v;
}

// Answers built from the pieces that make the rules' corners: every marker and its fragments,
// every sequence and its halves, doubled ampersands, blanks, the separator and its parts.
class AwkwardAnswers {
 public:
  explicit AwkwardAnswers(unsigned seed) : random_(seed) {}

  std::string Next() {
    std::string answer;
    for (int parts = Between(0, 120); parts > 0; --parts) answer += Part();
    return answer;
  }

 private:
  int Between(int low, int high) { return std::uniform_int_distribution(low, high)(random_); }

  std::string Part() {
    static const std::vector<std::string> kParts = [] {
      std::vector<std::string> parts = {
          "minemusic",  "minemusi", "inemusic",  "mine",   "<",     "&",     "&#",
          "#",          ";",        "&#38;",     "&#38;#", "&#13;", "&#10;", "&#13;&#10;",
          "&#1",        "3;",       "&#3",       "8;",     "&#5",   "9;",    " ",
          " ]]>",       "]]>",      "<![CDATA[", "x",      "1",     "0",     "&#058;",
          "&#x3A;",     "\xc4\xe3", "\xba",      "http",   "//a",   "/",     "&&",
          "&#38;&#59;", "&#59;",    "&#6",       "3;"};
      for (const FieldMarkers* markers :
           {&kSingerMarkers, &kSongNameMarkers, &kAddressMarkers, &kNoteMarkers}) {
        for (const std::string_view marker : {markers->opening, markers->closing}) {
          parts.emplace_back(marker);
          parts.emplace_back(marker.substr(0, marker.size() / 2));
          parts.emplace_back(marker.substr(marker.size() / 2));
          parts.emplace_back(marker.substr(1));
        }
      }
      for (const auto& [sequence, replacement] : kEntitySequences) {
        parts.emplace_back(sequence);
        parts.emplace_back(std::string("&#38;") + (sequence + 1));  // doubly encoded
      }
      return parts;
    }();
    if (Between(0, 3) == 0) return std::string(static_cast<size_t>(Between(1, 40)), 'a');
    return kParts[static_cast<size_t>(Between(0, static_cast<int>(kParts.size()) - 1))];
  }

  std::mt19937 random_;
};

// Realistic songs with fields of random references, in marker orders that vary.
std::string ShapedAnswer(std::mt19937& random, int songs) {
  const auto between = [&](int low, int high) {
    return std::uniform_int_distribution(low, high)(random);
  };
  const auto value = [&] { return TrickyValue(random, 12); };
  std::string answer = "<qqmusic><minemusic><uin>1</uin></minemusic><minemusic>";
  for (int i = 0; i < songs; ++i) {
    std::vector<std::string> fields;
    for (const FieldMarkers* markers :
         {&kSingerMarkers, &kSongNameMarkers, &kAddressMarkers, &kNoteMarkers}) {
      const std::string closing = between(0, 9) == 0 ? "]]>" : std::string(markers->closing);
      std::string field = std::string(markers->opening) + value() + closing;
      if (between(0, 9) == 0) field += field;  // a duplicated field
      // Now and then far into the piece, past the '&' bytes the marker pass records.
      if (between(0, 19) == 0) field.insert(0, static_cast<size_t>(between(900, 1200)), '.');
      if (between(0, 14) == 0) field.clear();  // a missing one
      fields.push_back(field);
    }
    std::shuffle(fields.begin(), fields.end(), random);
    answer += "<minemusic>";
    for (const std::string& field : fields) answer += field;
    answer += "</minemusic>";
  }
  return answer + "<minemusic>end</minemusic></qqmusic>";
}

TEST(FastReading, DecodesLikeTheNineteenStepsInTurn) {
  const std::string cases[] = {
      "&#63&#59;",       "&#6&#13;&#10;3;",      "&#5&#13;&#10;8;",        "&&#13;&#10;#63;",
      "&#38;#38;#59;",   "&#13;&#13;&#10;&#10;", "&#13;&#10;&#13;&#10;3;", "&#058;&#0;&#1234;&#",
      "&#126;&#12&#54;",
  };
  for (const std::string& field : cases) {
    Text decoded = field;
    DecodeEntities(decoded);
    EXPECT_EQ(decoded, PlainDecoding(field)) << field;
  }
  std::mt19937 random(99);
  for (int round = 0; round < 20000; ++round) {
    const std::string field = TrickyValue(random, 1 + round % 60);
    Text decoded = field;
    DecodeEntities(decoded);
    ASSERT_EQ(decoded, PlainDecoding(field)) << field;
  }
}

TEST(FastReading, DecodesAFieldWithItsAmpersandsGivenLikeTheNineteenSteps) {
  std::mt19937 random(17);
  const auto between = [&](int low, int high) {
    return std::uniform_int_distribution(low, high)(random);
  };
  for (int round = 0; round < 20000; ++round) {
    // The field between other bytes, '&' among them, anywhere in up to five stretches of 64.
    const std::string before = TrickyValue(random, between(0, 20));
    const std::string field = TrickyValue(random, 1 + round % 60);
    const std::string text = before + field + TrickyValue(random, between(0, 20));
    std::vector<std::uint64_t> ampersands((text.size() + 63) / 64);
    for (size_t i = 0; i < text.size(); ++i)
      ampersands[i / 64] |= static_cast<std::uint64_t>(text[i] == '&') << (i % 64);
    // Marks that stop short of the field's end make the decoding search the field itself.
    if (between(0, 4) == 0) ampersands.resize(static_cast<size_t>(between(0, 4)));
    ASSERT_EQ(DecodedEntities(text, before.size(), field.size(), ampersands), PlainDecoding(field))
        << field << " in " << text;
  }
  // Longer than the one pass takes.
  std::string long_field;
  while (long_field.size() <= 600) long_field += "a&#58;&#38;#59;&#13;&#10;b";
  EXPECT_EQ(DecodedEntities(long_field, 0, long_field.size(), {}), PlainDecoding(long_field));
}

TEST(FastReading, MatchesThePlainReadingOnHandWrittenAnswers) {
  const std::string song =
      "<xsong_name><![CDATA[a&#13;&#10;b ]]></xsong_name><xsinger_name><![CDATA[&#38;#59;&#5"
      "&#13;&#10;9; ]]></xsinger_name><xsong_url><![CDATA[http&#58;//x&#46;y ]]></xsong_url>";
  const std::string cases[] = {
      "",
      "minemusicminemusicminemusic",
      "aminemusicbminemusic" + song + "minemusic",
      "hminemusichminemusic" + song + "minemusic" + song + song + "minemusict",
      "hminemusichminemusic<xsinger_name><![CDATA[ ]]></xsinger_name>minemusict",
      "hminemusichminemusic" + std::string(kSingerMarkers.closing) + "minemusict",
      "hminemusichminemusic&#6&#13;&#10;3;" + song + "&#13;&#13;&#10;&#10;minemusict",
      "hminemusichminemusic<xdesc><![CDATA[&#13;&#10;&#13;&#10;#58; ]]></xdesc>" + song +
          "minemusict",
  };
  for (const std::string& answer : cases)
    EXPECT_EQ(FastReading(answer), PlainReading(answer)) << answer;
}

TEST(FastReading, MatchesThePlainReadingOnGeneratedAnswers) {
  std::mt19937 random(20240601);
  for (int round = 0; round < 200; ++round) {
    const std::string answer = ShapedAnswer(random, 1 + round % 40);
    ASSERT_EQ(FastReading(answer), PlainReading(answer)) << answer;
  }
  AwkwardAnswers awkward(7);
  for (int round = 0; round < 3000; ++round) {
    const std::string answer = awkward.Next();
    ASSERT_EQ(FastReading(answer), PlainReading(answer)) << answer;
  }
}

}  // namespace
