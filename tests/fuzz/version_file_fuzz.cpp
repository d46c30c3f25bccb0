// Package version files as the server or a damaged cache hands them over:
// what passes must name a manifest file that stays inside its folder.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/packages/packages.h"
#include "platform/packages/packages_internal.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vesko::fuzz::QuietLog();
  const std::string version = engine::packagedetail::Trim(std::string(vesko::fuzz::Text(data, size)));
  if (!engine::PackageManifest::IsSafeName(version)) return 0;
  const std::filesystem::path file =
      std::filesystem::path("manifests") / engine::PackageManifest::ManifestFileName("DefaultPackage", version);
  if (file.parent_path() != "manifests" || file.filename() == ".." || file.filename() == ".") __builtin_trap();
  return 0;
}
