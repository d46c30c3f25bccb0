#include "shell/services/BufferHelper.h"

#include <cstring>
#include <stdexcept>

#include "platform/data/base64.h"
#include "platform/data/text.h"
#include "shell/services/CompressHelper.h"

namespace vesko {

namespace {

constexpr std::size_t kNumberBytes = 4;
constexpr std::size_t kVector2Bytes = 2 * kNumberBytes;
constexpr std::size_t kVector3Bytes = 3 * kNumberBytes;

const std::vector<uint8_t>& Require(const std::optional<BufferHelper::Buffer>& buf, const char* function) {
  if (!buf) throw std::invalid_argument(std::string("BufferHelper.") + function + ": the buffer is absent");
  return buf->bytes;
}

// Four bytes from `p`, least significant first, as the bit pattern of T.
template <class T>
T Read32(const uint8_t* p) {
  static_assert(sizeof(T) == kNumberBytes);
  const uint32_t bits = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                        static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  T out;
  std::memcpy(&out, &bits, sizeof out);
  return out;
}

std::shared_ptr<engine::Texture2D> RequireTexture(std::shared_ptr<engine::Texture2D> tex, const char* function) {
  if (!tex || !tex->IsAlive())
    throw std::invalid_argument(std::string("BufferHelper.") + function + ": the texture is absent");
  return tex;
}

BufferHelper::Buffer Encoded(std::vector<uint8_t> bytes, const char* function) {
  if (bytes.empty())
    throw std::runtime_error(std::string("BufferHelper.") + function + ": the texture has no pixels to encode");
  return BufferHelper::Buffer{std::move(bytes)};
}

}  // namespace

BufferHelper::Buffer BufferHelper::FromString(std::optional<std::string> str) {
  if (!str) throw std::invalid_argument("BufferHelper.FromString: the text is absent");
  return Buffer{std::vector<uint8_t>(str->begin(), str->end())};
}

std::string BufferHelper::ToString(std::optional<Buffer> buf) { return engine::DecodeUtf8(Require(buf, "ToString")); }

std::shared_ptr<std::vector<float>> BufferHelper::ToFloat32Arr(std::optional<Buffer> buf) {
  const std::vector<uint8_t>& b = Require(buf, "ToFloat32Arr");
  auto out = std::make_shared<std::vector<float>>(b.size() / kNumberBytes);
  for (std::size_t i = 0; i < out->size(); ++i) (*out)[i] = Read32<float>(b.data() + kNumberBytes * i);
  return out;
}

std::shared_ptr<std::vector<int32_t>> BufferHelper::ToInt32Arr(std::optional<Buffer> buf) {
  const std::vector<uint8_t>& b = Require(buf, "ToInt32Arr");
  auto out = std::make_shared<std::vector<int32_t>>(b.size() / kNumberBytes);
  for (std::size_t i = 0; i < out->size(); ++i) (*out)[i] = Read32<int32_t>(b.data() + kNumberBytes * i);
  return out;
}

std::shared_ptr<std::vector<engine::Vec2f>> BufferHelper::ToVector2Arr(std::optional<Buffer> buf) {
  const std::vector<uint8_t>& b = Require(buf, "ToVector2Arr");
  auto out = std::make_shared<std::vector<engine::Vec2f>>(b.size() / kVector2Bytes);
  for (std::size_t i = 0; i < out->size(); ++i) {
    const uint8_t* p = b.data() + kVector2Bytes * i;
    (*out)[i] = engine::Vec2f{Read32<float>(p), Read32<float>(p + kNumberBytes)};
  }
  return out;
}

std::shared_ptr<std::vector<engine::Vec3f>> BufferHelper::ToVector3Arr(std::optional<Buffer> buf) {
  const std::vector<uint8_t>& b = Require(buf, "ToVector3Arr");
  auto out = std::make_shared<std::vector<engine::Vec3f>>(b.size() / kVector3Bytes);
  for (std::size_t i = 0; i < out->size(); ++i) {
    const uint8_t* p = b.data() + kVector3Bytes * i;
    (*out)[i] = engine::Vec3f{Read32<float>(p), Read32<float>(p + kNumberBytes), Read32<float>(p + 2 * kNumberBytes)};
  }
  return out;
}

std::string BufferHelper::ToBase64(std::optional<Buffer> buffer) {
  return engine::EncodeBase64(Require(buffer, "ToBase64"));
}

BufferHelper::Buffer BufferHelper::FromBase64(std::optional<std::string> strBase64) {
  if (!strBase64) throw std::invalid_argument("BufferHelper.FromBase64: the text is absent");
  return Buffer{engine::DecodeBase64(*strBase64)};
}

BufferHelper::Buffer BufferHelper::FromZip(std::optional<Buffer> buffer) {
  return Buffer{CompressHelper::UnzipBytes(Require(buffer, "FromZip"))};
}

BufferHelper::Buffer BufferHelper::ToZip(std::optional<Buffer> buffer) {
  return Buffer{CompressHelper::ZipBytes(Require(buffer, "ToZip"))};
}

BufferHelper::Buffer BufferHelper::Texture2Png(std::shared_ptr<engine::Texture2D> tex) {
  return Encoded(RequireTexture(std::move(tex), "Texture2Png")->EncodeToPNG(), "Texture2Png");
}

BufferHelper::Buffer BufferHelper::Texture2Jpg(std::shared_ptr<engine::Texture2D> tex) {
  return Encoded(RequireTexture(std::move(tex), "Texture2Jpg")->EncodeToJPG(kJpegQuality), "Texture2Jpg");
}

}  // namespace vesko
