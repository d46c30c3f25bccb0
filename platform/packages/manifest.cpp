/*
 * Converts a package manifest to and from JSON and checks it strictly on the way in. Text goes
 * through FromText to FromJson, which reads each field with the Need helpers and throws
 * std::invalid_argument at the first problem, so a caller gets a complete manifest or none. A
 * non-empty simulateRoot switches both directions to the simulated form, where bundles carry no
 * size or checksums but each asset names its file. The name rules matter beyond parsing, because
 * bundle names and versions become file names on disk.
 */
#include <set>

#include "platform/packages/packages.h"

namespace engine {

namespace {

// The result refers into j and is valid only as long as j is. The where text starts the message,
// as in: package manifest bundle 2: missing "name".
const nlohmann::json& Need(const nlohmann::json& j, const char* key, const std::string& where) {
  auto it = j.find(key);
  if (it == j.end()) throw std::invalid_argument(where + ": missing \"" + key + "\"");
  return *it;
}

std::string NeedText(const nlohmann::json& j, const char* key, const std::string& where) {
  const auto& v = Need(j, key, where);
  if (!v.is_string()) throw std::invalid_argument(where + ": \"" + key + "\" must be a text");
  return v.get<std::string>();
}

uint64_t NeedUnsigned(const nlohmann::json& j, const char* key, const std::string& where, uint64_t max) {
  const auto& v = Need(j, key, where);
  // Parsed JSON stores non-negative whole numbers as unsigned, but a value built in code from an
  // int is signed, so both are accepted. -1 and 2.0 are refused.
  if (!v.is_number_unsigned() && !(v.is_number_integer() && v.get<int64_t>() >= 0))
    throw std::invalid_argument(where + ": \"" + key + "\" must be a whole number >= 0");
  uint64_t u = v.get<uint64_t>();
  if (u > max) throw std::invalid_argument(where + ": \"" + key + "\" is out of range");
  return u;
}

}  // namespace

// Accepts 1 to 128 ASCII letters, digits, dots, underscores and hyphens. With no separators
// allowed and "." and ".." refused, a name joined to a folder stays one entry directly inside it.
bool PackageManifest::IsSafeName(std::string_view n) {
  if (n.empty() || n.size() > 128 || n == "." || n == "..") return false;
  for (char c : n) {
    bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::string PackageManifest::VersionFileName(std::string_view packageName) {
  return std::string(packageName) + ".version";
}

// Package main at version 1.2 gives main_1.2.json. The version is part of the name, so manifests
// of several versions can lie side by side.
std::string PackageManifest::ManifestFileName(std::string_view packageName, std::string_view version) {
  return std::string(packageName) + "_" + std::string(version) + ".json";
}

nlohmann::json PackageManifest::ToJson() const {
  nlohmann::json j;
  j["package"] = packageName;
  j["version"] = version;
  j["platform"] = platform;
  if (!simulateRoot.empty()) j["simulateRoot"] = simulateRoot;
  nlohmann::json bs = nlohmann::json::array();
  for (const auto& b : bundles) {
    nlohmann::json jb;
    jb["name"] = b.name;
    // Simulated bundles have no built file to measure, and FromJson does not ask for these fields
    // when simulateRoot is set. The two conditions have to stay in step.
    if (simulateRoot.empty()) {
      jb["size"] = b.size;
      jb["crc"] = b.crc;
      jb["contentCrc"] = b.contentCrc;
    }
    nlohmann::json as = nlohmann::json::array();
    for (const auto& a : b.assets) {
      nlohmann::json ja;
      ja["address"] = a.address;
      ja["kind"] = std::string(KindName(a.kind));
      if (!a.file.empty()) ja["file"] = a.file;
      as.push_back(std::move(ja));
    }
    jb["assets"] = std::move(as);
    bs.push_back(std::move(jb));
  }
  j["bundles"] = std::move(bs);
  return j;
}

// Optional fields are platform, simulateRoot and, outside simulation, an asset's file; the rest
// must be present. Unknown keys are ignored.
PackageManifest PackageManifest::FromJson(const nlohmann::json& j) {
  const std::string where = "package manifest";
  if (!j.is_object()) throw std::invalid_argument(where + ": not a JSON object");
  PackageManifest m;
  m.packageName = NeedText(j, "package", where);
  m.version = NeedText(j, "version", where);
  // The version is later put into the manifest's file name, so it must follow the same rules as a
  // bundle name.
  if (!IsSafeName(m.version)) throw std::invalid_argument(where + ": invalid version \"" + m.version + "\"");
  if (j.contains("platform")) m.platform = NeedText(j, "platform", where);
  if (j.contains("simulateRoot")) m.simulateRoot = NeedText(j, "simulateRoot", where);
  const bool simulated = !m.simulateRoot.empty();
  const auto& bs = Need(j, "bundles", where);
  if (!bs.is_array()) throw std::invalid_argument(where + ": \"bundles\" must be an array");
  // Both sets span the whole manifest, not one bundle. An address must lead to exactly one asset,
  // since Activate maps it to a single bundle and asset index.
  std::set<std::string, std::less<>> names, addresses;
  for (size_t i = 0; i < bs.size(); ++i) {
    const auto& jb = bs[i];
    std::string w = where + " bundle " + std::to_string(i);
    if (!jb.is_object()) throw std::invalid_argument(w + ": not an object");
    Bundle b;
    b.name = NeedText(jb, "name", w);
    if (!IsSafeName(b.name)) throw std::invalid_argument(w + ": invalid file name \"" + b.name + "\"");
    if (!names.insert(b.name).second) throw std::invalid_argument(w + ": file name repeated: " + b.name);
    if (!simulated) {
      // The size limit is 2^40 bytes, or 1 TiB. The limits on the two checksums make the casts to
      // 32 bits lossless.
      b.size = NeedUnsigned(jb, "size", w, uint64_t{1} << 40);
      b.crc = static_cast<uint32_t>(NeedUnsigned(jb, "crc", w, 0xFFFFFFFFu));
      b.contentCrc = static_cast<uint32_t>(NeedUnsigned(jb, "contentCrc", w, 0xFFFFFFFFu));
    }
    const auto& as = Need(jb, "assets", w);
    if (!as.is_array()) throw std::invalid_argument(w + ": \"assets\" must be an array");
    for (const auto& ja : as) {
      if (!ja.is_object()) throw std::invalid_argument(w + ": asset entry is not an object");
      AssetEntry a;
      a.address = NeedText(ja, "address", w);
      if (a.address.empty()) throw std::invalid_argument(w + ": empty asset address");
      std::string kind = NeedText(ja, "kind", w);
      auto k = KindFromName(kind);
      // A known name is not enough: an entry describes a real asset, so a kind that is not
      // concrete is refused as well.
      if (!k || !IsConcreteKind(static_cast<uint8_t>(*k)))
        throw std::invalid_argument(w + ": unknown asset kind \"" + kind + "\"");
      a.kind = *k;
      if (ja.contains("file")) a.file = NeedText(ja, "file", w);
      if (simulated && a.file.empty()) throw std::invalid_argument(w + ": simulated asset without \"file\"");
      if (!addresses.insert(a.address).second) throw std::invalid_argument(w + ": address repeated: " + a.address);
      b.assets.push_back(std::move(a));
    }
    m.bundles.push_back(std::move(b));
  }
  return m;
}

PackageManifest PackageManifest::FromText(std::string_view text) {
  // Parsing runs with exceptions off, so broken JSON is reported as the same std::invalid_argument
  // as any other manifest error.
  auto j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded()) throw std::invalid_argument("package manifest: not valid JSON");
  return FromJson(j);
}

}  // namespace engine
