// Base64: the standard alphabet with padding, white space skipped, and every
// other deviation refused (where OpenSSL's own decoders are lenient).
#include "platform/data/base64.h"

#include "data_test_support.h"

namespace {

using engine::Base64Error;
using engine::DecodeBase64;
using engine::EncodeBase64;
using vesko::test::Bytes;

TEST(Base64, EncodesRfcVectors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, coded] : cases) {
    SCOPED_TRACE(plain);
    EXPECT_EQ(EncodeBase64(Bytes(plain)), coded);
    EXPECT_EQ(DecodeBase64(coded), Bytes(plain));
  }
  const std::vector<uint8_t> high = {0xFB, 0xFF, 0xBF};
  EXPECT_EQ(EncodeBase64(high), "+/+/");
  // One line however long.
  const std::vector<uint8_t> many(1000, 0x61);
  EXPECT_EQ(EncodeBase64(many).find('\n'), std::string::npos);
  EXPECT_EQ(DecodeBase64(EncodeBase64(many)), many);
}

TEST(Base64, SkipsWhiteSpaceAnywhere) {
  EXPECT_EQ(DecodeBase64("Zm9v\r\nYmFy\n"), Bytes("foobar"));
  EXPECT_EQ(DecodeBase64(" Z m\t9 v Y g = = "), Bytes("foob"));
  EXPECT_EQ(DecodeBase64(" \r\n\t"), Bytes(""));
}

TEST(Base64, RefusesWhatIsNotBase64) {
  const char* bad[] = {
      "QQ=A",       // "=" before data
      "====",       // padding only
      "Q===",       // too much padding
      "QUJD-QUJD",  // a character outside the alphabet
      "QUJDQUJ",    // not a multiple of 4
      "QQ",         // unpadded
      "QQ==QUJD",   // data after the padding
      "QUJD=",      // excess "="
      "QUI=\x01",   // control character
      "Zm9v_w==",   // URL alphabet
      "Zm9v\xC3\xA9",
  };
  for (const char* b : bad) {
    SCOPED_TRACE(b);
    EXPECT_THROW(DecodeBase64(b), Base64Error);
  }
}

}  // namespace
