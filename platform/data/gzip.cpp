#include "platform/data/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <string>

namespace engine {

namespace {

constexpr int kGzipWindowBits = 15 + 16;  // a 32 KiB window, gzip wrapping only
constexpr int kMemoryLevel = 8;
constexpr int kOsUnix = 3;
constexpr std::size_t kMaxChunk = std::numeric_limits<uInt>::max();
constexpr std::size_t kFirstInflateGuess = 4;  // output / input, grown by doubling
// Deflate expands at most about 1032 times; a size hint beyond that is not
// the member's own.
constexpr std::size_t kMaxDeflateRatio = 1032;
constexpr std::size_t kTrailerSizeBytes = 4;
constexpr std::size_t kMinOutput = 64;

// The output size to start with: the length the last four bytes give when the
// data is one whole member (so mostly one allocation of the right size), else
// a multiple of the input. Only a guess: the output grows as needed.
std::size_t FirstOutputSize(std::span<const uint8_t> bytes) {
  std::size_t guess = bytes.size() * kFirstInflateGuess;
  if (bytes.size() >= kTrailerSizeBytes) {
    const uint8_t* t = bytes.data() + bytes.size() - kTrailerSizeBytes;
    const std::size_t isize = static_cast<std::size_t>(t[0]) | static_cast<std::size_t>(t[1]) << 8 |
                              static_cast<std::size_t>(t[2]) << 16 | static_cast<std::size_t>(t[3]) << 24;
    // One byte to spare, so the output is not full before the trailer is read.
    if (isize > 0 && isize <= bytes.size() * kMaxDeflateRatio) guess = isize + 1;
  }
  return std::max(guess, kMinOutput);
}

uInt Chunk(std::size_t remaining) { return static_cast<uInt>(std::min(remaining, kMaxChunk)); }

std::string Reason(const z_stream& s, int code) {
  if (s.msg) return s.msg;
  return zError(code);
}

struct Deflater {
  z_stream s{};
  ~Deflater() { deflateEnd(&s); }
};
struct Inflater {
  z_stream s{};
  ~Inflater() { inflateEnd(&s); }
};

}  // namespace

std::vector<uint8_t> GzipCompress(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return {};
  Deflater d;
  int rc = deflateInit2(&d.s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY);
  if (rc != Z_OK) throw GzipError("gzip compression could not start: " + Reason(d.s, rc));
  gz_header header{};
  header.time = 0;
  header.os = kOsUnix;
  rc = deflateSetHeader(&d.s, &header);
  if (rc != Z_OK) throw GzipError("gzip compression could not start: " + Reason(d.s, rc));
  // The bound of this stream (gzip wrapping); the whole member fits at once.
  std::vector<uint8_t> out(deflateBound(&d.s, static_cast<uLong>(bytes.size())));
  d.s.next_in = const_cast<Bytef*>(bytes.data());
  d.s.next_out = out.data();
  std::size_t inLeft = bytes.size();
  std::size_t outLeft = out.size();
  for (;;) {
    const uInt in = Chunk(inLeft);
    const uInt outChunk = Chunk(outLeft);
    d.s.avail_in = in;
    d.s.avail_out = outChunk;
    rc = deflate(&d.s, in == inLeft ? Z_FINISH : Z_NO_FLUSH);
    inLeft -= in - d.s.avail_in;
    outLeft -= outChunk - d.s.avail_out;
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK && rc != Z_BUF_ERROR) throw GzipError("gzip compression failed: " + Reason(d.s, rc));
    if (outLeft == 0) throw GzipError("gzip compression failed: output exceeds its bound");
  }
  out.resize(out.size() - outLeft);
  return out;
}

std::vector<uint8_t> GzipDecompress(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return {};
  Inflater f;
  int rc = inflateInit2(&f.s, kGzipWindowBits);
  if (rc != Z_OK) throw GzipError("gzip decompression could not start: " + Reason(f.s, rc));
  std::vector<uint8_t> out(FirstOutputSize(bytes));
  std::size_t produced = 0;
  std::size_t inLeft = bytes.size();
  f.s.next_in = const_cast<Bytef*>(bytes.data());
  for (;;) {
    if (produced == out.size()) out.resize(out.size() * 2);
    const uInt in = Chunk(inLeft);
    const uInt room = Chunk(out.size() - produced);
    f.s.avail_in = in;
    f.s.next_out = out.data() + produced;
    f.s.avail_out = room;
    rc = inflate(&f.s, Z_NO_FLUSH);
    inLeft -= in - f.s.avail_in;
    produced += room - f.s.avail_out;
    if (rc == Z_STREAM_END) break;
    if (rc == Z_BUF_ERROR && inLeft == 0 && f.s.avail_out > 0)
      throw GzipError("invalid gzip data: it ends before the end of its member");
    if (rc != Z_OK && rc != Z_BUF_ERROR) throw GzipError("invalid gzip data: " + Reason(f.s, rc));
    if (rc == Z_OK && inLeft == 0 && f.s.avail_out > 0)
      throw GzipError("invalid gzip data: it ends before the end of its member");
  }
  out.resize(produced);
  return out;
}

}  // namespace engine
