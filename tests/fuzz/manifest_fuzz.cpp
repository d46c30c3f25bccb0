// Package manifests as a server or a damaged cache hands them over.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "platform/packages/packages.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vesko::fuzz::QuietLog();
  try {
    const engine::PackageManifest m = engine::PackageManifest::FromText(vesko::fuzz::Text(data, size));
    // A manifest that was read is written out and read back the same.
    const engine::PackageManifest again = engine::PackageManifest::FromText(m.ToJson().dump(1));
    if (again.bundles.size() != m.bundles.size() || again.version != m.version) __builtin_trap();
  } catch (const std::invalid_argument&) {
  }
  return 0;
}
