// Damaged and hostile JPEG files: they fail with a reason instead of decoding
// as whatever libjpeg filled in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "platform/assets/codec.h"
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace codec = engine::assetcodec;
using ::testing::HasSubstr;

namespace {

constexpr int kGray = 1;
constexpr int kColour = 3;

// Noise compresses badly, so the file is long and a cut lands in its scans.
std::vector<uint8_t> Noise(int w, int h, int components) {
  std::mt19937 rng(7);
  std::vector<uint8_t> px(static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(components));
  for (auto& p : px) p = static_cast<uint8_t>(rng());
  return px;
}

enum class Layout { Baseline, Progressive, CustomScans };

// Written with libjpeg itself, for the layouts the engine's encoder does not
// make. `scans` is used with CustomScans.
std::vector<uint8_t> WriteJpeg(int w, int h, int components, Layout layout,
                               const std::vector<jpeg_scan_info>& scans = {}) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);  // a failure here ends the test program
  jpeg_create_compress(&cinfo);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &mem, &size);
  cinfo.image_width = static_cast<JDIMENSION>(w);
  cinfo.image_height = static_cast<JDIMENSION>(h);
  cinfo.input_components = components;
  cinfo.in_color_space = components == kGray ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  // Full-resolution colour, as a hostile file would choose.
  for (int c = 0; c < cinfo.num_components; ++c) {
    cinfo.comp_info[c].h_samp_factor = 1;
    cinfo.comp_info[c].v_samp_factor = 1;
  }
  if (layout == Layout::Progressive) jpeg_simple_progression(&cinfo);
  if (layout == Layout::CustomScans) {
    cinfo.scan_info = scans.data();
    cinfo.num_scans = static_cast<int>(scans.size());
  }
  jpeg_start_compress(&cinfo, TRUE);
  const std::vector<uint8_t> px = Noise(w, h, components);
  const size_t stride = static_cast<size_t>(w) * static_cast<size_t>(components);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(px.data() + stride * cinfo.next_scanline);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<uint8_t> out(mem, mem + size);
  std::free(mem);
  return out;
}

// Every AC coefficient of a grey image sent alone and refined bit by bit:
// a valid progression of 1 + 63 * (kBits + 1) scans.
std::vector<jpeg_scan_info> ManyScans() {
  constexpr int kBits = 8;
  constexpr int kLastCoefficient = 63;
  std::vector<jpeg_scan_info> scans;
  scans.push_back(jpeg_scan_info{1, {0}, 0, 0, 0, 0});
  for (int k = 1; k <= kLastCoefficient; ++k) {
    scans.push_back(jpeg_scan_info{1, {0}, k, k, 0, kBits});
    for (int al = kBits - 1; al >= 0; --al) scans.push_back(jpeg_scan_info{1, {0}, k, k, al + 1, al});
  }
  return scans;
}

// The start-of-frame marker's size fields, rewritten.
std::vector<uint8_t> WithSize(std::vector<uint8_t> jpg, uint16_t w, uint16_t h) {
  constexpr uint8_t kMarker = 0xFF;
  constexpr uint8_t kProgressiveFrame = 0xC2;
  for (size_t i = 0; i + 8 < jpg.size(); ++i) {
    if (jpg[i] == kMarker && jpg[i + 1] == kProgressiveFrame) {
      // marker, length (2), precision (1), height (2), width (2)
      jpg[i + 5] = static_cast<uint8_t>(h >> 8);
      jpg[i + 6] = static_cast<uint8_t>(h);
      jpg[i + 7] = static_cast<uint8_t>(w >> 8);
      jpg[i + 8] = static_cast<uint8_t>(w);
      return jpg;
    }
  }
  ADD_FAILURE() << "no progressive frame marker";
  return jpg;
}

std::vector<uint8_t> Cut(const std::vector<uint8_t>& b, size_t n) { return {b.begin(), b.begin() + n}; }

// Bytes that belong to no marker, just before the final one.
std::vector<uint8_t> WithStrayBytes(std::vector<uint8_t> b) {
  b.insert(b.end() - 2, {0x12, 0x34, 0x56});
  return b;
}

TEST(JpegDecoding, DamagedFilesFailAndHarmlessNotesDoNot) {
  const auto baseline = WriteJpeg(512, 256, kColour, Layout::Baseline);
  const auto progressive = WriteJpeg(512, 256, kColour, Layout::Progressive);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* error;  // nullptr: decodes
  };
  const Case cases[] = {
      {"whole baseline file", baseline, nullptr},
      {"whole progressive file", progressive, nullptr},
      {"baseline file cut in half", Cut(baseline, baseline.size() / 2), "Premature end of JPEG file"},
      {"progressive file cut after 2,000 bytes", Cut(progressive, 2000), "Premature end of JPEG file"},
      {"stray bytes before a marker", WithStrayBytes(baseline), nullptr},
      {"a header claiming more working memory than allowed",
       WithSize(WriteJpeg(16, 16, kColour, Layout::Progressive), 16384, 4096), "needs more than 256 MiB"},
      {"a valid progression of 568 scans", WriteJpeg(8, 8, kGray, Layout::CustomScans, ManyScans()),
       "more than 500 scans"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    const auto img = codec::DecodeImage(c.bytes, &error);
    if (c.error == nullptr) {
      ASSERT_TRUE(img.has_value()) << error;
      EXPECT_GT(img->width, 0);
    } else {
      EXPECT_FALSE(img.has_value());
      EXPECT_THAT(error, HasSubstr(c.error));
    }
  }
}

}  // namespace
