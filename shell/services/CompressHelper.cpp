#include "shell/services/CompressHelper.h"

#include <stdexcept>

#include "platform/data/base64.h"
#include "platform/data/gzip.h"
#include "platform/data/text.h"

namespace vesko {

namespace {

const std::string& RequireText(const std::optional<std::string>& s, const char* function) {
  if (!s) throw std::invalid_argument(std::string("CompressHelper.") + function + ": the text is absent");
  return *s;
}

std::span<const uint8_t> AsBytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace

std::vector<uint8_t> CompressHelper::ZipBytes(std::span<const uint8_t> bytes) { return engine::GzipCompress(bytes); }

std::vector<uint8_t> CompressHelper::UnzipBytes(std::span<const uint8_t> bytes) {
  return engine::GzipDecompress(bytes);
}

CompressHelper::Bytes CompressHelper::Zip(Bytes bytes) {
  if (!bytes) throw std::invalid_argument("CompressHelper.Zip: the byte array is absent");
  return std::make_shared<std::vector<uint8_t>>(ZipBytes(*bytes));
}

CompressHelper::Bytes CompressHelper::Unzip(Bytes bytes) {
  if (!bytes) throw std::invalid_argument("CompressHelper.Unzip: the byte array is absent");
  return std::make_shared<std::vector<uint8_t>>(UnzipBytes(*bytes));
}

std::string CompressHelper::ZipString(std::optional<std::string> str) {
  return engine::EncodeBase64(ZipBytes(AsBytes(RequireText(str, "ZipString"))));
}

std::string CompressHelper::UnzipString(std::optional<std::string> str) {
  // Not Base64: fails before anything is decompressed.
  const std::vector<uint8_t> packed = engine::DecodeBase64(RequireText(str, "UnzipString"));
  return engine::DecodeUtf8(UnzipBytes(packed));
}

std::string CompressHelper::ZipBuffer(std::optional<Buffer> buf) {
  if (!buf) throw std::invalid_argument("CompressHelper.ZipBuffer: the buffer is absent");
  return engine::EncodeBase64(ZipBytes(buf->bytes));
}

CompressHelper::Buffer CompressHelper::UnzipBuffer(std::optional<std::string> data) {
  const std::vector<uint8_t> packed = engine::DecodeBase64(RequireText(data, "UnzipBuffer"));
  return Buffer{UnzipBytes(packed)};
}

}  // namespace vesko
