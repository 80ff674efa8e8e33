#include "extraction/music_list.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MusicListRequest, PutsTheBoxTextInUnchanged) {
  const std::string prefix = "http://qzone-music.qq.com/fcg-bin/fcgi_agent_zhenghe.fcg?UIN=";
  const std::string suffix = "&TYPE=16&PAGE_START=1&PAGE_END=10000&SELECT_FLAG=1";
  for (const std::string box : {"10001", "", " ", " 1 2 ", "a&b=c", "\xc4\xe3\xba\xc3", "%41"}) {
    EXPECT_EQ(MusicListRequest(box), prefix + box + suffix);
  }
}

TEST(CutField, FollowsThePositionArithmeticOfBothMarkers) {
  const FieldMarkers& singer = kSingerMarkers;  // opening marker of 23 bytes
  const std::string open = std::string(singer.opening);
  const std::string close = std::string(singer.closing);
  struct Case {
    std::string piece;
    std::string expected;
  };
  const Case cases[] = {
      {"x" + open + "Abc" + close + "y", "Abc"},
      {open + close, ""},                              // the CDATA holds just the one blank
      {open + "Abc " + close, "Abc "},                 // two blanks: one stays
      {open + "  Abc" + close, "  Abc"},               // leading blanks stay
      {open + "Abc]]></xsinger_name>", ""},            // no blank before ]]>: closing absent
      {close + open + "Abc", ""},                      // closing before the value
      {open + "A" + close + open + "B" + close, "A"},  // first of each
      // Closing without opening: from byte 22 up to the byte before the closing marker.
      {std::string(22, '-') + "XYZ" + close, "-XYZ"},
      {std::string(20, '-') + close, ""},
      // An opening marker in other letter case is missing: the shifted cut applies.
      {"<XSINGER_NAME><![CDATA[Abc" + close, "A[Abc"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CutField(c.piece, singer), c.expected) << c.piece;
}

TEST(CutField, ShiftsByEachMarkersOwnLengthWhenTheOpeningIsMissing) {
  // Start L - 1: 22 for the singer, 20 for the name, 19 for the address, 15 for the note.
  const std::string filler(30, '.');
  const std::string value = filler + "V";
  EXPECT_EQ(CutField(value + std::string(kSingerMarkers.closing), kSingerMarkers).size(), 10u);
  EXPECT_EQ(CutField(value + std::string(kSongNameMarkers.closing), kSongNameMarkers).size(), 12u);
  EXPECT_EQ(CutField(value + std::string(kAddressMarkers.closing), kAddressMarkers).size(), 13u);
  EXPECT_EQ(CutField(value + std::string(kNoteMarkers.closing), kNoteMarkers).size(), 17u);
}

TEST(ReadSongPiece, CutsTheFourFieldsInAnyOrderAndDecodesThem) {
  const std::string piece =
      "<xdesc><![CDATA[it&#39;s ]]></xdesc>"
      "<xsong_url><![CDATA[http&#58;//a&#46;b/c.mp3 ]]></xsong_url>"
      "<xsinger_name><![CDATA[\xc1\xd6 ]]></xsinger_name>"
      "<xsong_name><![CDATA[\xb8\xe8&#63; ]]></xsong_name>";
  const SongFields song = ReadSongPiece(piece);
  EXPECT_EQ(song.singer, "\xc1\xd6");
  EXPECT_EQ(song.song_name, "\xb8\xe8?");
  EXPECT_EQ(song.address, "http://a.b/c.mp3");
  EXPECT_EQ(song.note, "it's");
  EXPECT_TRUE(song.IsComplete());

  SongFields without_note = song;
  without_note.note.clear();
  EXPECT_TRUE(without_note.IsComplete());
  for (Text SongFields::*field :
       {&SongFields::singer, &SongFields::song_name, &SongFields::address}) {
    SongFields missing = song;
    missing.*field = "";
    EXPECT_FALSE(missing.IsComplete());
  }
}

TEST(SongPieces, ExaminesOnlyTheThirdToTheOneBeforeTheLast) {
  using Pieces = std::vector<std::string_view>;
  EXPECT_EQ(SongPieces(""), Pieces{});
  EXPECT_EQ(SongPieces("aminemusicbminemusicc"), Pieces{});  // three pieces
  EXPECT_EQ(SongPieces("aminemusicbminemusiccminemusicd"), Pieces{"c"});
  EXPECT_EQ(SongPieces("minemusicminemusiccminemusicdminemusic"), (Pieces{"c", "d"}));
  EXPECT_EQ(SongPieces("aMINEMUSICbminemusiccminemusicd"), Pieces{});
}

}  // namespace
