// The package builder behind vesko-pack: turns a package's source folder into
// the files a content server serves and the application ships.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/packages/packages.h"

namespace vesko::pack {

// The byte every bundle file is XOR-ed with. It must equal the key the
// application's bundle stream descrambles with.
inline constexpr uint8_t kDefaultBundleKey = 0x5A;

struct Options {
  std::filesystem::path source;  // the package's source folder
  std::string package;           // package name, e.g. "DefaultPackage"
  std::string version;           // package version text ([A-Za-z0-9._-])
  std::filesystem::path out;     // server root: files go to <out>/<platform>/
  std::string platform = "pc";   // platform folder on the server
  uint8_t key = kDefaultBundleKey;
  // When set, every file is also placed in <builtin>/<package>/ and listed in
  // the "BuildinFileManifest" data asset written to `resources`.
  std::filesystem::path builtin;
  std::filesystem::path resources;
};

struct Result {
  engine::PackageManifest manifest;
  std::vector<std::filesystem::path> written;  // every file written
  std::vector<std::string> builtinFiles;       // names listed as built in
};

// Builds the package. Throws std::runtime_error with a message naming the
// file at fault; files already written stay (each is written atomically).
Result BuildPackage(const Options& options);

// Scrambles or descrambles in place (the same operation).
void Scramble(std::vector<uint8_t>& bytes, uint8_t key);

// Command line: vesko-pack --source DIR --package NAME --version VER --out DIR
//   [--platform pc] [--key 0x5A] [--builtin DIR --resources DIR]
// Returns the process exit code (0 done, 1 build failed, 2 bad arguments).
int Main(int argc, char** argv);

}  // namespace vesko::pack
