// Byte-level formats of the asset system that need no engine objects: the
// asset bundle container, image and sound decoding. Private to engine_assets
// and its tools (the package builder writes bundles with EncodeBundle).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine::assetcodec {

// ---- asset bundle container ------------------------------------------------
//
// Layout, all integers little-endian:
//   0  magic "VKAB"
//   4  u16 format version (1)
//   6  u16 flags (0)
//   8  u32 content CRC: CRC-32 (zlib) of every other byte of the file
//      (offsets 0..7, then 12 to the end)
//  12  u32 entry count
//  16  entry table, per entry: u16 address length, address (UTF-8),
//      u8 kind code, u64 payload length
//  ..  payloads, in table order, back to back, up to the end of the file
// The content CRC is the value a package manifest records for the bundle, so
// a loader can refuse a bundle that is not the one the manifest meant.

inline constexpr char kBundleMagic[4] = {'V', 'K', 'A', 'B'};
inline constexpr uint16_t kBundleFormatVersion = 1;
inline constexpr size_t kBundleHeaderSize = 16;

struct BundleEntry {
  std::string address;
  uint8_t kind = 0;
  std::vector<uint8_t> bytes;
};

// Throws std::invalid_argument for an address that is empty, longer than
// 65535 bytes, or repeated.
std::vector<uint8_t> EncodeBundle(const std::vector<BundleEntry>& entries);

// The content CRC stored in an encoded bundle (computed, not read).
uint32_t ComputeContentCrc(std::span<const uint8_t> bundle);

struct DecodedEntry {
  std::string address;
  uint8_t kind = 0;
  size_t offset = 0;  // of the payload within the bundle bytes
  size_t size = 0;
};

// Parses and checks a whole bundle: magic, version, table bounds, exact
// length, the stored CRC against the content and, unless expectedCrc is 0,
// against expectedCrc. Never reads outside `bundle`. On failure returns
// nothing and sets *error.
std::optional<std::vector<DecodedEntry>> DecodeBundle(std::span<const uint8_t> bundle, uint32_t expectedCrc,
                                                      std::string* error);

uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t seed = 0);

// ---- images ---------------------------------------------------------------

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4, rows top to bottom
};

enum class ImageFormat { Unknown, Png, Jpeg };
ImageFormat SniffImage(std::span<const uint8_t> bytes);

// PNG (any colour type and depth, expanded to 8-bit RGBA) or baseline or
// progressive JPEG. Refuses images larger than 16384 on a side. On failure
// returns nothing and sets *error.
std::optional<Image> DecodeImage(std::span<const uint8_t> bytes, std::string* error);

// 8-bit RGBA to PNG (used by tests and tools that make images).
std::vector<uint8_t> EncodePng(const Image& image);
// RGB JPEG at the given quality (alpha dropped).
std::vector<uint8_t> EncodeJpeg(const Image& image, int quality);

// ---- sound ----------------------------------------------------------------

struct Sound {
  int channels = 0;
  int frequency = 0;
  size_t frames = 0;           // samples per channel
  std::vector<float> samples;  // interleaved, -1..1
};

// RIFF WAVE with PCM (8, 16, 24 or 32 bit integers) or IEEE float (32 or 64
// bit) data, WAVE_FORMAT_EXTENSIBLE included. On failure returns nothing and
// sets *error.
std::optional<Sound> DecodeWav(std::span<const uint8_t> bytes, std::string* error);

// A downloaded sound by the HTTP client's format code (see
// engine::net::AudioFormatCode): 0 detects the container, 2 AIFF, 13 MPEG
// audio, 14 Ogg Vorbis and 20 WAV through libsndfile; 10 IT, 12 MOD, 17 S3M
// and 21 XM modules rendered through libopenmpt. AAC (1), XMA (22), VAG (23),
// audio queue (24) and unknown codes fail, and so do bytes of another format
// than the stated one. On failure returns nothing and sets *error.
std::optional<Sound> DecodeAudio(std::span<const uint8_t> bytes, int formatCode, std::string* error);

// 16-bit PCM WAVE of interleaved samples (tests and tools).
std::vector<uint8_t> EncodeWav16(int channels, int frequency, std::span<const float> samples);

}  // namespace engine::assetcodec
