// gzip for scripts: one member with modification time 0 and operating system
// 3 at zlib's default level, empty for empty input; Base64 text forms for
// texts and buffers. Scripts reach it as Vesko.CompressHelper; BufferHelper's
// ToZip and FromZip use Zip and Unzip.
//
// Unzip reads the first member only and checks it whole (header, data, CRC-32
// and length); data that ends before its member does fails. Every failure
// throws. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/script/binding.h"

namespace vesko {

class CompressHelper final {
 public:
  CompressHelper() = delete;
  using Bytes = std::shared_ptr<std::vector<uint8_t>>;
  using Buffer = engine::script::ScriptByteBuffer;

  // Byte arrays the script holds as host objects; none (anything that is not
  // a byte array) fails.
  static Bytes Zip(Bytes bytes);
  static Bytes Unzip(Bytes bytes);
  // Base64 of Zip of the UTF-8 bytes; "" for "".
  static std::string ZipString(std::optional<std::string> str);
  // Invalid UTF-8 in the content becomes U+FFFD.
  static std::string UnzipString(std::optional<std::string> str);
  static std::string ZipBuffer(std::optional<Buffer> buf);
  static Buffer UnzipBuffer(std::optional<std::string> data);

  // The same on plain bytes, for the other helpers.
  static std::vector<uint8_t> ZipBytes(std::span<const uint8_t> bytes);
  static std::vector<uint8_t> UnzipBytes(std::span<const uint8_t> bytes);
};

}  // namespace vesko

ENGINE_SCRIPT_STATIC(vesko::CompressHelper, "Vesko.CompressHelper")
