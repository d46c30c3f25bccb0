// WAV files as a bundle may carry them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/assets/codec.h"
#include "tests/fuzz/fuzz_support.h"

// Decodes the input as WAV and traps when a decoded sound's sample count differs from frames times
// channels; refused input passes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  const auto sound = engine::assetcodec::DecodeWav(vesko::fuzz::Bytes(data, size), &error);
  if (sound && sound->samples.size() != sound->frames * static_cast<size_t>(sound->channels)) __builtin_trap();
  return 0;
}
