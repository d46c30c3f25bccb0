/*
 * Tests the asset layer from stored bytes up to live objects: byte vectors are built in memory or
 * in temporary folders, handed to the bundle, image, WAV and import loaders, and the resulting
 * assets or refusals are checked. Most bundle tests start from one shared entry list, encode it,
 * then load, damage or scramble the result, so the order and lengths of those entries matter to
 * the byte offsets used later. Asynchronous work is finished by running engine frames, and the
 * main fixture resets the engine around each test because bundles, assets and settings live in
 * global state. The last group works directly on textures and materials without that fixture, so
 * it has to put back any global state it changes itself.
 */
#include "platform/assets/assets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "platform/assets/codec.h"
#include "platform/core/json_limits.h"
#include "support/test_server.h"

namespace {

namespace codec = engine::assetcodec;
using engine::AssetBundle;
using engine::AssetKind;
using ::testing::HasSubstr;
using vesko::test::TempDir;

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Builds a row-major RGBA image whose red and alpha follow the checker pattern while green encodes
// x and blue encodes y, so swapped axes or channels change the bytes. For example pixel (1, 2) has
// an odd sum and becomes 0, 10, 40, 128. The partly transparent squares show whether alpha
// survives a lossless round trip.
codec::Image Checker(int w, int h) {
  codec::Image img{w, h, std::vector<uint8_t>(static_cast<size_t>(w * h * 4))};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &img.rgba[static_cast<size_t>((y * w + x) * 4)];
      bool on = (x + y) % 2 == 0;
      p[0] = on ? 255 : 0;
      p[1] = static_cast<uint8_t>(x * 10);
      p[2] = static_cast<uint8_t>(y * 20);
      p[3] = on ? 255 : 128;
    }
  return img;
}

// The stream is a temporary, so it is flushed and closed at the end of the statement, and a reader
// opened on the next line finds the whole file.
void WriteFile(const std::filesystem::path& p, const std::vector<uint8_t>& b) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Frames with a fresh engine each test.
class AssetsTest : public ::testing::Test {
 protected:
  // Resetting before as well as after means a test neither inherits engine state from whatever ran
  // earlier nor leaves its own behind.
  void SetUp() override { engine::Engine::Reset(); }
  void TearDown() override { engine::Engine::Reset(); }
  // Pending operations advance only when a frame runs, so tests call this to let an asynchronous
  // request or an unload finish. Each frame reports 0.016 seconds.
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) engine::Engine::RunFrame(0.016f);
  }
};

// The entries are deliberately not in address order, while the loaded bundle lists its names
// sorted. The script text must stay first and keep its 24-character address, because the
// corruption cases compute byte offsets from it. The last entry covers an empty payload.
std::vector<codec::BundleEntry> SampleEntries() {
  return {
      {"Assets/Res/JS/bundle.txt", static_cast<uint8_t>(AssetKind::TextAsset), Bytes("console.log('hi');")},
      {"Assets/Res/tex.png", static_cast<uint8_t>(AssetKind::Texture2D), codec::EncodePng(Checker(4, 3))},
      {"Assets/Res/rt.rendertexture", static_cast<uint8_t>(AssetKind::RenderTexture),
       Bytes(R"({"width":64,"height":32})")},
      {"Assets/Res/empty.bytes", static_cast<uint8_t>(AssetKind::TextAsset), {}},
  };
}

// ---------------------------------------------------------------- bundle format

TEST_F(AssetsTest, BundleRoundTripThroughStreamAndMemory) {
  auto bytes = codec::EncodeBundle(SampleEntries());
  uint32_t crc = codec::ComputeContentCrc(bytes);
  // An expected checksum of 0 means the caller has none to compare, so it must load just as the
  // correct value does.
  for (uint32_t expected : {0u, crc}) {
    engine::MemoryStream s(bytes);
    // A block size of 7 matches no field of the format, so header fields and addresses get split
    // across reads and must be joined correctly.
    auto b = AssetBundle::LoadFromStream(s, expected, 7);
    ASSERT_TRUE(b) << expected;
    EXPECT_EQ(b->contentCrc(), crc);
    EXPECT_THAT(b->GetAllAssetNames(), ::testing::ElementsAre("Assets/Res/JS/bundle.txt", "Assets/Res/empty.bytes",
                                                              "Assets/Res/rt.rendertexture", "Assets/Res/tex.png"));
    auto text = b->LoadAsset<engine::TextAsset>("Assets/Res/JS/bundle.txt");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "console.log('hi');");
    // The name is the last path part without its extension, whereas the address keeps the full
    // path.
    EXPECT_EQ(text->Name(), "bundle");
    EXPECT_EQ(text->address(), "Assets/Res/JS/bundle.txt");
    // The same object until unloaded; a wrong kind gives none.
    EXPECT_EQ(b->LoadAsset("Assets/Res/JS/bundle.txt"), text);
    // The text is already loaded at this point, so the kind must be checked on a repeated load
    // too, not just when the object is first made.
    EXPECT_EQ(b->LoadAsset("Assets/Res/JS/bundle.txt", AssetKind::Texture), nullptr);
    EXPECT_EQ(b->LoadAsset("missing"), nullptr);
    auto tex = b->LoadAsset<engine::Texture>("Assets/Res/tex.png");
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->width(), 4);
    EXPECT_TRUE(b->LoadAsset("Assets/Res/rt.rendertexture", AssetKind::Texture));
    auto empty = b->LoadAsset<engine::TextAsset>("Assets/Res/empty.bytes");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text(), "");
  }
  EXPECT_TRUE(AssetBundle::LoadFromMemory(bytes, crc));
}

TEST_F(AssetsTest, CrcMismatchYieldsNoBundle) {
  auto bytes = codec::EncodeBundle(SampleEntries());
  uint32_t crc = codec::ComputeContentCrc(bytes);
  engine::LogCapture log;
  engine::MemoryStream s(bytes);
  // Flipping one bit gives a wrong expectation for an intact bundle, which separates the caller's
  // check from the checks on the stored data.
  EXPECT_EQ(AssetBundle::LoadFromStream(s, crc ^ 1u, 1024), nullptr);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "CRC mismatch"));
  EXPECT_EQ(AssetBundle::LoadFromMemory(bytes, crc + 1), nullptr);
}

TEST_F(AssetsTest, EncodeRefusesBadAddresses) {
  // An address must be non-empty, unique within the bundle, and short enough for its two-byte
  // length field. The limit is 65535, so 70000 characters cannot be stored.
  EXPECT_THROW(codec::EncodeBundle({{"", 1, {}}}), std::invalid_argument);
  EXPECT_THROW(codec::EncodeBundle({{"a", 1, {}}, {"a", 1, {}}}), std::invalid_argument);
  EXPECT_THROW(codec::EncodeBundle({{std::string(70000, 'a'), 1, {}}}), std::invalid_argument);
}

// Rewrites the stored CRC so a structural fault is what the parser meets.
void Reseal(std::vector<uint8_t>& b) {
  uint32_t crc = codec::ComputeContentCrc(b);
  // The checksum sits in bytes 8 to 11, lowest byte first: 0x11223344 is written as 44 33 22 11.
  // The buffer must hold at least 12 bytes, which callers have to ensure.
  for (int i = 0; i < 4; ++i) b[8 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
}

TEST_F(AssetsTest, CorruptBundlesAreRefusedWithoutCrashing) {
  engine::LogCapture quiet;
  const auto good = codec::EncodeBundle(SampleEntries());
  // Every truncation.
  for (size_t n = 0; n < good.size(); ++n) {
    // The length runs from 0 to one byte short of the full bundle, so the empty input and cuts
    // inside the header, an address or a payload are all covered.
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_EQ(AssetBundle::LoadFromMemory(cut), nullptr) << n;
  }
  // Single flipped bits anywhere.
  std::mt19937 rng(7);
  // The generator has a fixed seed, so a failing index names the same damage on the next run.
  for (int i = 0; i < 300; ++i) {
    auto b = good;
    // The mask has exactly one bit set, so the copy differs from the good bundle in each round. No
    // expected checksum is passed below, which leaves the refusal to the bundle's own contents.
    b[rng() % b.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
    EXPECT_EQ(AssetBundle::LoadFromMemory(b), nullptr) << i;
  }
  // Structural faults behind a valid CRC.
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  // The offsets follow the layout: magic at 0, version at 4, checksum at 8, entry count at 12, and
  // the first entry at 16. An entry starts with a two-byte address length, the address, one kind
  // byte and an eight-byte payload size. With a 24-byte address the kind is at 16 + 2 + 24 = 42
  // and the size begins at 43. A format change means updating these numbers.
  const std::vector<Case> cases = {
      {"huge entry count", [](auto& b) { b[12] = b[13] = b[14] = b[15] = 0xFF; }},
      {"address length past end", [](auto& b) { b[16] = 0xFF, b[17] = 0xFF; }},
      {"zero address length", [](auto& b) { b[16] = 0, b[17] = 0; }},
      {"payload size past end",
       [](auto& b) {
         size_t sizeAt = 16 + 2 + 24 + 1;  // first entry: "Assets/Res/JS/bundle.txt"
         // Eight bytes of 0xFF make the largest 64-bit size, so adding it to an offset would wrap
         // around to a small number. The bounds check has to hold without relying on that sum.
         for (size_t i = 0; i < 8; ++i) b[sizeAt + i] = 0xFF;
       }},
      {"unknown kind", [](auto& b) { b[16 + 2 + 24] = 200; }},
      {"abstract kind", [](auto& b) { b[16 + 2 + 24] = static_cast<uint8_t>(AssetKind::Texture); }},
      {"trailing bytes", [](auto& b) { b.push_back(0); }},
      {"version", [](auto& b) { b[4] = 9; }},
  };
  for (const auto& c : cases) {
    auto b = good;
    c.damage(b);
    // Resealing has to follow the damage. Otherwise the checksum would reject the bundle first and
    // the structural check under test would not be reached.
    Reseal(b);
    EXPECT_EQ(AssetBundle::LoadFromMemory(b), nullptr) << c.what;
  }
  // Random garbage, with and without the magic.
  for (int i = 0; i < 200; ++i) {
    std::vector<uint8_t> b(rng() % 200);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    // Odd rounds get the magic and, of those, every second one also gets a matching checksum
    // below: round 1 has both, round 3 the magic alone, rounds 0 and 2 neither. That drives the
    // garbage to different depths of the parser. The size tests keep the writes inside buffers
    // that may be as short as 0 bytes.
    if (i % 2 && b.size() >= 4) std::copy(codec::kBundleMagic, codec::kBundleMagic + 4, b.begin());
    if (i % 4 == 1 && b.size() >= 16) Reseal(b);
    EXPECT_EQ(AssetBundle::LoadFromMemory(b), nullptr) << i;
  }
  // An entry whose bytes do not decode loads as none, with an error.
  auto bad = codec::EncodeBundle({{"x.png", static_cast<uint8_t>(AssetKind::Texture2D), Bytes("not a png")}});
  // The bundle itself is well formed, so it loads; the payload is decoded only when the asset is
  // asked for, and that is where the failure appears.
  auto b = AssetBundle::LoadFromMemory(bad);
  ASSERT_TRUE(b);
  engine::LogCapture log;
  EXPECT_EQ(b->LoadAsset("x.png"), nullptr);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "x.png"));
}

// A stream that records the size of every block read.
class CountingStream : public engine::MemoryStream {
 public:
  using MemoryStream::MemoryStream;
  size_t Read(uint8_t* a, size_t off, size_t n) override {
    // Records the size asked for, not the number of bytes returned, so a short final block still
    // counts as a full request.
    asks.push_back(n);
    return MemoryStream::Read(a, off, n);
  }
  std::vector<size_t> asks;
};

// Like the application's scrambled bundle stream: only the block read
// descrambles.
class XorFileStream : public engine::FileStream {
 public:
  // The key is applied with XOR, which undoes itself, so a file scrambled with a key reads back
  // plain through the same key. Each byte is treated alike, and the result does not depend on the
  // position or on block boundaries.
  XorFileStream(const std::filesystem::path& p, uint8_t key)
      : FileStream(p, engine::FileMode::Open, engine::FileAccess::Read, engine::FileShare::Read), key_(key) {}
  size_t Read(uint8_t* a, size_t off, size_t n) override {
    size_t got = FileStream::Read(a, off, n);
    // Only the bytes that were really read are changed. After a short read the rest of the
    // caller's buffer keeps its contents.
    for (size_t i = 0; i < got; ++i) a[off + i] ^= key_;
    return got;
  }

 private:
  uint8_t key_;
};

TEST_F(AssetsTest, LoadsReadThroughTheBlockReadInBufferSizedBlocks) {
  auto bytes = codec::EncodeBundle(SampleEntries());
  CountingStream s(bytes);
  ASSERT_TRUE(AssetBundle::LoadFromStream(s, 0, 1024));
  ASSERT_FALSE(s.asks.empty());
  // Every request must be for exactly the given buffer size, even at the end of the data, because
  // streams that override the block read see the loader through these calls alone.
  for (size_t n : s.asks) EXPECT_EQ(n, 1024u);

  TempDir dir;
  auto scrambled = bytes;
  for (auto& b : scrambled) b ^= 0x5A;
  WriteFile(dir / "b.bundle", scrambled);
  XorFileStream xs(dir / "b.bundle", 0x5A);
  // The checksum is that of the plain bytes, so it matches only if the loader took its data
  // through the overridden block read. Single-byte reads would deliver scrambled data here.
  auto b = AssetBundle::LoadFromStream(xs, codec::ComputeContentCrc(bytes), 1024);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->LoadAsset<engine::TextAsset>("Assets/Res/JS/bundle.txt")->text(), "console.log('hi');");
  // Another key: no bundle.
  engine::LogCapture quiet;
  // With this key a byte comes out as the original XOR 0x5A XOR 0x33, that is XOR 0x69, so even
  // the magic is wrong.
  XorFileStream wrong(dir / "b.bundle", 0x33);
  EXPECT_EQ(AssetBundle::LoadFromStream(wrong, codec::ComputeContentCrc(bytes), 1024), nullptr);
}

TEST_F(AssetsTest, FileStreamReadsSeeksAndRefusesMissingFiles) {
  TempDir dir;
  WriteFile(dir / "f", Bytes("0123456789"));
  // A missing file has its own error type, while a path that exists but is a directory gives the
  // general input/output error.
  EXPECT_THROW(engine::FileStream(dir / "nope", engine::FileMode::Open), engine::FileNotFoundError);
  EXPECT_THROW(engine::FileStream(dir.path(), engine::FileMode::Open), engine::IOError);
  engine::FileStream f(dir / "f", engine::FileMode::Open, engine::FileAccess::Read, engine::FileShare::Read);
  EXPECT_EQ(f.Length(), 10);
  uint8_t buf[8];
  std::fill(std::begin(buf), std::end(buf), uint8_t{'#'});
  // Into the middle of the array; bytes outside stay untouched.
  EXPECT_EQ(f.Read(buf, 2, 3), 3u);
  EXPECT_EQ(std::string(buf, buf + 8), "##012###");
  EXPECT_EQ(f.Position(), 3);
  // The single-byte read continues where the block read stopped, at offset 3, and moves the
  // position on to 4.
  EXPECT_EQ(f.ReadByte(), '3');
  // Seeking from the end takes a negative offset: 10 - 2 = 8, which leaves two bytes for the next
  // read.
  EXPECT_EQ(f.Seek(-2, engine::SeekOrigin::End), 8);
  // A short read at the end.
  EXPECT_EQ(f.Read(buf, 0, 8), 2u);
  EXPECT_EQ(f.Read(buf, 0, 8), 0u);
  // The end of the file is an ordinary result, -1 here and 0 for block reads. Seeking before the
  // start or using a closed stream throws instead.
  EXPECT_EQ(f.ReadByte(), -1);
  EXPECT_THROW(f.Seek(-1, engine::SeekOrigin::Begin), engine::IOError);
  f.Close();
  EXPECT_THROW(f.ReadByte(), engine::IOError);
}

TEST_F(AssetsTest, AsyncLoadCompletesInALaterFrame) {
  auto bytes = codec::EncodeBundle(SampleEntries());
  auto s = std::make_shared<engine::MemoryStream>(bytes);
  auto r = AssetBundle::LoadFromStreamAsync(s, codec::ComputeContentCrc(bytes), 1024);
  // Even for a stream held in memory the request must not be complete on return, so that callers
  // can rely on completion arriving in a later frame.
  EXPECT_FALSE(r->IsDone());
  EXPECT_EQ(r->Progress(), 0.0f);
  Frames(1);
  ASSERT_TRUE(r->IsDone());
  ASSERT_TRUE(r->assetBundle());
  EXPECT_TRUE(r->assetBundle()->Contains("Assets/Res/tex.png"));

  engine::LogCapture quiet;
  auto garbage = std::make_shared<engine::MemoryStream>(Bytes("definitely not a bundle"));
  // A failed load still completes, with a null bundle and a message, so code that waits for
  // completion does not hang.
  auto bad = AssetBundle::LoadFromStreamAsync(garbage, 0, 4);
  Frames(1);
  ASSERT_TRUE(bad->IsDone());
  EXPECT_EQ(bad->assetBundle(), nullptr);
  EXPECT_THAT(bad->error(), HasSubstr("not an asset bundle"));
  // Combines a wrong expected checksum with a buffer size of 0. The zero size must not stall the
  // load, which has to finish within the frame and give no bundle.
  auto mismatch = AssetBundle::LoadFromStreamAsync(std::make_shared<engine::MemoryStream>(bytes), 12345, 0);
  Frames(1);
  EXPECT_TRUE(mismatch->IsDone());
  EXPECT_EQ(mismatch->assetBundle(), nullptr);
}

// ---------------------------------------------------------------- decoders

TEST_F(AssetsTest, PngAndJpegDecodeToRgba) {
  auto img = Checker(5, 4);
  engine::Texture2D t;
  ASSERT_TRUE(t.LoadImage(codec::EncodePng(img)));
  EXPECT_EQ(t.width(), 5);
  EXPECT_EQ(t.height(), 4);
  EXPECT_EQ(t.pixels(), img.rgba);
  // Pixel (1, 2) is an off square because 1 + 2 is odd, hence red 0 and alpha 128. A byte is read
  // back as its value divided by 255.
  auto c = t.GetPixel(1, 2);
  EXPECT_FLOAT_EQ(c.r, 0.0f);
  EXPECT_FLOAT_EQ(c.a, 128 / 255.0f);
  EXPECT_EQ(t.GetPixel(9, 9).a, 0.0f);  // outside: transparent black

  // JPEG is lossy; a flat colour survives closely and alpha becomes opaque.
  codec::Image flat{16, 8, {}};
  // The alpha of 10 is there to be lost: JPEG stores none, so the decoded pixels must report full
  // opacity instead.
  for (int i = 0; i < 16 * 8; ++i) flat.rgba.insert(flat.rgba.end(), {200, 100, 50, 10});
  engine::Texture2D j;
  ASSERT_TRUE(j.LoadImage(codec::EncodeJpeg(flat, 95)));
  EXPECT_EQ(j.width(), 16);
  EXPECT_EQ(j.height(), 8);
  auto p = j.GetPixel(3, 3);
  EXPECT_NEAR(p.r * 255, 200, 3);
  EXPECT_NEAR(p.g * 255, 100, 3);
  EXPECT_NEAR(p.b * 255, 50, 3);
  EXPECT_EQ(p.a, 1.0f);

  // Round trip through the texture's own encoder.
  engine::Texture2D again;
  ASSERT_TRUE(again.LoadImage(t.EncodeToPNG()));
  EXPECT_EQ(again.pixels(), t.pixels());
}

TEST_F(AssetsTest, TexturesEncodeToJpegAtTheirQuality) {
  engine::Texture2D noisy(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) noisy.SetPixel(x, y, {((x * 7 + y * 13) % 17) / 16.0f, (x % 5) / 4.0f, 0.5f, 1});
  const std::vector<uint8_t> normal = noisy.EncodeToJPG();
  const std::vector<uint8_t> low = noisy.EncodeToJPG(10);
  const std::vector<uint8_t> high = noisy.EncodeToJPG(100);
  ASSERT_GE(normal.size(), 4u);
  EXPECT_EQ(normal[0], 0xFF);
  EXPECT_EQ(normal[1], 0xD8);  // a JPEG file
  // These two comparisons place the default quality strictly between 10 and 100 in effect, without
  // fixing its number.
  EXPECT_LT(low.size(), normal.size());
  EXPECT_LT(normal.size(), high.size());
  // Qualities outside 1 to 100 are clamped to the nearest end. Comparing whole files works because
  // encoding the same pixels at the same quality gives the same bytes.
  EXPECT_EQ(noisy.EncodeToJPG(-5), noisy.EncodeToJPG(1));
  EXPECT_EQ(noisy.EncodeToJPG(500), high);
  engine::Texture2D back;
  ASSERT_TRUE(back.LoadImage(normal));
  EXPECT_EQ(back.width(), 64);
  // No pixels, no file.
  EXPECT_TRUE(engine::Texture2D().EncodeToJPG().empty());
  EXPECT_TRUE(engine::Texture2D().EncodeToPNG().empty());
}

TEST_F(AssetsTest, BadImagesFailAndLeaveTheTextureUnchanged) {
  engine::Texture2D t(2, 2);
  auto png = codec::EncodePng(Checker(3, 3));
  auto jpg = codec::EncodeJpeg(Checker(8, 8), 80);
  // The cuts reach different stages. The first 8 bytes of a PNG are only its signature, while 40
  // bytes also include the header chunk with the 3 x 3 size but not the complete pixel data. A
  // loader that resized the texture before decoding would be caught by that case.
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
      {"empty", {}},
      {"text", Bytes("hello")},
      {"truncated png", std::vector<uint8_t>(png.begin(), png.begin() + 40)},
      {"truncated jpeg", std::vector<uint8_t>(jpg.begin(), jpg.begin() + 30)},
      {"png magic only", std::vector<uint8_t>(png.begin(), png.begin() + 8)},
  };
  for (const auto& [what, bytes] : cases) {
    std::string error;
    EXPECT_FALSE(t.LoadImage(bytes, &error)) << what;
    EXPECT_FALSE(error.empty()) << what;
    EXPECT_EQ(t.width(), 2) << what;
    // A 2 x 2 texture holds 2 * 2 * 4 = 16 bytes, so neither the size nor the pixel storage may
    // change when decoding fails.
    EXPECT_EQ(t.pixels().size(), 16u) << what;
  }
}

// Assembles a WAV file by hand so that tests can produce headers the normal encoder would not. The
// tag is the sample format, 1 for integer PCM and 3 for float. Values are not checked, which lets
// a test pass zero channels or an unsupported bit depth.
std::vector<uint8_t> Wav(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                         const std::vector<uint8_t>& data, bool truncateData = false) {
  std::vector<uint8_t> w;
  // WAV numbers are stored lowest byte first; only the low 16 bits of the argument are written.
  auto u16 = [&](uint32_t v) {
    w.push_back(static_cast<uint8_t>(v));
    w.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  w.insert(w.end(), {'R', 'I', 'F', 'F'});
  u32(36 + static_cast<uint32_t>(data.size()));
  w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  u32(16);
  u16(tag);
  u16(channels);
  u32(rate);
  u32(rate * channels * bits / 8);
  u16(channels * bits / 8);
  u16(bits);
  w.insert(w.end(), {'L', 'I', 'S', 'T'});  // a chunk to skip (odd length, padded)
  // The declared length is 3 but four bytes follow, since chunks are padded to an even length and
  // the pad is not counted. A parser that skips only 3 bytes lands on the pad and misreads the
  // next chunk's name.
  u32(3);
  w.insert(w.end(), {'a', 'b', 'c', 0});
  w.insert(w.end(), {'d', 'a', 't', 'a'});
  // With truncation on, the header promises 100 bytes more than the file contains.
  u32(static_cast<uint32_t>(data.size()) + (truncateData ? 100 : 0));
  w.insert(w.end(), data.begin(), data.end());
  return w;
}

TEST_F(AssetsTest, WavDecodesPcmAndFloat) {
  std::vector<float> samples = {0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 0.25f};
  auto clip = engine::AudioClip::FromWav(codec::EncodeWav16(2, 22050, samples));
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->channels(), 2);
  EXPECT_EQ(clip->frequency(), 22050);
  // Six interleaved values over two channels make three frames. The sample count and the length in
  // seconds are per channel, while the data array holds all six.
  EXPECT_EQ(clip->samples(), 3);
  EXPECT_FLOAT_EQ(clip->length(), 3.0f / 22050.0f);
  // The tolerance is slightly more than one 16-bit step, about 1/32767, to allow for the rounding
  // done when encoding.
  for (size_t i = 0; i < samples.size(); ++i) EXPECT_NEAR(clip->data()[i], samples[i], 1.0 / 32000) << i;

  // Eight-bit WAV data is unsigned with silence at 128, so 128 becomes 0 and 0 becomes (0 - 128) /
  // 128 = -1.
  auto u8 = engine::AudioClip::FromWav(Wav(1, 1, 8000, 8, {128, 255, 0}));
  ASSERT_TRUE(u8);
  EXPECT_EQ(u8->samples(), 3);
  EXPECT_FLOAT_EQ(u8->data()[0], 0.0f);
  EXPECT_FLOAT_EQ(u8->data()[2], -1.0f);

  float f[2] = {0.75f, -0.125f};
  std::vector<uint8_t> fb(reinterpret_cast<uint8_t*>(f), reinterpret_cast<uint8_t*>(f) + 8);
  auto fl = engine::AudioClip::FromWav(Wav(3, 1, 44100, 32, fb));
  ASSERT_TRUE(fl);
  EXPECT_FLOAT_EQ(fl->data()[1], -0.125f);

  // Each sample is three bytes, lowest first. 00 00 80 is the most negative 24-bit value and maps
  // to exactly -1; FF FF 7F is 8388607, which falls just short of 1. The sign has to be extended
  // from the third byte.
  auto s24 = engine::AudioClip::FromWav(Wav(1, 1, 44100, 24, {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F}));
  ASSERT_TRUE(s24);
  EXPECT_FLOAT_EQ(s24->data()[0], -1.0f);
  EXPECT_NEAR(s24->data()[1], 1.0f, 1e-6);

  // A cut-off data chunk gives the whole frames that arrived.
  auto cut = engine::AudioClip::FromWav(Wav(1, 2, 8000, 16, {1, 0, 2, 0, 3, 0}, true));
  ASSERT_TRUE(cut);
  // A stereo 16-bit frame takes 4 bytes, so the 6 bytes present make one frame and the leftover
  // half frame is dropped.
  EXPECT_EQ(cut->samples(), 1);
}

TEST_F(AssetsTest, BadWavFilesAreRefused) {
  const auto header = Wav(1, 1, 8000, 16, {});
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
      {"empty", {}},
      {"not riff", Bytes("RIFX....WAVE")},
      {"compressed", Wav(2, 1, 8000, 4, {1, 2})},
      {"zero channels", Wav(1, 0, 8000, 16, {1, 2})},
      {"zero rate", Wav(1, 1, 0, 16, {1, 2})},
      {"odd bits", Wav(1, 1, 8000, 12, {1, 2})},
      {"no data", std::vector<uint8_t>(header.begin(), header.begin() + 36)},
  };
  for (const auto& [what, bytes] : cases) {
    std::string error;
    EXPECT_EQ(engine::AudioClip::FromWav(bytes, &error), nullptr) << what;
    EXPECT_THAT(error, HasSubstr("WAV")) << what;
  }
}

// ---------------------------------------------------------------- kinds

TEST_F(AssetsTest, KindHierarchy) {
  struct Row {
    AssetKind actual, wanted;
    bool accepted;
  };
  // The relation runs one way: a derived kind is accepted where its base is wanted, but not the
  // reverse. A sprite uses a texture without being one, and a template is not a scene.
  const Row rows[] = {
      {AssetKind::Texture2D, AssetKind::Texture, true},
      {AssetKind::RenderTexture, AssetKind::Texture, true},
      {AssetKind::Cubemap, AssetKind::Texture, true},
      {AssetKind::Texture3D, AssetKind::Texture, true},
      {AssetKind::Texture2DArray, AssetKind::Texture, true},
      {AssetKind::Sprite, AssetKind::Texture, false},
      {AssetKind::Texture, AssetKind::Texture2D, false},
      {AssetKind::MaterialVariant, AssetKind::Material, true},
      {AssetKind::Material, AssetKind::MaterialVariant, false},
      {AssetKind::TextAsset, AssetKind::Asset, true},
      {AssetKind::ObjectTemplate, AssetKind::SceneAsset, false},
      {AssetKind::DataAsset, AssetKind::TextAsset, false},
  };
  for (const auto& r : rows)
    EXPECT_EQ(engine::IsKindOrDerived(r.actual, r.wanted), r.accepted)
        << engine::KindName(r.actual) << " as " << engine::KindName(r.wanted);
  // Names and kinds must convert back and forth for the values 0 to 17. A kind numbered above that
  // is not covered until this bound is raised.
  for (int k = 0; k <= 17; ++k) {
    auto kind = static_cast<AssetKind>(k);
    EXPECT_EQ(engine::KindFromName(engine::KindName(kind)), kind);
  }
  // An unknown value gets an empty name and does not even count as the root kind.
  EXPECT_EQ(engine::KindName(static_cast<AssetKind>(99)), "");
  EXPECT_FALSE(engine::IsKindOrDerived(static_cast<AssetKind>(99), AssetKind::Asset));
}

// One asset of every kind, made from stored bytes, with both kind tests.
TEST_F(AssetsTest, EveryKindLoadsAndAnswersBothKindTests) {
  auto png = codec::EncodePng(Checker(8, 8));
  std::vector<uint8_t> sprite;
  std::string desc = R"({"rect":[2,2,4,4],"pivot":[0,1]})";
  // A sprite payload is a four-byte length, lowest byte first, then that many bytes of JSON, then
  // the image file. This description is 32 characters long, so the payload starts with 32, 0, 0,
  // 0.
  for (int i = 0; i < 4; ++i) sprite.push_back(static_cast<uint8_t>(desc.size() >> (8 * i)));
  sprite.insert(sprite.end(), desc.begin(), desc.end());
  sprite.insert(sprite.end(), png.begin(), png.end());
  const std::string tmpl = R"({"format":"vesko-template","version":1,"object":{"name":"P"}})";
  const std::string scene = R"({"format":"vesko-scene","version":1,"objects":[]})";
  struct Row {
    AssetKind kind;
    std::vector<uint8_t> payload;
    // The closest base kind, used below to work out what the broader test should answer.
    AssetKind parent;
  };
  const std::vector<Row> rows = {
      {AssetKind::TextAsset, Bytes("t"), AssetKind::Asset},
      {AssetKind::Texture2D, png, AssetKind::Texture},
      {AssetKind::RenderTexture, Bytes(R"({"width":8,"height":8,"depth":16})"), AssetKind::Texture},
      {AssetKind::Cubemap, Bytes(R"({"size":16})"), AssetKind::Texture},
      {AssetKind::Texture3D, Bytes(R"({"width":4,"height":4,"depth":4})"), AssetKind::Texture},
      {AssetKind::Texture2DArray, Bytes(R"({"width":4,"height":4,"layers":3})"), AssetKind::Texture},
      {AssetKind::Sprite, sprite, AssetKind::Asset},
      {AssetKind::AudioClip, codec::EncodeWav16(1, 8000, std::vector<float>{0, 0.1f}), AssetKind::Asset},
      {AssetKind::VideoClip, Bytes("mp4"), AssetKind::Asset},
      {AssetKind::Material, Bytes(R"({"shader":"Std","colors":{"_Color":[1,0,0]},"floats":{"_G":0.5}})"),
       AssetKind::Asset},
      {AssetKind::MaterialVariant, Bytes(R"({"parent":"Assets/base.mat","floats":{"_G":1}})"), AssetKind::Material},
      {AssetKind::Shader, Bytes("Shader \"Custom/Glow\" { }"), AssetKind::Asset},
      {AssetKind::Mesh, Bytes(R"({"vertices":[[0,0,0],[1,0,0],[0,1,0]],"triangles":[0,1,2]})"), AssetKind::Asset},
      {AssetKind::ObjectTemplate, Bytes(tmpl), AssetKind::Asset},
      {AssetKind::SceneAsset, Bytes(scene), AssetKind::Asset},
      {AssetKind::DataAsset, Bytes(R"({"type":"Whatever","data":{"a":1}})"), AssetKind::Asset},
  };
  for (const auto& r : rows) {
    std::string error;
    auto a = engine::AssetImport::CreateAsset(r.kind, "Assets/x/item", r.payload, &error);
    ASSERT_TRUE(a) << engine::KindName(r.kind) << ": " << error;
    EXPECT_EQ(a->kind(), r.kind);
    EXPECT_TRUE(a->IsExactly(r.kind));
    EXPECT_TRUE(a->IsA(r.kind));
    EXPECT_TRUE(a->IsA(r.parent));
    // The exact test must reject a base kind that the broader test accepts; no row names its own
    // kind as its parent, so the expected answer is false throughout.
    EXPECT_EQ(a->IsExactly(r.parent), r.parent == r.kind);
    EXPECT_TRUE(a->IsA(AssetKind::Asset));
    EXPECT_EQ(a->IsA(AssetKind::Texture), r.parent == AssetKind::Texture);
  }
  // Details the loaders rely on.
  auto sp = engine::AssetCast<engine::Sprite>(engine::AssetImport::CreateAsset(AssetKind::Sprite, "s", sprite));
  ASSERT_TRUE(sp);
  EXPECT_EQ(sp->rect(), (engine::RectF{2, 2, 4, 4}));
  EXPECT_EQ(sp->pivot(), (engine::Vec2f{0, 1}));
  EXPECT_EQ(sp->texture()->width(), 8);
  auto sh = engine::AssetCast<engine::Shader>(
      engine::AssetImport::CreateAsset(AssetKind::Shader, "a/glow.shader", Bytes("Shader \"Custom/Glow\" {}")));
  EXPECT_EQ(sh->shaderName(), "Custom/Glow");
  auto mat = engine::AssetCast<engine::Material>(engine::AssetImport::CreateAsset(
      AssetKind::MaterialVariant, "m", Bytes(R"({"parent":"b","colors":{"_C":[0,1,0,0.5]}})")));
  ASSERT_TRUE(mat);
  // The fourth number of a colour is its alpha. The material row above gives three numbers, so
  // alpha may also be left out.
  EXPECT_EQ(mat->GetColor("_C").a, 0.5f);
  EXPECT_TRUE(engine::AssetCast<engine::MaterialVariant>(mat));
  // Casts: "this kind or derived".
  EXPECT_EQ(engine::AssetCast<engine::Texture2D>(mat), nullptr);
}

TEST_F(AssetsTest, BadPayloadsMakeNoAsset) {
  // Each payload breaks one rule: triangle indices beyond the vertices, a vertex with two
  // coordinates, a colour that is text, a variant without a parent, a negative size, or a data
  // asset without a type. One sprite is shorter than its length field and the other claims 5
  // description bytes but has 2. The last row asks for the abstract texture kind, which cannot be
  // created.
  const std::vector<std::pair<AssetKind, std::string>> rows = {
      {AssetKind::Mesh, R"({"vertices":[[0,0,0]],"triangles":[0,1,2]})"},
      {AssetKind::Mesh, R"({"vertices":[[0,0]]})"},
      {AssetKind::Material, R"({"colors":{"_C":"red"}})"},
      {AssetKind::MaterialVariant, R"({"floats":{}})"},
      {AssetKind::RenderTexture, R"({"width":-1})"},
      {AssetKind::Cubemap, "not json"},
      {AssetKind::Sprite, "\x02"},
      {AssetKind::Sprite, std::string("\x05\0\0\0{}", 6)},
      {AssetKind::ObjectTemplate, "{"},
      {AssetKind::DataAsset, R"({"data":{}})"},
      {AssetKind::AudioClip, "RIFF"},
      {AssetKind::Texture, "x"},
  };
  for (const auto& [kind, text] : rows) {
    std::string error;
    EXPECT_EQ(engine::AssetImport::CreateAsset(kind, "Assets/bad", Bytes(text), &error), nullptr) << text;
    // Messages include the address, so a log line tells which asset was bad.
    EXPECT_THAT(error, HasSubstr("Assets/bad")) << text;
  }
}

TEST_F(AssetsTest, DocumentsNestedTooDeepOrWithNumbersBeyondFloatAreRefused) {
  // A data asset whose data is `levels` arrays deep: with its own object the
  // document nests levels + 1 deep. Copying or writing out 100,000 levels
  // overflowed the stack.
  auto deep = [](int levels) {
    // For example 2 levels give an object whose data is [[]], three deep when the object is
    // counted.
    return R"({"type":"Deep","data":)" + std::string(static_cast<size_t>(levels), '[') +
           std::string(static_cast<size_t>(levels), ']') + "}";
  };
  struct Row {
    AssetKind kind;
    std::string text;
    const char* error;  // nullptr: accepted
  };
  // The first two rows sit on either side of the limit: 999 arrays plus the object make 1000 and
  // pass, 1000 arrays make 1001 and fail. The float rows do the same around the largest float,
  // about 3.4028e38, so 3.4e38 passes while -3.5e38 fails although both fit a double.
  const Row rows[] = {
      {AssetKind::DataAsset, deep(engine::kMaxNestingDepth - 1), nullptr},
      {AssetKind::DataAsset, deep(engine::kMaxNestingDepth), "nested deeper than 1000 levels"},
      {AssetKind::DataAsset, deep(100000), "nested deeper than 1000 levels"},
      {AssetKind::Material, R"({"floats":{"_X":)" + std::string(2000, '[') + std::string(2000, ']') + "}}",
       "nested deeper than 1000 levels"},
      {AssetKind::Material, R"({"floats":{"_X":1e300}})", "material float is out of range"},
      {AssetKind::Material, R"({"floats":{"_X":-3.5e38}})", "material float is out of range"},
      {AssetKind::Material, R"({"floats":{"_X":3.4e38}})", nullptr},
  };
  for (const auto& r : rows) {
    // Only the first 40 characters are shown on failure, as the longest document has over 200,000.
    SCOPED_TRACE(r.text.substr(0, 40));
    std::string error;
    auto a = engine::AssetImport::CreateAsset(r.kind, "Assets/deep", Bytes(r.text), &error);
    if (r.error == nullptr) {
      EXPECT_NE(a, nullptr) << error;
    } else {
      EXPECT_EQ(a, nullptr);
      EXPECT_THAT(error, HasSubstr("Assets/deep"));
      EXPECT_THAT(error, HasSubstr(r.error));
    }
  }
}

// ---------------------------------------------------------------- lifetime

TEST_F(AssetsTest, UnloadFreesOnlyWhatNothingHolds) {
  auto b = AssetBundle::LoadFromMemory(codec::EncodeBundle(SampleEntries()));
  ASSERT_TRUE(b);
  // The returned pointer is dropped at the end of this statement, so from here on only the bundle
  // keeps the text alive and the weak pointer shows when it is released.
  std::weak_ptr<engine::Asset> weakText = b->LoadAsset("Assets/Res/JS/bundle.txt");
  auto script = b->LoadAsset<engine::Texture2D>("Assets/Res/tex.png");  // a script's hold
  std::weak_ptr<engine::Asset> weakTex = script;
  ASSERT_FALSE(weakText.expired());

  // One object is freed, the text. The texture is held by the test, and the other two entries were
  // never loaded, so there is nothing of theirs to count.
  EXPECT_EQ(engine::Resources::UnloadUnusedAssetsNow(), 1u);
  EXPECT_TRUE(weakText.expired());
  ASSERT_TRUE(engine::IsAlive(script));
  EXPECT_EQ(script->width(), 4);
  // The bundle still knows the surviving texture and hands out the same object rather than
  // decoding a second copy.
  EXPECT_EQ(b->LoadAsset("Assets/Res/tex.png"), script);

  script.reset();
  // The objects are gone as soon as the call returns, but the operation reports completion only
  // after a frame, as other asynchronous requests do.
  auto op = engine::Resources::UnloadUnusedAssets();
  EXPECT_TRUE(weakTex.expired());
  EXPECT_FALSE(op->IsDone());
  Frames(1);
  EXPECT_TRUE(op->IsDone());
  // A later load makes a fresh object.
  auto fresh = b->LoadAsset<engine::TextAsset>("Assets/Res/JS/bundle.txt");
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->text(), "console.log('hi');");
}

TEST_F(AssetsTest, UnloadingABundleWithItsObjectsLeavesHoldersWithAbsentAssets) {
  auto b = AssetBundle::LoadFromMemory(codec::EncodeBundle(SampleEntries()));
  auto text = b->LoadAsset<engine::TextAsset>("Assets/Res/JS/bundle.txt");
  auto kept = b->LoadAsset<engine::Texture2D>("Assets/Res/tex.png");
  // Passing true also destroys the loaded objects, even those still held elsewhere. Holders keep
  // valid pointers to emptied assets, so they must test for liveness and not just for null.
  b->Unload(true);
  EXPECT_FALSE(b->IsAlive());
  EXPECT_FALSE(engine::IsAlive(text));
  EXPECT_EQ(text->text(), "");  // data dropped, memory still valid
  EXPECT_TRUE(kept->pixels().empty());
  // The pointer is not null and the kind matches, yet the cast gives none because the asset is no
  // longer alive.
  EXPECT_EQ(engine::AssetCast<engine::Texture2D>(std::shared_ptr<engine::Asset>(kept)), nullptr);
  EXPECT_EQ(b->LoadAsset("Assets/Res/tex.png"), nullptr);
}

// ---------------------------------------------------------------- resources

class TestManifest : public engine::DataAsset {
 public:
  std::vector<std::string> files;

 protected:
  // Receives the file's data value, not the whole document. A missing list leaves the files empty,
  // while a value that is not a list, or an element that is not a string, throws and makes the
  // load fail.
  void Deserialize(const nlohmann::json& data) override {
    auto it = data.find("BuildinFiles");
    if (it == data.end()) return;
    if (!it->is_array()) throw std::invalid_argument("BuildinFiles must be a list");
    for (const auto& f : *it) files.push_back(f.get<std::string>());
  }
};
// The string is what a file's type field must contain to be loaded as this class; it need not
// equal the class name.
ENGINE_REGISTER_DATA_ASSET(TestManifest, "TestBuildinFileManifest");

TEST_F(AssetsTest, ResourcesLoadTypedDataAssetsAndTexts) {
  TempDir dir;
  engine::ApplicationSettings s;
  s.resourcesPath = dir.path();
  // The resources folder must be configured before the first load, since the paths below are
  // relative to it and written without extensions.
  engine::Application::Configure(s);
  dir.Write("TestManifest.asset", R"({"type":"TestBuildinFileManifest","data":{"BuildinFiles":["a.bundle","b"]}})");
  dir.Write("Plain.asset", R"({"type":"Unregistered","data":{"x":1}})");
  dir.Write("Bad.asset", R"({"type":"TestBuildinFileManifest","data":{"BuildinFiles":7}})");
  dir.Write("Config/start.txt", "hello");
  auto m = engine::Resources::Load<TestManifest>("TestManifest");
  ASSERT_TRUE(m);
  EXPECT_THAT(m->files, ::testing::ElementsAre("a.bundle", "b"));
  EXPECT_EQ(m->typeName(), "TestBuildinFileManifest");
  EXPECT_EQ(engine::Resources::Load<TestManifest>("TestManifest"), m);
  // The type in this file was not registered, so it cannot be loaded as the specific class. It
  // still loads as a plain data asset with its raw values readable.
  EXPECT_EQ(engine::Resources::Load<TestManifest>("Plain"), nullptr);
  auto plain = engine::Resources::Load<engine::DataAsset>("Plain");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->data()["x"], 1);
  EXPECT_EQ(engine::Resources::Load<engine::TextAsset>("Config/start")->text(), "hello");
  EXPECT_EQ(engine::Resources::Load<engine::TextAsset>("TestManifest"), nullptr);
  EXPECT_EQ(engine::Resources::Load<engine::DataAsset>("Missing"), nullptr);
  // A path that climbs out of the resources folder gives no asset.
  EXPECT_EQ(engine::Resources::Load<engine::TextAsset>("../escape"), nullptr);
  engine::LogCapture log;
  // The exception thrown while reading the list does not reach the caller. It becomes a null
  // result and an error in the log that keeps the original message.
  EXPECT_EQ(engine::Resources::Load<TestManifest>("Bad"), nullptr);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "BuildinFiles must be a list"));
}

TEST_F(AssetsTest, ScanFolderAddressesFilesByPath) {
  TempDir dir;
  dir.Write("Assets/Res/JS/bundle.txt", "x");
  dir.Write("Assets/Res/JS/bundle.txt.meta", "m");
  dir.Write("Assets/.hidden/secret.txt", "s");
  dir.Write("Assets/.DS_Store", "s");
  dir.Write("Assets/Img/a.PNG", "p");
  dir.Write("Assets/s.prefab", "{}");
  // Three of the six files qualify: metadata files and anything whose name, or whose folder's
  // name, starts with a dot are left out. Addresses are relative to the scanned folder and keep
  // their case, while the extension is matched without regard to case, so a.PNG is a texture.
  auto all = engine::AssetImport::ScanFolder(dir.path());
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].address, "Assets/Img/a.PNG");
  EXPECT_EQ(all[0].kind, AssetKind::Texture2D);
  EXPECT_EQ(all[1].address, "Assets/Res/JS/bundle.txt");
  EXPECT_EQ(all[1].kind, AssetKind::TextAsset);
  EXPECT_EQ(all[2].kind, AssetKind::ObjectTemplate);
  EXPECT_THROW(engine::AssetImport::ScanFolder(dir / "nope"), engine::IOError);
}

}  // namespace

namespace {
using engine::ColorRGBA;
using engine::Material;
using engine::RectF;
using engine::RenderTexture;
using engine::Texture2D;

// A 3 x 2 texture whose pixel (x, y from the top-left) has red x/4, green y/4.
std::shared_ptr<Texture2D> Ramp() {
  // Width and height differ and the six pixels all have different colours, so a swapped axis or a
  // flipped row cannot go unnoticed.
  auto t = std::make_shared<Texture2D>(3, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) t->SetPixel(x, y, ColorRGBA{x / 4.0f, y / 4.0f, 0, 1});
  return t;
}

TEST(TextureBlockTest, BlocksCountFromTheBottomLeftWhileSinglePixelsCountFromTheTopLeft) {
  auto t = Ramp();
  const auto all = t->GetPixels();
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(all[0], t->GetPixel(0, 1));  // first colour: the bottom-left pixel
  EXPECT_EQ(all[3], t->GetPixel(0, 0));  // second row: the top
  // Block row 1 counted from the bottom of a texture 2 high is row 2 - 1 - 1 = 0 from the top,
  // hence the expected pixels (1, 0) and (2, 0).
  const auto block = t->GetPixels(1, 1, 2, 1);
  EXPECT_EQ(block, (std::vector<ColorRGBA>{t->GetPixel(1, 0), t->GetPixel(2, 0)}));

  const std::vector<ColorRGBA> two = {ColorRGBA::red(), ColorRGBA{2, -1, 0.5f, NAN}};
  t->SetPixels(0, 0, 2, 1, two);
  EXPECT_EQ(t->GetPixel(0, 1), ColorRGBA::red());
  // Storage has 8 bits per channel, so 0.5 becomes 127.5, rounds to 128 and reads back as 128/255.
  EXPECT_EQ(t->GetPixel(1, 1), (ColorRGBA{1, 0, 128 / 255.0f, 0}));  // clamped, NaN as 0
  const auto before = t->pixels();
  // The rows cover a negative start, too wide, too high, a negative width, and a width for which x
  // + width overflows an int. The last one must be refused without computing that sum in int.
  const int outside[][4] = {{-1, 0, 1, 1}, {0, 0, 4, 1}, {2, 1, 1, 2}, {0, 0, -1, 1}, {1, 0, 2147483647, 1}};
  for (const auto& b : outside) {
    EXPECT_THROW(t->GetPixels(b[0], b[1], b[2], b[3]), std::invalid_argument);
    EXPECT_THROW(t->SetPixels(b[0], b[1], b[2], b[3], two), std::invalid_argument);
  }
  EXPECT_THROW(t->SetPixels(0, 0, 1, 1, two), std::invalid_argument);  // two colours for one pixel
  // Refused writes must leave the pixels as they were, so the checks come before any copying.
  EXPECT_EQ(t->pixels(), before);
}

TEST(TextureBlockTest, ReadPixelsCopiesFromTheActiveTargetAndClips) {
  auto target = std::make_shared<RenderTexture>(2, 2, 0);
  // Row 0 of a target is its top: make the top-left pixel opaque red.
  target->pixels()[0] = 255;
  target->pixels()[3] = 255;
  auto t = std::make_shared<Texture2D>(2, 2);
  // Reading needs an active render target. This test assumes none is set when it starts.
  EXPECT_THROW(t->ReadPixels(RectF{0, 0, 2, 2}, 0, 0), std::logic_error);
  RenderTexture::SetActive(target);
  t->ReadPixels(RectF{0, 0, 2, 2}, 0, 0);
  EXPECT_EQ(t->GetPixel(0, 0), ColorRGBA::red());
  EXPECT_EQ(t->GetPixel(1, 1), ColorRGBA::clear());

  auto shifted = std::make_shared<Texture2D>(2, 2);
  // The rectangle starts at row 1 from the bottom, the top row of the target, and its second row
  // lies outside. The one valid row lands at the bottom of the destination, so red appears at (0,
  // 1), and the top row is left untouched.
  shifted->ReadPixels(RectF{0, 1, 2, 2}, 0, 0);  // from the top row up: half outside
  EXPECT_EQ(shifted->GetPixel(0, 1), ColorRGBA::red());
  EXPECT_EQ(shifted->GetPixel(0, 0), ColorRGBA::clear());
  shifted->ReadPixels(RectF{0, 0, 2, 2}, 5, -7);  // wholly outside: nothing
  // Not-a-number and huge coordinates must be ignored like any area outside. Converting them
  // straight to int would be undefined behaviour.
  shifted->ReadPixels(RectF{NAN, 1e30f, 2, 2}, 0, 0);
  // The active target is global, so it is cleared here to keep it from reaching later tests.
  RenderTexture::SetActive(nullptr);
  EXPECT_EQ(RenderTexture::active(), nullptr);
}

TEST(MaterialStateTest, TagsKeywordsAndTheRenderQueueAreStoredAsGiven) {
  Material m("Standard");
  EXPECT_EQ(m.renderQueue(), -1);
  EXPECT_EQ(m.GetTag("RenderType", "none"), "none");
  // An empty override still counts as set, so the lookup returns the empty text and not the
  // fallback.
  m.SetOverrideTag("RenderType", "");
  EXPECT_EQ(m.GetTag("RenderType", "none"), "");
  m.EnableKeyword("_ALPHABLEND_ON");
  EXPECT_TRUE(m.IsKeywordEnabled("_ALPHABLEND_ON"));
  m.DisableKeyword("_ALPHABLEND_ON");
  // Disabling a keyword that was not enabled is harmless.
  m.DisableKeyword("_NEVER_ON");
  EXPECT_FALSE(m.IsKeywordEnabled("_ALPHABLEND_ON"));
  // The queue is kept without clamping or checking, including negative values; -1 is also what a
  // new material reports.
  for (int q : {6000, -1, 2450, -5}) {
    m.SetRenderQueue(q);
    EXPECT_EQ(m.renderQueue(), q);
  }
}
}  // namespace
