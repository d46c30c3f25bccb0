// Text encodings: UTF-8 repair, UTF-16/32 both ways, ASCII, byte-order marks.
#include "platform/data/text.h"

#include "data_test_support.h"

namespace {

using engine::DecodeText;
using engine::DecodeUtf8;
using engine::TextEncoding;
using vesko::test::Bytes;
using vesko::test::Hex;

// U+FFFD, the replacement character, in UTF-8.
constexpr std::string_view kFffd = "\xEF\xBF\xBD";

TEST(Utf8, IllFormedSubpartsBecomeOneReplacementEach) {
  struct Case {
    const char* hex;
    std::string expected;
  };
  // The number of r's states the rule: the longest start of a well-formed sequence becomes one
  // mark, and the byte that broke it is read afresh. E2 82 41 gives one mark and "A". ED allows
  // only 80..9F next, so in ED A0 80 no byte extends another and each gets its own mark.
  const std::string r(kFffd);
  const Case cases[] = {
      {"", ""},
      {"41", "A"},
      {"efbbbf41",
       "\xEF\xBB\xBF"
       "A"},  // the mark stays, as U+FEFF
      {"c328", r + "("},
      {"eda080", r + r + r},  // an encoded surrogate is three bad bytes
      {"f09f98", r},          // a 4-byte sequence cut short: one subpart
      {"f09f9880", "\xF0\x9F\x98\x80"},
      {"c0af", r + r},              // overlong
      {"f4908080", r + r + r + r},  // beyond U+10FFFF
      {"e282", r},
      {"e28241", r + "A"},
      {"80", r},
      {"ff41fe", r + "A" + r},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    EXPECT_EQ(DecodeUtf8(Hex(c.hex)), c.expected);
  }
}

TEST(TextEncoding, EncodesAndDecodesEveryKind) {
  const std::string text = "A\xC3\xA9\xF0\x9F\x98\x80";  // A, e-acute, U+1F600
  struct Case {
    const std::shared_ptr<TextEncoding>& enc;
    const char* name;
    const char* preamble;
    const char* bytes;
  };
  // U+1F600 in UTF-16: less 0x10000 it is 0xF600, whose upper bits 0x3D give D83D and lower ten
  // bits 0x200 give DE00, stored as 3d d8 00 de in little-endian order.
  const Case cases[] = {
      {TextEncoding::UTF8(), "utf-8", "efbbbf", "41c3a9f09f9880"},
      {TextEncoding::UTF8NoMark(), "utf-8", "", "41c3a9f09f9880"},
      {TextEncoding::Unicode(), "utf-16", "fffe", "4100e9003dd800de"},
      {TextEncoding::BigEndianUnicode(), "utf-16BE", "feff", "004100e9d83dde00"},
      {TextEncoding::UTF32(), "utf-32", "fffe0000", "41000000e900000000f60100"},
      {TextEncoding::ASCII(), "us-ascii", "", "413f3f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.enc->name(), c.name);
    EXPECT_EQ(c.enc->preamble(), Hex(c.preamble));
    // Encode never writes the mark itself; both UTF-8 kinds give the same bytes and differ only in
    // preamble().
    EXPECT_EQ(c.enc->Encode(text), Hex(c.bytes));
    // ASCII cannot round-trip, as two characters have already become "?". This compares pointers,
    // so it relies on ASCII() returning the same object each time.
    if (c.enc != TextEncoding::ASCII()) {
      EXPECT_EQ(c.enc->Decode(Hex(c.bytes)), text);
    }
  }
  EXPECT_EQ(TextEncoding::ASCII()->Decode(Hex("41ff")), "A?");
  EXPECT_EQ(TextEncoding::UTF8().get(), TextEncoding::UTF8().get());
}

TEST(TextEncoding, BrokenUnitsDecodeAsReplacement) {
  const std::string r(kFffd);
  // Only the lone surrogate is replaced; the unit 0041 after it is still decoded.
  EXPECT_EQ(TextEncoding::Unicode()->Decode(Hex("3dd84100")), r + "A");  // high surrogate alone
  EXPECT_EQ(TextEncoding::Unicode()->Decode(Hex("00de")), r);            // low surrogate alone
  EXPECT_EQ(TextEncoding::Unicode()->Decode(Hex("410042")), "A" + r);    // odd byte count
  // The first unit is 0x110000, one past the last code point; the two bytes left at the end make
  // one more replacement.
  EXPECT_EQ(TextEncoding::UTF32()->Decode(Hex("00001100"
                                              "41000000"
                                              "4100")),
            r + "A" + r);
  // Ill-formed UTF-8 in is taken as repaired before encoding.
  EXPECT_EQ(TextEncoding::Unicode()->Encode("\xC3("), Hex("fdff2800"));
}

TEST(DecodeText, MarkPicksTheEncodingAndIsDropped) {
  struct Case {
    const char* hex;
    std::string expected;
  };
  // The UTF-32 mark ff fe 00 00 begins with the UTF-16 mark ff fe, so the longer one has to be
  // tried first. Otherwise the second case would read as UTF-16 text starting with U+0000.
  const Case cases[] = {
      {"efbbbf41", "A"},
      {"fffe0000410000004200", "A" + std::string(kFffd)},
      {"fffe41004200", "AB"},
      {"feff00410042", "AB"},
      {"0000feff00000041", "A"},
      {"4142", "AB"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    // ASCII as the fallback shows that a mark overrides it.
    EXPECT_EQ(DecodeText(Hex(c.hex), *TextEncoding::ASCII()), c.expected);
  }
  // Without a mark the fallback decides.
  EXPECT_EQ(DecodeText(Hex("c3a9"), *TextEncoding::ASCII()), "??");
  EXPECT_EQ(DecodeText(Hex("c3a9"), *TextEncoding::UTF8NoMark()), "\xC3\xA9");
}

TEST(ToAscii, EachCodePointAboveAsciiIsOneQuestionMark) {
  EXPECT_EQ(engine::ToAscii(""), "");
  // Two-byte and four-byte characters each give one "?", whereas decoding bytes as ASCII gives one
  // per byte, as with c3a9 above.
  EXPECT_EQ(engine::ToAscii("a\xC3\xA9\xF0\x9F\x98\x80z"), "a??z");
  EXPECT_EQ(engine::ToAscii("\xC3("), "?(");
}

}  // namespace
