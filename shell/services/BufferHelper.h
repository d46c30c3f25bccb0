// Conversions between the script's byte buffers (ArrayBuffers) and texts,
// number and vector arrays, Base64, gzip and encoded images. Scripts reach
// them as Vesko.BufferHelper; nothing in the shell calls them.
//
// Numbers are read little-endian, bit for bit (NaN patterns and infinities
// pass); bytes after the last whole element are ignored. Every failure throws
// (no logging, no error values): an absent text, buffer or texture, text that
// is not Base64, data that is not one intact gzip member, a texture without
// pixels. Main thread only (buffers come from and go to the script).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/math/math.h"
#include "platform/script/binding.h"
#include "platform/script/binding_assets.h"

namespace vesko {

class BufferHelper final {
 public:
  BufferHelper() = delete;
  using Buffer = engine::script::ScriptByteBuffer;

  static Buffer FromString(std::optional<std::string> str);
  // Invalid UTF-8 becomes U+FFFD; a leading byte-order mark stays as U+FEFF.
  static std::string ToString(std::optional<Buffer> buf);
  static std::shared_ptr<std::vector<float>> ToFloat32Arr(std::optional<Buffer> buf);
  static std::shared_ptr<std::vector<int32_t>> ToInt32Arr(std::optional<Buffer> buf);
  static std::shared_ptr<std::vector<engine::Vec2f>> ToVector2Arr(std::optional<Buffer> buf);
  static std::shared_ptr<std::vector<engine::Vec3f>> ToVector3Arr(std::optional<Buffer> buf);
  static std::string ToBase64(std::optional<Buffer> buffer);
  static Buffer FromBase64(std::optional<std::string> strBase64);
  static Buffer FromZip(std::optional<Buffer> buffer);
  static Buffer ToZip(std::optional<Buffer> buffer);
  static Buffer Texture2Png(std::shared_ptr<engine::Texture2D> tex);
  // At quality 75.
  static Buffer Texture2Jpg(std::shared_ptr<engine::Texture2D> tex);

  static constexpr int kJpegQuality = 75;
};

}  // namespace vesko

ENGINE_SCRIPT_STATIC(vesko::BufferHelper, "Vesko.BufferHelper")
