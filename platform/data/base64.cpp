/*
 * Encodes bytes to Base64 with OpenSSL's block encoder and decodes text with a loop driven by a
 * 256-entry table built at compile time. The decoder packs four 6-bit values into a 24-bit group
 * and writes up to three bytes from it. Bad text ends in a Base64Error, so a caller never sees a
 * partly decoded result.
 */
#include "platform/data/base64.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <limits>

namespace engine {

namespace {

constexpr std::size_t kGroupChars = 4;
constexpr std::size_t kGroupBytes = 3;
// The marks are negative so that they cannot clash with the values 0 to 63; one table lookup both
// classifies and decodes a character.
constexpr int8_t kNotInAlphabet = -1;
constexpr int8_t kWhiteSpace = -2;
constexpr int8_t kPadding = -3;
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// EVP_EncodeBlock takes an int length; larger inputs go in whole groups.
constexpr std::size_t kEncodeChunk = (std::numeric_limits<int>::max() / 4 / kGroupBytes) * kGroupBytes;

constexpr std::array<int8_t, 256> MakeTable() {
  std::array<int8_t, 256> t{};
  for (auto& v : t) v = kNotInAlphabet;
  // Stops at 64, so the NUL that ends kAlphabet gets no entry.
  for (int i = 0; i < 64; ++i) t[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
  t[' '] = t['\t'] = t['\r'] = t['\n'] = kWhiteSpace;
  t['='] = kPadding;
  return t;
}
constexpr std::array<int8_t, 256> kTable = MakeTable();

[[noreturn]] void Fail(const std::string& why) { throw Base64Error("invalid Base64 text: " + why); }

}  // namespace

std::string EncodeBase64(std::span<const uint8_t> bytes) {
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  const std::size_t total = (bytes.size() + kGroupBytes - 1) / kGroupBytes * kGroupChars;
  // One more byte for the NUL that EVP_EncodeBlock writes after its output.
  std::string out(total + 1, '\0');
  std::size_t written = 0;
  // Chunks before the last are multiples of 3 bytes, so padding appears only at the end; each
  // chunk overwrites the NUL left by the one before.
  for (std::size_t at = 0; at < bytes.size(); at += kEncodeChunk) {
    const std::size_t n = std::min(kEncodeChunk, bytes.size() - at);
    written += static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + written),
                                                        bytes.data() + at, static_cast<int>(n)));
  }
  out.resize(written);
  return out;
}

std::vector<uint8_t> DecodeBase64(std::string_view text) {
  std::vector<uint8_t> out;
  out.reserve(text.size() / kGroupChars * kGroupBytes);
  uint32_t group = 0;
  std::size_t inGroup = 0;  // characters of the current group seen
  std::size_t padding = 0;  // "=" seen in the current group
  bool finished = false;    // a padded group ended the data
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Without the cast, bytes from 0x80 up would be negative indexes where char is signed.
    const int8_t v = kTable[static_cast<uint8_t>(text[i])];
    if (v == kWhiteSpace) continue;
    if (v == kNotInAlphabet)
      Fail("character " + std::to_string(static_cast<uint8_t>(text[i])) + " at " + std::to_string(i));
    if (finished) Fail("data after the padding at " + std::to_string(i));
    if (v == kPadding) {
      // "=" may stand only in the last two places of a group: "xx==" or "xxx=".
      if (inGroup < 2) Fail("misplaced \"=\" at " + std::to_string(i));
      ++padding;
    } else {
      if (padding > 0) Fail("misplaced \"=\" before " + std::to_string(i));
      group = (group << 6) | static_cast<uint32_t>(v);
    }
    if (++inGroup == kGroupChars) {
      // Moves a short group up as if zero bits stood for the padding. "TQ==" collects 19 and 16,
      // so group is 0x4D0; shifted by 12 it is 0x4D0000, and only the top byte 0x4D is written.
      group <<= 6 * padding;
      out.push_back(static_cast<uint8_t>(group >> 16));
      if (padding < 2) out.push_back(static_cast<uint8_t>(group >> 8));
      if (padding < 1) out.push_back(static_cast<uint8_t>(group));
      finished = padding > 0;
      group = 0;
      inGroup = 0;
      padding = 0;
    }
  }
  if (inGroup != 0) Fail("its length is not a multiple of 4");
  return out;
}

}  // namespace engine
