// Downloaded sounds by format code: sampled formats written by libsndfile
// itself, tracker modules built byte by byte here (the smallest file each
// format's loader accepts: one order, one empty pattern, no samples).
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/assets/codec.h"
#include "support/test_server.h"

namespace {

using engine::assetcodec::DecodeAudio;
using Bytes = std::vector<uint8_t>;

constexpr int kRate = 22050;
constexpr int kChannels = 2;
constexpr int kFrames = 4410;

// A short stereo tone in `format`, written through libsndfile to a file.
Bytes Sampled(int format, int rate = kRate) {
  vesko::test::TempDir dir;
  const auto path = dir / "sound";
  SF_INFO info{};
  info.channels = kChannels;
  info.samplerate = rate;
  info.format = format;
  SNDFILE* sf = sf_open(path.c_str(), SFM_WRITE, &info);
  EXPECT_NE(sf, nullptr) << sf_strerror(nullptr);
  if (sf == nullptr) return {};
  std::vector<float> samples(kFrames * kChannels);
  for (int i = 0; i < kFrames; ++i)
    samples[i * 2] = samples[i * 2 + 1] = 0.5f * std::sin(static_cast<float>(i) * 0.05f);
  sf_writef_float(sf, samples.data(), kFrames);
  sf_close(sf);
  const std::string text = vesko::test::ReadFile(path);
  return Bytes(text.begin(), text.end());
}

void Put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutText(Bytes& b, size_t at, std::string_view text) { std::copy(text.begin(), text.end(), b.begin() + at); }

// ProTracker: 31 empty sample headers, one order, "M.K.", one empty
// pattern of 64 rows x 4 channels.
Bytes Mod() {
  constexpr size_t kHeader = 1084;
  constexpr size_t kPattern = 64 * 4 * 4;
  Bytes b(kHeader + kPattern, 0);
  PutText(b, 0, "vesko test");
  b[950] = 1;    // song length
  b[951] = 127;  // restart
  PutText(b, 1080, "M.K.");
  return b;
}

// Scream Tracker 3: orders {0, end}, one empty packed pattern at 0x70.
Bytes S3m() {
  constexpr size_t kPatternAt = 0x70;
  Bytes b(kPatternAt + 2 + 64, 0);
  PutText(b, 0, "vesko test");
  b[0x1C] = 0x1A;
  b[0x1D] = 16;
  Put16(b, 0x20, 2);       // orders
  Put16(b, 0x22, 0);       // instruments
  Put16(b, 0x24, 1);       // patterns
  Put16(b, 0x28, 0x1320);  // tracker version
  Put16(b, 0x2A, 2);       // unsigned samples
  PutText(b, 0x2C, "SCRM");
  b[0x30] = 64;    // global volume
  b[0x31] = 6;     // speed
  b[0x32] = 125;   // tempo
  b[0x33] = 0xB0;  // stereo, master volume
  for (int c = 0; c < 32; ++c) b[0x40 + c] = c < 4 ? static_cast<uint8_t>(c) : 255;
  b[0x60] = 0;
  b[0x61] = 255;
  Put16(b, 0x62, kPatternAt / 16);
  Put16(b, kPatternAt, 2 + 64);  // packed length; each row ends with a zero byte
  return b;
}

// FastTracker 2: one order, one empty 64-row pattern, no instruments.
Bytes Xm() {
  constexpr size_t kHeaderSize = 276;
  constexpr size_t kPatternAt = 60 + kHeaderSize;
  Bytes b(kPatternAt + 9, 0);
  PutText(b, 0, "Extended Module: ");
  PutText(b, 17, "vesko test");
  b[37] = 0x1A;
  PutText(b, 38, "vesko");
  Put16(b, 58, 0x0104);
  Put32(b, 60, kHeaderSize);
  Put16(b, 64, 1);    // song length
  Put16(b, 68, 4);    // channels
  Put16(b, 70, 1);    // patterns
  Put16(b, 74, 1);    // linear frequencies
  Put16(b, 76, 6);    // speed
  Put16(b, 78, 125);  // tempo
  Put32(b, kPatternAt, 9);
  Put16(b, kPatternAt + 5, 64);  // rows; packed size 0: empty
  return b;
}

// Impulse Tracker: orders {0, end}; a pattern offset of 0 is an empty
// 64-row pattern.
Bytes It() {
  constexpr size_t kHeader = 0xC0;
  Bytes b(kHeader + 2 + 4, 0);
  PutText(b, 0, "IMPM");
  PutText(b, 4, "vesko test");
  Put16(b, 0x20, 2);       // orders
  Put16(b, 0x26, 1);       // patterns
  Put16(b, 0x28, 0x0214);  // made with
  Put16(b, 0x2A, 0x0214);  // compatible with
  Put16(b, 0x2C, 1);       // stereo
  b[0x30] = 128;           // global volume
  b[0x31] = 48;            // mixing volume
  b[0x32] = 6;             // speed
  b[0x33] = 125;           // tempo
  b[0x34] = 128;           // separation
  for (int c = 0; c < 64; ++c) {
    b[0x40 + c] = 32;  // centre
    b[0x80 + c] = 64;  // full volume
  }
  b[kHeader] = 0;
  b[kHeader + 1] = 255;
  return b;
}

TEST(DecodeAudio, EachSupportedCodeDecodesItsFormat) {
  struct Case {
    const char* name;
    Bytes bytes;
    int code;
    int channels;
    int frequency;
  };
  const Bytes wav = Sampled(SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  const Case cases[] = {
      {"WAV, stated", wav, 20, kChannels, kRate},
      {"WAV, detected", wav, 0, kChannels, kRate},
      {"AIFF", Sampled(SF_FORMAT_AIFF | SF_FORMAT_PCM_16), 2, kChannels, kRate},
      {"AIFF, detected", Sampled(SF_FORMAT_AIFF | SF_FORMAT_PCM_24), 0, kChannels, kRate},
      {"Ogg Vorbis", Sampled(SF_FORMAT_OGG | SF_FORMAT_VORBIS), 14, kChannels, kRate},
      {"MPEG audio", Sampled(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III), 13, kChannels, kRate},
      {"MOD", Mod(), 12, 2, 44100},
      {"S3M", S3m(), 17, 2, 44100},
      {"XM", Xm(), 21, 2, 44100},
      {"IT", It(), 10, 2, 44100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    auto sound = DecodeAudio(c.bytes, c.code, &error);
    ASSERT_TRUE(sound.has_value()) << error;
    EXPECT_EQ(sound->channels, c.channels);
    EXPECT_EQ(sound->frequency, c.frequency);
    EXPECT_GT(sound->frames, 0u);
    EXPECT_EQ(sound->samples.size(), sound->frames * static_cast<size_t>(sound->channels));
  }
}

TEST(DecodeAudio, UnsupportedCodesAndBytesOfAnotherFormatFail) {
  struct Case {
    const char* name;
    Bytes bytes;
    int code;
  };
  const Bytes wav = Sampled(SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  const Case cases[] = {
      {"AAC", wav, 1},
      {"XMA", wav, 22},
      {"VAG", wav, 23},
      {"audio queue", wav, 24},
      {"unknown code", wav, 99},
      {"negative code", wav, -1},
      {"WAV stated as AIFF", wav, 2},
      {"WAV stated as Ogg Vorbis", wav, 14},
      {"AIFF stated as WAV", Sampled(SF_FORMAT_AIFF | SF_FORMAT_PCM_16), 20},
      {"Ogg Opus stated as Ogg Vorbis", Sampled(SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000), 14},
      {"MOD stated as XM", Mod(), 21},
      {"XM stated as IT", Xm(), 10},
      {"WAV stated as MOD", wav, 12},
      {"a module, detected", Xm(), 0},
      {"not a sound", Bytes{'h', 'e', 'l', 'l', 'o'}, 0},
      {"empty", Bytes{}, 20},
      {"cut-off WAV header", Bytes(wav.begin(), wav.begin() + 20), 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(DecodeAudio(c.bytes, c.code, &error).has_value());
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
