#include "tools/pack/pack.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <map>
#include <set>
#include <stdexcept>

#include "platform/assets/codec.h"

namespace vesko::pack {

namespace fs = std::filesystem;
namespace codec = engine::assetcodec;

namespace {

std::string Hex8(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%08x", v);
  return b;
}

// A folder path as a piece of a file name: lower case, [a-z0-9._-] only.
std::string NamePiece(const std::string& dir) {
  std::string out;
  for (unsigned char c : dir.empty() ? std::string("root") : dir) {
    if (std::isalnum(c) || c == '.' || c == '-') {
      out += static_cast<char>(std::tolower(c));
    } else {
      out += '_';
    }
  }
  // Keep names short; the CRC in the name keeps them apart.
  if (out.size() > 80) out = out.substr(0, 80);
  return out;
}

void WriteBytes(const fs::path& file, const std::vector<uint8_t>& bytes, std::vector<fs::path>& written) {
  engine::WriteFileAtomically(file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  written.push_back(file);
}

void WriteText(const fs::path& file, const std::string& text, std::vector<fs::path>& written) {
  engine::WriteFileAtomically(file, text);
  written.push_back(file);
}

}  // namespace

void Scramble(std::vector<uint8_t>& bytes, uint8_t key) {
  for (auto& b : bytes) b = static_cast<uint8_t>(b ^ key);
}

Result BuildPackage(const Options& o) {
  if (o.package.empty() || !engine::PackageManifest::IsSafeName(o.package))
    throw std::runtime_error("package name must be 1..128 of [A-Za-z0-9._-]: \"" + o.package + "\"");
  if (!engine::PackageManifest::IsSafeName(o.version))
    throw std::runtime_error("version must be 1..128 of [A-Za-z0-9._-]: \"" + o.version + "\"");
  if (!engine::PackageManifest::IsSafeName(o.platform))
    throw std::runtime_error("platform folder must be a plain name: \"" + o.platform + "\"");
  if (o.out.empty()) throw std::runtime_error("no output folder given");
  if (o.builtin.empty() != o.resources.empty()) throw std::runtime_error("--builtin and --resources go together");

  std::vector<engine::AssetImport::SourceAsset> sources;
  try {
    sources = engine::AssetImport::ScanFolder(o.source);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("source folder: ") + e.what());
  }

  // One bundle per folder, in address order.
  std::map<std::string, std::vector<const engine::AssetImport::SourceAsset*>> groups;
  for (const auto& s : sources) groups[fs::path(s.address).parent_path().generic_string()].push_back(&s);

  Result result;
  engine::PackageManifest& m = result.manifest;
  m.packageName = o.package;
  m.version = o.version;
  m.platform = o.platform;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  std::set<std::string> names;
  for (const auto& [dir, assets] : groups) {
    std::vector<codec::BundleEntry> entries;
    engine::PackageManifest::Bundle b;
    for (const auto* s : assets) {
      std::vector<uint8_t> payload;
      try {
        payload = engine::AssetImport::PayloadFromFile(s->file, s->kind);
      } catch (const std::exception& e) {
        throw std::runtime_error(s->file.string() + ": " + e.what());
      }
      // Refuse at build time what would fail at load time.
      std::string error;
      if (!engine::AssetImport::CreateAsset(s->kind, s->address, payload, &error))
        throw std::runtime_error(s->file.string() + ": " + error);
      entries.push_back({s->address, static_cast<uint8_t>(s->kind), std::move(payload)});
      b.assets.push_back({s->address, s->kind, {}});
    }
    std::vector<uint8_t> bytes = codec::EncodeBundle(entries);
    b.contentCrc = codec::ComputeContentCrc(bytes);
    Scramble(bytes, o.key);
    b.crc = codec::Crc32(bytes);
    b.size = bytes.size();
    std::string lower;
    for (unsigned char c : o.package) lower += static_cast<char>(std::tolower(c));
    b.name = lower + "_" + NamePiece(dir) + "_" + Hex8(b.crc) + ".bundle";
    if (!names.insert(b.name).second) throw std::runtime_error("two folders make the same bundle name " + b.name);
    m.bundles.push_back(std::move(b));
    files.emplace_back(m.bundles.back().name, std::move(bytes));
  }

  const std::string manifestText = m.ToJson().dump(1) + "\n";
  const std::string versionName = engine::PackageManifest::VersionFileName(o.package);
  const std::string manifestName = engine::PackageManifest::ManifestFileName(o.package, o.version);

  auto writeAll = [&](const fs::path& dir) {
    for (const auto& [name, bytes] : files) WriteBytes(dir / name, bytes, result.written);
    WriteText(dir / manifestName, manifestText, result.written);
    WriteText(dir / versionName, o.version, result.written);
  };
  try {
    writeAll(o.out / o.platform);
    if (!o.builtin.empty()) {
      writeAll(o.builtin / o.package);
      // The built-in list is shared by every package: keep what other
      // packages put there.
      fs::path listFile = o.resources / "BuildinFileManifest.asset";
      std::set<std::string> listed;
      std::error_code ec;
      if (fs::exists(listFile, ec)) {
        auto j = nlohmann::json::parse(engine::ReadFileText(listFile), nullptr, false);
        if (j.is_object() && j.contains("data") && j["data"].is_object() && j["data"].contains("BuildinFiles") &&
            j["data"]["BuildinFiles"].is_array()) {
          for (const auto& e : j["data"]["BuildinFiles"])
            if (e.is_string()) listed.insert(e.get<std::string>());
        } else {
          throw std::runtime_error(listFile.string() + " exists but is not a BuildinFileManifest data asset");
        }
      }
      for (const auto& [name, bytes] : files) {
        listed.insert(name);
        result.builtinFiles.push_back(name);
      }
      nlohmann::json doc;
      doc["type"] = "BuildinFileManifest";
      doc["data"]["BuildinFiles"] = std::vector<std::string>(listed.begin(), listed.end());
      WriteText(listFile, doc.dump(1) + "\n", result.written);
    }
  } catch (const std::runtime_error&) {
    throw;
  } catch (const std::exception& e) {
    throw std::runtime_error(e.what());
  }
  return result;
}

namespace {

const char kUsage[] =
    "usage: vesko-pack --source DIR --package NAME --version VER --out DIR\n"
    "                  [--platform pc] [--key 0x5A] [--builtin DIR --resources DIR]\n"
    "  --source     the package's source folder; assets are addressed by their\n"
    "               path inside it (\"Assets/Res/JS/bundle.txt\")\n"
    "  --out        server root; files are written to <out>/<platform>/\n"
    "  --platform   platform folder: pc, android, ios or webgl (default pc)\n"
    "  --key        scrambling byte of the bundle files (default 0x5A)\n"
    "  --builtin    also place the files in <builtin>/<package>/ (built-in files)\n"
    "  --resources  folder for the \"BuildinFileManifest\" data asset listing them\n";

bool ParseKey(const std::string& s, uint8_t& key) {
  try {
    size_t used = 0;
    unsigned long v = std::stoul(s, &used, 0);
    if (used != s.size() || v > 255) return false;
    key = static_cast<uint8_t>(v);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

int Main(int argc, char** argv) {
  Options o;
  auto usage = [](const std::string& why) {
    std::cerr << "vesko-pack: " << why << "\n" << kUsage;
    return 2;
  };
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (i + 1 >= argc) return usage("missing value after " + a);
    std::string v = argv[++i];
    if (a == "--source") {
      o.source = v;
    } else if (a == "--package") {
      o.package = v;
    } else if (a == "--version") {
      o.version = v;
    } else if (a == "--out") {
      o.out = v;
    } else if (a == "--platform") {
      o.platform = v;
    } else if (a == "--key") {
      if (!ParseKey(v, o.key)) return usage("--key must be a byte value (0..255, e.g. 0x5A): " + v);
    } else if (a == "--builtin") {
      o.builtin = v;
    } else if (a == "--resources") {
      o.resources = v;
    } else {
      return usage("unknown option " + a);
    }
  }
  if (o.source.empty() || o.package.empty() || o.version.empty() || o.out.empty())
    return usage("--source, --package, --version and --out are required");
  try {
    Result r = BuildPackage(o);
    std::cout << "vesko-pack: " << o.package << " " << o.version << ": " << r.manifest.bundles.size()
              << " bundle(s) in " << (o.out / o.platform).string() << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "vesko-pack: error: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace vesko::pack
