// gzip (RFC 1952) of whole byte arrays in memory, by zlib.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace engine {

// Data that is not one complete gzip member; what() carries zlib's reason.
class GzipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One gzip member: header with modification time 0, no name and operating
// system 3 (Unix), deflate at zlib's default level, CRC-32 and length.
// Zero bytes compress to zero bytes (no member at all).
std::vector<uint8_t> GzipCompress(std::span<const uint8_t> bytes);
// The content of the first gzip member; bytes after its trailer are ignored.
// Zero bytes give zero bytes. Throws GzipError for anything else that is not
// a complete, intact member: zlib or raw deflate data, a bad header, damaged
// deflate data, a wrong CRC-32 or length, or data that ends early.
std::vector<uint8_t> GzipDecompress(std::span<const uint8_t> bytes);

}  // namespace engine
