// Bundles as the server or a damaged cache hands them over (descrambled), and
// every asset kind behind them. A mutated bundle would almost always stop at
// its CRC, leaving the asset decoders unfuzzed: each input is read once as it
// is and once with its CRC made right.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/assets/assets.h"
#include "platform/assets/codec.h"
#include "tests/fuzz/fuzz_support.h"

namespace codec = engine::assetcodec;

namespace {

constexpr size_t kCrcOffset = 8;
constexpr int kCrcBytes = 4;

void ReadEveryAsset(const std::vector<uint8_t>& bundle) {
  std::string error;
  const auto entries = codec::DecodeBundle(bundle, 0, &error);
  if (!entries) return;
  for (const auto& e : *entries) {
    if (!engine::IsConcreteKind(e.kind)) continue;
    const std::span<const uint8_t> payload = std::span<const uint8_t>(bundle).subspan(e.offset, e.size);
    engine::AssetImport::CreateAsset(static_cast<engine::AssetKind>(e.kind), e.address, payload, &error);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vesko::fuzz::QuietLog();
  std::vector<uint8_t> bundle(data, data + size);
  ReadEveryAsset(bundle);
  if (bundle.size() < codec::kBundleHeaderSize) return 0;
  const uint32_t crc = codec::ComputeContentCrc(bundle);
  for (int i = 0; i < kCrcBytes; ++i)
    bundle[kCrcOffset + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
  ReadEveryAsset(bundle);
  return 0;
}
