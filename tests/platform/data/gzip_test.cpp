// gzip: exact bytes, empty input, the member's checks, and the system's gzip
// both ways over real files.
#include "platform/data/gzip.h"

#include <cstring>
#include <fstream>
#include <random>

#include <zlib.h>

#include "data_test_support.h"
#include "tests/support/test_server.h"

namespace {

using engine::GzipCompress;
using engine::GzipDecompress;
using engine::GzipError;
using vesko::test::Bytes;
using vesko::test::Hex;

// Text-like bytes: words from a small vocabulary, so they compress.
std::vector<uint8_t> TextLike(std::size_t n, unsigned seed) {
  static const char* kWords[] = {"the ", "board ", "tile ", "score ", "player ", "{\"id\":", "42,", "\n"};
  std::mt19937 rng(seed);
  std::vector<uint8_t> out;
  while (out.size() < n) {
    const char* w = kWords[rng() % 8];
    out.insert(out.end(), w, w + std::strlen(w));
  }
  out.resize(n);
  return out;
}

void WriteBytes(const std::filesystem::path& p, const std::vector<uint8_t>& b) {
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

TEST(Gzip, AbcGivesTheKnownMember) {
  EXPECT_EQ(GzipCompress(Bytes("abc")), Hex("1f8b0800000000000003"
                                            "4b4c4a0600"
                                            "c2412435"
                                            "03000000"));
  EXPECT_EQ(GzipDecompress(Hex("1f8b0800000000000003"
                               "4b4c4a0600"
                               "c2412435"
                               "03000000")),
            Bytes("abc"));
}

TEST(Gzip, EmptyIsEmptyBothWays) {
  EXPECT_TRUE(GzipCompress({}).empty());
  EXPECT_TRUE(GzipDecompress({}).empty());
  // The 20-byte member of no content (what gzip writes for an empty file) reads as empty too.
  EXPECT_TRUE(GzipDecompress(Hex("1f8b0800000000000003"
                                 "0300"
                                 "00000000"
                                 "00000000"))
                  .empty());
}

TEST(Gzip, RoundTripsRandomSizes) {
  std::mt19937 rng(7);
  for (std::size_t n : {1u, 2u, 31u, 1000u, 65536u, 300000u}) {
    SCOPED_TRACE(n);
    std::vector<uint8_t> random(n);
    for (auto& b : random) b = static_cast<uint8_t>(rng());
    EXPECT_EQ(GzipDecompress(GzipCompress(random)), random);
    const std::vector<uint8_t> text = TextLike(n, static_cast<unsigned>(n));
    EXPECT_EQ(GzipDecompress(GzipCompress(text)), text);
  }
}

TEST(Gzip, OnlyTheFirstMemberCounts) {
  std::vector<uint8_t> two = GzipCompress(Bytes("first"));
  const std::vector<uint8_t> second = GzipCompress(Bytes("second"));
  two.insert(two.end(), second.begin(), second.end());
  EXPECT_EQ(GzipDecompress(two), Bytes("first"));
  std::vector<uint8_t> trailing = GzipCompress(Bytes("abc"));
  trailing.push_back(0x00);
  EXPECT_EQ(GzipDecompress(trailing), Bytes("abc"));
}

TEST(Gzip, RefusesOtherWrappings) {
  const std::vector<uint8_t> plain = Bytes("hello hello hello");
  std::vector<uint8_t> zlibWrapped(compressBound(plain.size()));
  uLongf len = zlibWrapped.size();
  ASSERT_EQ(compress(zlibWrapped.data(), &len, plain.data(), plain.size()), Z_OK);
  zlibWrapped.resize(len);
  ASSERT_EQ(zlibWrapped[0], 0x78);
  EXPECT_THROW(GzipDecompress(zlibWrapped), GzipError);
  // Raw deflate: the member without its header and trailer.
  const std::vector<uint8_t> member = GzipCompress(plain);
  const std::vector<uint8_t> raw(member.begin() + 10, member.end() - 8);
  EXPECT_THROW(GzipDecompress(raw), GzipError);
  EXPECT_THROW(GzipDecompress(Hex("1f")), GzipError);
}

TEST(Gzip, EveryDamageFails) {
  const std::vector<uint8_t> good = GzipCompress(Bytes("abcabcabc the quick brown fox"));
  // Each trailer byte altered (CRC-32, then length).
  for (std::size_t i = good.size() - 8; i < good.size(); ++i) {
    SCOPED_TRACE(i);
    std::vector<uint8_t> bad = good;
    bad[i] ^= 0x01;
    EXPECT_THROW(GzipDecompress(bad), GzipError);
  }
  // Every truncation, inside the header, the deflate data or the trailer.
  for (std::size_t n = 1; n < good.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_THROW(GzipDecompress(std::span(good).first(n)), GzipError);
  }
  // Header: another method, reserved flag bits.
  std::vector<uint8_t> method = good;
  method[2] = 7;
  EXPECT_THROW(GzipDecompress(method), GzipError);
  for (uint8_t flag : {0x20, 0x40, 0x80}) {
    std::vector<uint8_t> flags = good;
    flags[3] = flag;
    EXPECT_THROW(GzipDecompress(flags), GzipError);
  }
  // Damaged deflate data: an invalid block type.
  std::vector<uint8_t> block = good;
  block[10] = 0xFF;
  EXPECT_THROW(GzipDecompress(block), GzipError);
}

TEST(Gzip, SystemGzipReadsOursAndWeReadItsOwn) {
  vesko::test::TempDir dir("vesko-gzip");
  const std::vector<uint8_t> text = TextLike(200000, 3);
  WriteBytes(dir / "ours.gz", GzipCompress(text));
  const std::string back = vesko::test::Run("gzip -dc '" + (dir / "ours.gz").string() + "'");
  EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.end()), text);

  WriteBytes(dir / "theirs", text);
  // With a name and time stamp in the header (flag FNAME), at level 9.
  vesko::test::Run("gzip -9 '" + (dir / "theirs").string() + "'");
  const std::string theirs = vesko::test::ReadFile(dir / "theirs.gz");
  EXPECT_EQ(GzipDecompress(std::vector<uint8_t>(theirs.begin(), theirs.end())), text);
  // Our header: no name, time 0, operating system 3, as gzip -l sees it.
  const std::vector<uint8_t> ours = GzipCompress(text);
  EXPECT_EQ(std::vector<uint8_t>(ours.begin(), ours.begin() + 10), Hex("1f8b0800000000000003"));
}

}  // namespace
