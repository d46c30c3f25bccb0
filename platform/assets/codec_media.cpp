/*
 * Turns PNG, JPEG and WAV bytes into plain pixels or float samples, and back. DecodeImage picks
 * the decoder from the leading bytes; both decoders check the dimensions after the header and
 * before allocating pixels. libpng reports failure by return value, while libjpeg's callbacks
 * write a message and longjmp to the frame that called setjmp, which then destroys the codec
 * state. C++ exceptions do not pass through that route, so allocations between library calls clean
 * up by hand. The WAV code uses no library: it walks the chunks, checks the format, then converts
 * sample by sample.
 */
#include <png.h>
// jpeglib.h needs size_t and FILE declared first.
#include <cstdio>

#include <jpeglib.h>
// After jpeglib.h: the message codes, for telling damage from harmless notes.
#include <jerror.h>

#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "platform/assets/codec.h"

namespace engine::assetcodec {

namespace {

constexpr uint32_t kMaxSide = 16384;
// A second limit besides the side: 16384x4096 is just allowed, 16384x16384 is not. At 4 bytes a
// pixel the output stays within 256 MiB.
constexpr uint64_t kMaxPixels = 64ull * 1024 * 1024;
// libjpeg's own working memory. A progressive image keeps all its
// coefficients while its scans arrive, 2 bytes a pixel for each
// full-resolution component: this admits the largest image allowed above in
// the usual 4:2:0 sampling, and refuses a forged header that would claim more.
constexpr long kMaxJpegWorkingBytes = 256l * 1024 * 1024;
// Encoders write about ten scans; thousands of tiny ones make decoding take
// minutes, each scan passing over the whole image.
constexpr int kMaxJpegScans = 500;

// Returns false so that a decoder can report and leave in one statement; a null error just drops
// the text.
bool Fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return false;
}

// ---- PNG (libpng's simplified interface keeps its error handling inside)

bool DecodePngInto(std::span<const uint8_t> bytes, Image* out, std::string* error) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  // Reads only the header, so the size can be judged before memory is spent on pixels.
  if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size()))
    return Fail(error, std::string("PNG: ") + img.message);
  if (img.width == 0 || img.height == 0 || img.width > kMaxSide || img.height > kMaxSide ||
      uint64_t{img.width} * img.height > kMaxPixels) {
    png_image_free(&img);
    return Fail(error,
                "PNG: image size " + std::to_string(img.width) + "x" + std::to_string(img.height) + " is out of range");
  }
  // Set between begin and finish: libpng then converts palette, grey and 16-bit images itself and
  // makes pixels without alpha opaque.
  img.format = PNG_FORMAT_RGBA;
  try {
    out->rgba.assign(PNG_IMAGE_SIZE(img), 0);
  } catch (...) {
    // No destructor owns libpng's state, so it has to be released before the exception travels on.
    png_image_free(&img);
    throw;
  }
  // A row stride of 0 means tightly packed rows, which is the layout Image promises.
  if (!png_image_finish_read(&img, nullptr, out->rgba.data(), 0, nullptr)) {
    std::string msg = img.message;
    png_image_free(&img);
    out->rgba.clear();
    return Fail(error, "PNG: " + msg);
  }
  out->width = static_cast<int>(img.width);
  out->height = static_cast<int>(img.height);
  return true;
}

// ---- JPEG: libjpeg reports errors through a callback that must not return,
// so it jumps back here. Only C frames lie between, and nothing whose
// destructor matters is created after setjmp.

struct JpegError {
  // Must stay the first member: the callbacks get a pointer to pub and cast it back to JpegError.
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

extern "C" void JpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  if (cinfo->err->msg_code == JERR_NO_BACKING_STORE) {
    // The working memory ran out: the library would spill to files.
    std::snprintf(err->message, sizeof err->message, "the image needs more than %ld MiB to decode",
                  kMaxJpegWorkingBytes / (1024 * 1024));
  } else {
    (*cinfo->err->format_message)(cinfo, err->message);
  }
  std::longjmp(err->jump, 1);
}

// libjpeg only warns where the data is damaged, fills in what is missing and
// carries on; a damaged image must fail as a truncated PNG does. Notes that do
// not touch the pixels stay harmless.
bool IsDamage(int code) {
  // Codes not listed, such as extra bytes before a marker, let decoding go on.
  switch (code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_BOGUS_PROGRESSION:
      return true;
    default:
      return false;
  }
}

// Level -1 is a warning; higher levels are trace notes.
constexpr int kJpegWarningLevel = -1;

// Replaces the library's own handler, so warnings that are not damage are neither printed nor
// counted. Damage takes the same way out as a fatal error and must therefore be raised while the
// setjmp frame is active.
extern "C" void JpegEmitMessage(j_common_ptr cinfo, int level) {
  if (level == kJpegWarningLevel && IsDamage(cinfo->err->msg_code)) JpegErrorExit(cinfo);
}

// Holds the hook libjpeg calls repeatedly while it works. libjpeg keeps only a pointer to it, so
// it lives in DecodeJpegInto's frame.
struct JpegProgress {
  jpeg_progress_mgr pub;
};

extern "C" void JpegProgressCheck(j_common_ptr cinfo) {
  // The hook's type is shared with compression, where the cast below would be wrong.
  if (!cinfo->is_decompressor) return;
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  // Scan 500 still passes and scan 501 stops the decoding. The message is written here because no
  // library error code belongs to this limit.
  if (d->input_scan_number > kMaxJpegScans) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    std::snprintf(err->message, sizeof err->message, "more than %d scans", kMaxJpegScans);
    std::longjmp(err->jump, 1);
  }
}

// Zeroed state whose library errors land in JpegErrorExit; the caller sets
// the jump target itself, as setjmp must run in the frame it returns to.
template <class Info>
void PrepareJpeg(Info& cinfo, JpegError& jerr) {
  std::memset(&cinfo, 0, sizeof cinfo);
  std::memset(&jerr, 0, sizeof jerr);
  // jpeg_std_error fills in the whole handler table, so the two overrides must come after it.
  cinfo.err = jpeg_std_error(&jerr.pub);
  jerr.pub.error_exit = JpegErrorExit;
  jerr.pub.emit_message = JpegEmitMessage;
}

// On success *out holds the full image. On failure libjpeg's state is already destroyed and *error
// is set. A failed pixel allocation throws instead.
bool DecodeJpegInto(std::span<const uint8_t> bytes, Image* out, std::string* error) {
  jpeg_decompress_struct cinfo;
  JpegError jerr;
  JpegProgress progress;
  PrepareJpeg(cinfo, jerr);
  std::memset(&progress, 0, sizeof progress);
  progress.pub.progress_monitor = JpegProgressCheck;
  // Returns 0 when first called and non-zero when a callback jumps back. It stands before
  // jpeg_create_decompress because that call can fail too; destroying is then still allowed, as
  // PrepareJpeg zeroed the struct.
  if (setjmp(jerr.jump)) {
    jpeg_destroy_decompress(&cinfo);
    out->rgba.clear();
    return Fail(error, std::string("JPEG: ") + jerr.message);
  }
  jpeg_create_decompress(&cinfo);
  // This and the progress pointer must follow jpeg_create_decompress, which creates mem and clears
  // most of the struct.
  cinfo.mem->max_memory_to_use = kMaxJpegWorkingBytes;
  cinfo.progress = &progress.pub;
  jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  // TRUE makes a stream that holds only tables and no image an error.
  jpeg_read_header(&cinfo, TRUE);
  // Must come before jpeg_start_decompress, which allocates working memory and, for a progressive
  // file, reads through the scans.
  if (cinfo.image_width == 0 || cinfo.image_height == 0 || cinfo.image_width > kMaxSide ||
      cinfo.image_height > kMaxSide || uint64_t{cinfo.image_width} * cinfo.image_height > kMaxPixels) {
    std::string msg = "JPEG: image size " + std::to_string(cinfo.image_width) + "x" +
                      std::to_string(cinfo.image_height) + " is out of range";
    jpeg_destroy_decompress(&cinfo);
    return Fail(error, msg);
  }
  // An extension of libjpeg-turbo that writes RGBA directly with alpha 255. jpeg_read_header sets
  // a default here, so the choice has to follow it.
  cinfo.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&cinfo);
  const size_t stride = size_t{cinfo.output_width} * 4;
  try {
    out->rgba.assign(stride * cinfo.output_height, 0);
  } catch (...) {
    jpeg_destroy_decompress(&cinfo);
    throw;
  }
  // The library advances output_scanline itself, so the row address is worked out afresh on each
  // pass.
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out->rgba.data() + stride * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  out->width = static_cast<int>(cinfo.output_width);
  out->height = static_cast<int>(cinfo.output_height);
  // Can still meet damage and jump back after the size was stored; DecodeImage then drops the
  // whole image.
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// Relies on EncodeJpeg having matched the pixel buffer to the dimensions, as rows are addressed
// without further checks. Failure returns only false; the library's message is not passed on.
bool EncodeJpegInto(const Image& image, int quality, std::vector<uint8_t>* out) {
  jpeg_compress_struct cinfo;
  JpegError jerr;
  unsigned char* mem = nullptr;
  unsigned long memSize = 0;
  PrepareJpeg(cinfo, jerr);
  if (setjmp(jerr.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(mem);
    return false;
  }
  jpeg_create_compress(&cinfo);
  // libjpeg allocates and enlarges this buffer with malloc, hence std::free on both ways out. mem
  // and memSize are final only after jpeg_finish_compress.
  jpeg_mem_dest(&cinfo, &mem, &memSize);
  cinfo.image_width = static_cast<JDIMENSION>(image.width);
  cinfo.image_height = static_cast<JDIMENSION>(image.height);
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_EXT_RGBA;
  // Derives its settings from in_color_space, so the input fields must be filled in first.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  const size_t stride = static_cast<size_t>(image.width) * 4;
  while (cinfo.next_scanline < cinfo.image_height) {
    // The interface wants a non-const row, but the compressor only reads from it.
    JSAMPROW row = const_cast<JSAMPROW>(image.rgba.data() + stride * cinfo.next_scanline);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  out->assign(mem, mem + memSize);
  std::free(mem);
  return true;
}

// ---- WAV

uint16_t LE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened before shifting; as a plain int, a top byte of 0x80 or more would be
// shifted into the sign bit.
uint32_t LE32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

}  // namespace

// The lengths are tested before the bytes, so empty or tiny input is simply Unknown. For JPEG, the
// start marker FF D8 must be followed by the FF that opens the next marker.
ImageFormat SniffImage(std::span<const uint8_t> b) {
  static const uint8_t png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (b.size() >= 8 && std::memcmp(b.data(), png, 8) == 0) return ImageFormat::Png;
  if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return ImageFormat::Jpeg;
  return ImageFormat::Unknown;
}

// The decoders fill a local image, so a half-written one never reaches the caller.
std::optional<Image> DecodeImage(std::span<const uint8_t> bytes, std::string* error) {
  Image img;
  bool ok = false;
  switch (SniffImage(bytes)) {
    case ImageFormat::Png:
      ok = DecodePngInto(bytes, &img, error);
      break;
    case ImageFormat::Jpeg:
      ok = DecodeJpegInto(bytes, &img, error);
      break;
    case ImageFormat::Unknown:
      ok = Fail(error, "not a PNG or JPEG image");
      break;
  }
  if (!ok) return std::nullopt;
  return img;
}

std::vector<uint8_t> EncodePng(const Image& image) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(image.width);
  img.height = static_cast<png_uint_32>(image.height);
  img.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With a null buffer libpng only works out the size needed; the second call writes the data.
  if (!png_image_write_to_memory(&img, nullptr, &size, 0, image.rgba.data(), 0, nullptr))
    throw std::runtime_error(std::string("PNG encode: ") + img.message);
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&img, out.data(), &size, 0, image.rgba.data(), 0, nullptr))
    throw std::runtime_error(std::string("PNG encode: ") + img.message);
  // The second call sets size to the bytes really written, so the vector is cut to that.
  out.resize(size);
  return out;
}

std::vector<uint8_t> EncodeJpeg(const Image& image, int quality) {
  // The row addresses come from the width and height alone, so the buffer must match exactly: a
  // 2x3 image needs 24 bytes.
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4)
    throw std::invalid_argument("JPEG encode: image size does not match its pixels");
  std::vector<uint8_t> out;
  if (!EncodeJpegInto(image, quality, &out)) throw std::runtime_error("JPEG encode failed");
  return out;
}

// Format and data chunks are collected in whatever order they come and judged after the walk; a
// repeated chunk replaces the earlier one. The size field in the RIFF header is not consulted.
std::optional<Sound> DecodeWav(std::span<const uint8_t> b, std::string* error) {
  auto fail = [&](std::string why) -> std::optional<Sound> {
    Fail(error, "WAV: " + why);
    return std::nullopt;
  };
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
    return fail("not a RIFF WAVE file");
  size_t pos = 12;
  bool haveFmt = false;
  uint16_t tag = 0, channels = 0, blockAlign = 0, bits = 0;
  uint32_t rate = 0;
  std::span<const uint8_t> data;
  bool haveData = false;
  // pos never passes the end, so the subtraction cannot wrap. Fewer than 8 leftover bytes cannot
  // hold a chunk header and are ignored.
  while (b.size() - pos >= 8) {
    const uint8_t* h = b.data() + pos;
    uint32_t len = LE32(h + 4);
    pos += 8;
    // A truncated last chunk (common for the data chunk of a cut-off file)
    // is taken up to the end of the file.
    size_t avail = std::min<size_t>(len, b.size() - pos);
    std::span<const uint8_t> body = b.subspan(pos, avail);
    if (std::memcmp(h, "fmt ", 4) == 0) {
      if (body.size() < 16) return fail("fmt chunk too short");
      tag = LE16(body.data());
      channels = LE16(body.data() + 2);
      rate = LE32(body.data() + 4);
      blockAlign = LE16(body.data() + 12);
      bits = LE16(body.data() + 14);
      // The extensible form puts the real format tag at offset 24, so 26 bytes are needed to read
      // it.
      if (tag == 0xFFFE) {
        if (body.size() < 26) return fail("extensible fmt chunk too short");
        tag = LE16(body.data() + 24);  // first two bytes of the sub-format GUID
      }
      haveFmt = true;
    } else if (std::memcmp(h, "data", 4) == 0) {
      data = body;
      haveData = true;
    }
    pos += avail;
    if (avail < len) break;
    // A 5-byte chunk is followed by one pad byte that its length does not count; without this step
    // the next header would be read one byte early.
    if ((len & 1) && pos < b.size()) ++pos;  // chunks are padded to even length
  }
  if (!haveFmt) return fail("no fmt chunk");
  if (!haveData) return fail("no data chunk");
  if (channels == 0 || channels > 64) return fail("unsupported channel count " + std::to_string(channels));
  if (rate == 0 || rate > 1000000) return fail("unsupported sample rate " + std::to_string(rate));
  const bool isFloat = tag == 3;
  if (tag != 1 && !isFloat) return fail("unsupported sample format " + std::to_string(tag));
  if (isFloat ? (bits != 32 && bits != 64) : (bits != 8 && bits != 16 && bits != 24 && bits != 32))
    return fail("unsupported sample size " + std::to_string(bits));
  const size_t bytesPerSample = bits / 8u;
  // 16-bit stereo must state 2*2 = 4. Since size and channels are non-zero by now, this also rules
  // out a zero divisor below.
  if (blockAlign != bytesPerSample * channels) return fail("block alignment does not match the format");
  Sound s;
  s.channels = channels;
  s.frequency = static_cast<int>(rate);
  // Rounds down, so an unfinished last frame is dropped: 10 bytes of 4-byte frames give 2 frames.
  s.frames = data.size() / blockAlign;
  const size_t n = s.frames * channels;
  s.samples.resize(n);
  const uint8_t* p = data.data();
  for (size_t i = 0; i < n; ++i, p += bytesPerSample) {
    float v = 0.0f;
    if (isFloat) {
      if (bits == 32) {
        uint32_t u = LE32(p);
        // Copies the bit pattern. Float samples are not clamped, so values beyond -1..1 stay as
        // stored.
        std::memcpy(&v, &u, 4);
      } else {
        uint64_t u = uint64_t{LE32(p)} | (uint64_t{LE32(p + 4)} << 32);
        double d;
        std::memcpy(&d, &u, 8);
        v = static_cast<float>(d);
      }
    } else if (bits == 8) {
      // 8-bit WAV is unsigned with silence at 128: 0 becomes -1.0 and 255 about 0.992.
      v = (static_cast<int>(p[0]) - 128) / 128.0f;
    } else if (bits == 16) {
      v = static_cast<int16_t>(LE16(p)) / 32768.0f;
    } else if (bits == 24) {
      // Placing the three bytes at the top of the word lets the shift back down extend the sign:
      // FF FF FF becomes 0xFFFFFF00 and then -1.
      int32_t x = static_cast<int32_t>((uint32_t{p[0]} << 8) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 24)) >> 8;
      v = static_cast<float>(x / 8388608.0);
    } else {
      // Divides in double, because a float cannot hold every 32-bit integer exactly.
      v = static_cast<float>(static_cast<int32_t>(LE32(p)) / 2147483648.0);
    }
    s.samples[i] = v;
  }
  return s;
}

std::vector<uint8_t> EncodeWav16(int channels, int frequency, std::span<const float> samples) {
  if (channels <= 0 || frequency <= 0) throw std::invalid_argument("WAV encode: bad format");
  std::vector<uint8_t> out;
  auto u16 = [&](uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  const uint32_t dataLen = static_cast<uint32_t>(samples.size() * 2);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // Counts what follows this field: 36 bytes of remaining header plus the data. Two stereo frames
  // make 8 data bytes, so 44 is stored in a file of 52 bytes.
  u32(36 + dataLen);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  u32(16);
  u16(1);
  u16(static_cast<uint32_t>(channels));
  u32(static_cast<uint32_t>(frequency));
  u32(static_cast<uint32_t>(frequency * channels * 2));
  u16(static_cast<uint32_t>(channels * 2));
  u16(16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  u32(dataLen);
  for (float f : samples) {
    // Clamping first keeps the scaled value within 16 bits; 1.5 is written like 1.0.
    float c = f < -1.0f ? -1.0f : (f > 1.0f ? 1.0f : f);
    // Scales by 32767 while DecodeWav divides by 32768, so 1.0 comes back as about 0.99997 and
    // -32768 is never written.
    long v = std::lround(c * 32767.0f);
    u16(static_cast<uint16_t>(static_cast<int16_t>(v)));
  }
  return out;
}

}  // namespace engine::assetcodec
