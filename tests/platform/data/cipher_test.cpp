// MD5, PBKDF2 and the Rijndael-256 pass-phrase cipher against known answers
// computed outside this code (openssl kdf, Python's hashlib, a published
// Rijndael-256 vector).
#include "platform/data/cipher.h"

#include <numeric>

#include "data_test_support.h"

namespace {

using engine::CipherError;
using engine::kPassPhraseBlockBytes;
using vesko::test::Bytes;
using vesko::test::Hex;

std::vector<uint8_t> Counting(std::size_t n, uint8_t first = 0) {
  std::vector<uint8_t> out(n);
  std::iota(out.begin(), out.end(), first);
  return out;
}

// PBKDF2-HMAC-SHA1("secret", 00..1f, 1000, 32), from `openssl kdf` and hashlib.
constexpr const char* kSecretKey = "05177a58694c49ee6ea9540ef7be0ea1edcbc0f8b84256739e23ac8df9b2c474";

TEST(Md5Hex, GivesUppercaseDigitsOfKnownDigests) {
  EXPECT_EQ(engine::Md5Hex(std::string_view("")), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(engine::Md5Hex(std::string_view("abc")), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(engine::Md5Hex(std::string_view("?")), "D1457B72C3FB323A2671125AEF3EAB5D");
}

TEST(SecureRandomBytes, GivesFreshBytesOfTheAskedCount) {
  EXPECT_TRUE(engine::SecureRandomBytes(0).empty());
  const auto a = engine::SecureRandomBytes(32);
  const auto b = engine::SecureRandomBytes(32);
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, b);
}

TEST(DerivePassPhraseKey, MatchesIndependentToolsAndRefusesShortSalts) {
  EXPECT_EQ(engine::DerivePassPhraseKey("secret", Counting(32)), Hex(kSecretKey));
  // The 8-byte minimum salt of the derivation's definition; OpenSSL would take less.
  EXPECT_NO_THROW(engine::DerivePassPhraseKey("secret", Counting(8)));
  EXPECT_THROW(engine::DerivePassPhraseKey("secret", Counting(7)), CipherError);
  EXPECT_THROW(engine::DerivePassPhraseKey("secret", {}), CipherError);
}

TEST(Rijndael256, MatchesThePublishedVectorAndChainsBlocks) {
  const std::vector<uint8_t> key = Counting(32);
  const std::vector<uint8_t> zeroIv(32, 0);
  const std::vector<uint8_t> block = Counting(32);
  const std::vector<uint8_t> expected = Hex("623d2bd4ca3796dc3d02ecf2f37fb637fd3da58509cebb67ab9265b04db51e7d");
  EXPECT_EQ(engine::Rijndael256CbcEncrypt(key, zeroIv, block), expected);
  EXPECT_EQ(engine::Rijndael256CbcDecrypt(key, zeroIv, expected), block);

  // CBC: block i is E(P_i xor C_{i-1}); built here from single blocks.
  const std::vector<uint8_t> iv = Counting(32, 0x40);
  std::vector<uint8_t> two = Counting(64, 0x80);
  std::vector<uint8_t> chained;
  std::vector<uint8_t> previous = iv;
  for (std::size_t b = 0; b < 2; ++b) {
    std::vector<uint8_t> x(two.begin() + static_cast<long>(32 * b), two.begin() + static_cast<long>(32 * b + 32));
    for (std::size_t i = 0; i < 32; ++i) x[i] ^= previous[i];
    previous = engine::Rijndael256CbcEncrypt(key, zeroIv, x);
    chained.insert(chained.end(), previous.begin(), previous.end());
  }
  EXPECT_EQ(engine::Rijndael256CbcEncrypt(key, iv, two), chained);
  EXPECT_EQ(engine::Rijndael256CbcDecrypt(key, iv, chained), two);
}

TEST(Rijndael256, RefusesWhatTheCipherWouldMishandleSilently) {
  const std::vector<uint8_t> iv(32, 0);
  // A partial last block would stay in clear; a short key would be taken as is.
  EXPECT_THROW(engine::Rijndael256CbcEncrypt(Counting(32), iv, Counting(33)), CipherError);
  EXPECT_THROW(engine::Rijndael256CbcEncrypt(Counting(24), iv, Counting(32)), CipherError);
  EXPECT_THROW(engine::Rijndael256CbcEncrypt(Counting(32), Counting(16), Counting(32)), CipherError);
}

TEST(PassPhraseCipher, LaysOutSaltIvAndPaddedCiphertext) {
  const std::vector<uint8_t> salt = Counting(32);
  const std::vector<uint8_t> iv = Counting(32, 0x20);
  struct Case {
    std::size_t plainBytes;
    std::size_t totalBytes;
  };
  for (const Case& c : {Case{0, 96}, Case{1, 96}, Case{31, 96}, Case{32, 128}, Case{33, 128}, Case{100, 192}}) {
    SCOPED_TRACE(c.plainBytes);
    const std::vector<uint8_t> plain = Counting(c.plainBytes, 0x61);
    const std::vector<uint8_t> out = engine::PassPhraseEncrypt(plain, "secret", salt, iv);
    ASSERT_EQ(out.size(), c.totalBytes);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 32), salt);
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 32, out.begin() + 64), iv);
    // The known answer: PKCS #7 padding, then CBC under the independently derived key.
    std::vector<uint8_t> padded = plain;
    const std::size_t pad = 32 - plain.size() % 32;
    padded.insert(padded.end(), pad, static_cast<uint8_t>(pad));
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 64, out.end()),
              engine::Rijndael256CbcEncrypt(Hex(kSecretKey), iv, padded));
    EXPECT_EQ(engine::PassPhraseDecrypt(out, "secret"), plain);
  }
}

TEST(PassPhraseCipher, FreshSaltAndIvEveryCall) {
  const std::vector<uint8_t> plain = Bytes("same text");
  const auto a = engine::PassPhraseEncrypt(plain, "p");
  const auto b = engine::PassPhraseEncrypt(plain, "p");
  EXPECT_NE(a, b);
  EXPECT_EQ(engine::PassPhraseDecrypt(a, "p"), plain);
  EXPECT_EQ(engine::PassPhraseDecrypt(b, "p"), plain);
}

TEST(PassPhraseCipher, DecryptRefusesBadLengthsAndBadPadding) {
  const std::vector<uint8_t> good = engine::PassPhraseEncrypt(Bytes("hello"), "secret", Counting(32), Counting(32));
  // 4: salt under 8 bytes; 40: IV of 8; 64: no ciphertext block; 95: not whole blocks.
  for (std::size_t n : {std::size_t{0}, std::size_t{4}, std::size_t{40}, std::size_t{64}, std::size_t{95}}) {
    SCOPED_TRACE(n);
    EXPECT_THROW(engine::PassPhraseDecrypt(std::span(good).first(std::min(n, good.size())), "secret"), CipherError);
  }
  std::vector<uint8_t> longer = good;
  longer.resize(95);
  EXPECT_THROW(engine::PassPhraseDecrypt(longer, "secret"), CipherError);
  // This fixed ciphertext's last block does not decrypt to valid padding under
  // the wrong phrase (about 1 phrase in 256 would pass).
  EXPECT_THROW(engine::PassPhraseDecrypt(good, "wrong"), CipherError);
  std::vector<uint8_t> damaged = good;
  damaged.back() ^= 0x01;
  EXPECT_THROW(engine::PassPhraseDecrypt(damaged, "secret"), CipherError);
}

}  // namespace
