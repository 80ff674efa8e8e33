/*
 * Pins down the in-place decoding of numeric references on short literal fields: which sequences
 * change, which stay, and how the order of the steps shows in doubly encoded text.
 */
#include "extraction/decode_entities.h"

#include <gtest/gtest.h>

namespace {

Text Decoded(Text field) {
  DecodeEntities(field);
  return field;
}

TEST(DecodeEntities, TurnsBackEachOfTheNineteenSequences) {
  EXPECT_EQ(Decoded("&#58;&#46;&#95;&#32;&#37;&#45;&#126;&#36;&#42;&#40;&#41;&#33;&#96;&#38;&#59;"
                    "&#63;&#61;&#39;"),
            ":._ %-~$*()!`&;?='");
  EXPECT_EQ(Decoded("http&#58;//a&#46;b/c&#95;d&#45;e&#46;mp3"), "http://a.b/c_d-e.mp3");
}

TEST(DecodeEntities, RemovesTheLineBreakPairButNotItsHalves) {
  EXPECT_EQ(Decoded("a&#13;&#10;b"), "ab");
  EXPECT_EQ(Decoded("a&#13;b&#10;c"), "a&#13;b&#10;c");
}

TEST(DecodeEntities, DecodesTheAmpersandAfterTheFirstFourteenSteps) {
  // Doubly encoded: once decoded for steps 1 to 14, twice for steps 16 to 19.
  EXPECT_EQ(Decoded("&#38;#58;"), "&#58;");
  // Step 15 leaves &#59; and step 16 then turns that into a semicolon.
  EXPECT_EQ(Decoded("&#38;#59;"), ";");
  EXPECT_EQ(Decoded("&#38;#39;"), "'");
  // The ampersand that step 15 writes is not searched again, so one layer remains.
  EXPECT_EQ(Decoded("&#38;#38;"), "&#38;");
}

TEST(DecodeEntities, LeavesEverythingElseAsItCame) {
  EXPECT_EQ(Decoded("&amp;&lt;&#60;&#x3A;&#058;"), "&amp;&lt;&#60;&#x3A;&#058;");
  EXPECT_EQ(Decoded("\xc4\xe3\xba\xc3 plain"), "\xc4\xe3\xba\xc3 plain");
  EXPECT_EQ(Decoded(""), "");
}

}  // namespace
