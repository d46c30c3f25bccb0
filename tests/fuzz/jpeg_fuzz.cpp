// JPEG images as a bundle, a sprite or a script may hand them over.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/assets/codec.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  const auto image = engine::assetcodec::DecodeImage(vesko::fuzz::Bytes(data, size), &error);
  if (image && image->rgba.size() != static_cast<size_t>(image->width) * static_cast<size_t>(image->height) * 4)
    __builtin_trap();
  return 0;
}
