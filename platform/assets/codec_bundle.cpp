/*
 * Writes and reads the bundle container, with one CRC routine serving both directions so that they
 * agree on which bytes count. Encoding checks all entries first, then appends header, table and
 * payloads and patches the CRC in last. Decoding goes from cheap to detailed: header, CRC, table
 * rows, payload ranges, exact length, repeated addresses. It copies the addresses but no payloads;
 * the result holds offsets into the caller's bytes, which the caller must keep to use them.
 */
#include "platform/assets/codec.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <unordered_set>

namespace engine::assetcodec {

namespace {

// The narrowing casts keep the low 8 bits, so 0x1234 is written as 34 12 on a host of any byte
// order.
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutU64(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Bounds-checked little-endian reader over a byte span.
class Reader {
 public:
  // pos must not exceed the size of b, or left() would wrap round to a huge value. The read
  // methods keep this true by checking before they advance.
  explicit Reader(std::span<const uint8_t> b, size_t pos = 0) : b_(b), pos_(pos) {}
  size_t pos() const { return pos_; }
  size_t left() const { return b_.size() - pos_; }
  // Like the other reads, a failed one changes neither the output nor the position.
  bool U8(uint8_t& v) {
    if (left() < 1) return false;
    v = b_[pos_++];
    return true;
  }
  bool U16(uint16_t& v) {
    if (left() < 2) return false;
    v = static_cast<uint16_t>(b_[pos_] | (b_[pos_ + 1] << 8));
    pos_ += 2;
    return true;
  }
  bool U32(uint32_t& v) {
    if (left() < 4) return false;
    v = 0;
    // Goes from the last byte to the first, shifting as it goes: 78 56 34 12 becomes 0x12345678.
    for (int i = 3; i >= 0; --i) v = (v << 8) | b_[pos_ + static_cast<size_t>(i)];
    pos_ += 4;
    return true;
  }
  bool U64(uint64_t& v) {
    if (left() < 8) return false;
    v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | b_[pos_ + static_cast<size_t>(i)];
    pos_ += 8;
    return true;
  }
  // Compares n with what is left instead of adding it to the position, so no length can overflow
  // the test. The bytes are copied as they are, without a UTF-8 check.
  bool Str(size_t n, std::string& s) {
    if (left() < n) return false;
    s.assign(reinterpret_cast<const char*>(b_.data() + pos_), n);
    pos_ += n;
    return true;
  }

 private:
  std::span<const uint8_t> b_;
  size_t pos_;
};

std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08x", v);
  return buf;
}

}  // namespace

// The seed is the CRC of the bytes that come before, so chained calls give the same value as one
// call over the joined bytes. Empty input returns the seed.
uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t seed) {
  uLong crc = seed;
  const uint8_t* p = bytes.data();
  size_t n = bytes.size();
  // crc32() takes a uInt length; feed large inputs in pieces.
  while (n > 0) {
    // Pieces of at most 1 GiB fit a uInt; 2.5 GiB takes three calls.
    uInt chunk = static_cast<uInt>(std::min<size_t>(n, 1u << 30));
    crc = crc32(crc, p, chunk);
    p += chunk;
    n -= chunk;
  }
  return static_cast<uint32_t>(crc);
}

std::vector<uint8_t> EncodeBundle(const std::vector<BundleEntry>& entries) {
  if (entries.size() > std::numeric_limits<uint32_t>::max()) throw std::invalid_argument("too many bundle entries");
  std::unordered_set<std::string_view> seen;
  // Used only to reserve memory. One entry with a 3-byte address and 10 payload bytes adds
  // 2+3+1+8+10 = 24, giving a bundle of 40 bytes.
  size_t total = kBundleHeaderSize;
  for (const auto& e : entries) {
    if (e.address.empty()) throw std::invalid_argument("bundle entry with an empty address");
    // The table stores the length as a u16; a longer address would be cut by the cast below.
    if (e.address.size() > 0xFFFF)
      throw std::invalid_argument("bundle entry address too long: " + e.address.substr(0, 64));
    if (!seen.insert(e.address).second) throw std::invalid_argument("bundle entry address repeated: " + e.address);
    total += 2 + e.address.size() + 1 + 8 + e.bytes.size();
  }
  std::vector<uint8_t> out;
  out.reserve(total);
  for (char c : kBundleMagic) out.push_back(static_cast<uint8_t>(c));
  PutU16(out, kBundleFormatVersion);
  PutU16(out, 0);
  PutU32(out, 0);  // CRC, filled in below
  PutU32(out, static_cast<uint32_t>(entries.size()));
  for (const auto& e : entries) {
    PutU16(out, static_cast<uint16_t>(e.address.size()));
    out.insert(out.end(), e.address.begin(), e.address.end());
    out.push_back(e.kind);
    PutU64(out, e.bytes.size());
  }
  // The file stores no offsets, so payloads must follow in exactly the order of the table rows.
  for (const auto& e : entries) out.insert(out.end(), e.bytes.begin(), e.bytes.end());
  // Computed once all other bytes are final. The zero placeholder does not matter, as the CRC
  // field is left out of the sum.
  uint32_t crc = ComputeContentCrc(out);
  for (int i = 0; i < 4; ++i) out[8 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
  return out;
}

// Input shorter than a header is hashed whole; both callers in this file pass at least 16 bytes.
uint32_t ComputeContentCrc(std::span<const uint8_t> bundle) {
  if (bundle.size() < kBundleHeaderSize) return Crc32(bundle);
  // Everything but the CRC field itself.
  return Crc32(bundle.subspan(12), Crc32(bundle.first(8)));
}

std::optional<std::vector<DecodedEntry>> DecodeBundle(std::span<const uint8_t> bundle, uint32_t expectedCrc,
                                                      std::string* error) {
  auto fail = [&](std::string why) -> std::optional<std::vector<DecodedEntry>> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  if (bundle.size() < kBundleHeaderSize) return fail("not an asset bundle: too short");
  if (std::memcmp(bundle.data(), kBundleMagic, 4) != 0) return fail("not an asset bundle: bad magic");
  Reader r(bundle, 4);
  uint16_t version = 0, flags = 0;
  uint32_t storedCrc = 0, count = 0;
  // These results can be ignored: the size check guarantees the 12 bytes read here, which leave
  // the reader at 16, the start of the table.
  r.U16(version);
  r.U16(flags);
  r.U32(storedCrc);
  r.U32(count);
  if (version != kBundleFormatVersion) return fail("unsupported asset bundle version " + std::to_string(version));
  if (flags != 0) return fail("unsupported asset bundle flags " + std::to_string(flags));
  // Checked before the count or any length is used, so accidental damage is reported as such and
  // not as a strange table.
  uint32_t actual = ComputeContentCrc(bundle);
  if (actual != storedCrc) return fail("asset bundle is corrupt: CRC " + Hex(actual) + " != stored " + Hex(storedCrc));
  if (expectedCrc != 0 && actual != expectedCrc)
    return fail("asset bundle CRC mismatch: " + Hex(actual) + " != expected " + Hex(expectedCrc));
  // Each table row takes at least 11 bytes; a count beyond that is corrupt
  // and must not drive a huge allocation.
  if (count > r.left() / 11) return fail("asset bundle table overruns the file");
  std::vector<DecodedEntry> entries;
  entries.reserve(count);
  // Sizes stay 64-bit until they are known to fit in the bundle; only then are they narrowed to
  // size_t.
  std::vector<uint64_t> sizes;
  sizes.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    DecodedEntry e;
    uint16_t len = 0;
    uint64_t size = 0;
    // The short-circuit order is the field order of a row. A zero length is refused because
    // EncodeBundle never writes an empty address.
    if (!r.U16(len) || len == 0 || !r.Str(len, e.address) || !r.U8(e.kind) || !r.U64(size))
      return fail("asset bundle table is truncated or invalid at entry " + std::to_string(i));
    entries.push_back(std::move(e));
    sizes.push_back(size);
  }
  // The first payload starts where the table ends. With a single 3-byte address that is 16+14 =
  // 30, and a 10-byte payload moves pos to 40.
  size_t pos = r.pos();
  for (size_t i = 0; i < entries.size(); ++i) {
    // pos never passes the bundle's size, so the subtraction cannot wrap, whereas adding a forged
    // 64-bit size to pos could.
    if (sizes[i] > bundle.size() - pos) return fail("asset bundle payload overruns the file: " + entries[i].address);
    entries[i].offset = pos;
    entries[i].size = static_cast<size_t>(sizes[i]);
    pos += entries[i].size;
  }
  if (pos != bundle.size()) return fail("asset bundle has trailing bytes");
  // The views point into the strings of entries, so the set is built only once that vector has
  // stopped changing.
  std::unordered_set<std::string_view> seen;
  for (const auto& e : entries)
    if (!seen.insert(e.address).second) return fail("asset bundle repeats address " + e.address);
  return entries;
}

}  // namespace engine::assetcodec
