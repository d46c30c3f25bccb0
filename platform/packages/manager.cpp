// The package manager (every package by exact name, the per-frame service)
// and the editor simulation's manifest.
#include <map>

#include "platform/packages/packages.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

// The map owns the packages, while the default is only a weak reference that cannot keep a
// destroyed package alive. std::less<> allows lookups by string_view without building a string. A
// serviceId of 0 means no frame service is registered.
struct ManagerState {
  bool initialized = false;
  std::function<void(LogLevel, std::string_view)> logger;
  std::map<std::string, std::shared_ptr<AssetPackage>, std::less<>> packages;
  std::weak_ptr<AssetPackage> defaultPackage;
  int serviceId = 0;
};

ManagerState& M() {
  static ManagerState m;
  return m;
}

void RequireManager() {
  if (!M().initialized) throw PackageError("AssetPackageManager is not initialized");
}

// Includes the manager check, so callers that take a name need only this one.
void RequireName(std::string_view name) {
  RequireManager();
  if (name.empty()) throw PackageError("Package name is null or empty");
}

}  // namespace

void AssetPackageManager::Initialize(std::function<void(LogLevel, std::string_view)> logger) {
  auto& m = M();
  if (m.initialized) throw PackageError("AssetPackageManager is already initialized");
  m.initialized = true;
  m.logger = std::move(logger);
  m.serviceId = AddFrameService("packages", [] {
    if (!M().initialized) return;
    // Ticks run over a copy: a Tick may create or destroy packages, which would break iteration
    // over the map. The copied pointers also keep each package alive until the loop ends, and one
    // destroyed meanwhile ignores its Tick.
    std::vector<std::shared_ptr<AssetPackage>> all;
    for (auto& [name, p] : M().packages) all.push_back(p);
    for (auto& p : all) p->Tick();
  });
}

bool AssetPackageManager::IsInitialized() { return M().initialized; }

// Does nothing when not initialized. The logger and the initialized flag outlast the Destroy
// calls, so messages logged while packages close still reach the logger and manager calls made
// then do not throw.
void AssetPackageManager::Shutdown() {
  auto& m = M();
  if (!m.initialized) return;
  // Moved out first, so code that runs during Destroy finds an empty map rather than the one being
  // walked.
  auto packages = std::move(m.packages);
  m.packages.clear();
  for (auto& [name, p] : packages) p->Destroy();
  m.defaultPackage.reset();
  m.logger = nullptr;
  if (m.serviceId) RemoveFrameService(m.serviceId);
  m.serviceId = 0;
  m.initialized = false;
}

// Names match exactly. An unknown name gives null, but an empty one throws, as does a call before
// Initialize; ContainsPackage inherits both.
std::shared_ptr<AssetPackage> AssetPackageManager::TryGetPackage(std::string_view name) {
  RequireName(name);
  auto it = M().packages.find(name);
  return it == M().packages.end() ? nullptr : it->second;
}

std::shared_ptr<AssetPackage> AssetPackageManager::GetPackage(std::string_view name) {
  auto p = TryGetPackage(name);
  if (!p) throw PackageError("Not found package : " + std::string(name));
  return p;
}

bool AssetPackageManager::ContainsPackage(std::string_view name) { return TryGetPackage(name) != nullptr; }

// Only registers the package. It cannot load anything until its InitializeAsync operation has
// succeeded.
std::shared_ptr<AssetPackage> AssetPackageManager::CreatePackage(std::string_view name) {
  RequireName(name);
  if (M().packages.count(name)) throw PackageError("Package " + std::string(name) + " already existed");
  std::shared_ptr<AssetPackage> p(new AssetPackage(std::string(name)));
  M().packages.emplace(std::string(name), p);
  return p;
}

void AssetPackageManager::DestroyPackage(std::string_view name) {
  RequireName(name);
  auto it = M().packages.find(name);
  if (it == M().packages.end()) return;
  auto p = it->second;
  // Unregistered before Destroy, so code reacting to the shutdown no longer finds the package by
  // name. The local p keeps it alive until then.
  M().packages.erase(it);
  if (M().defaultPackage.lock() == p) M().defaultPackage.reset();
  p->Destroy();
}

void AssetPackageManager::SetDefaultPackage(const std::shared_ptr<AssetPackage>& package) {
  RequireManager();
  if (!package) throw PackageError("SetDefaultPackage: package is null");
  M().defaultPackage = package;
}

std::shared_ptr<AssetPackage> AssetPackageManager::GetDefaultPackage() {
  RequireManager();
  auto p = M().defaultPackage.lock();
  // A package that still exists but is no longer valid counts as no default.
  return p && p->IsValid() ? p : nullptr;
}

void AssetPackageManager::Log(LogLevel level, std::string_view message) {
  if (M().logger) {
    M().logger(level, message);
  } else {
    // Used when no logger was given or the manager is not running. The engine:: prefix is needed
    // because plain Log would name this function.
    engine::Log::Write(level, message);
  }
}
// ================================================================ editor simulation

namespace {
fs::path& SourceRootSetting() {
  static fs::path root;
  return root;
}
}  // namespace

void EditorSimulateModeHelper::SetSourceRoot(fs::path root) { SourceRootSetting() = std::move(root); }

fs::path EditorSimulateModeHelper::sourceRoot() {
  // An empty path means nothing was set. The fallback is a sibling of the resources folder:
  // /game/resources gives /game/assets.
  if (!SourceRootSetting().empty()) return SourceRootSetting();
  return Application::resourcesPath().parent_path() / "assets";
}

// Writes a manifest that points at source files instead of built bundles, and returns its path for
// EditorSimulateMode. The path is returned even if the package has no source folder, in which case
// nothing is written.
std::string EditorSimulateModeHelper::SimulateBuild(std::string_view packageName) {
  std::string name(packageName);
  fs::path out = Application::persistentDataPath() / "packages" / name / "simulate" / (name + "_Simulate.json");
  fs::path src = sourceRoot() / name;
  std::error_code ec;
  if (name.empty() || !fs::is_directory(src, ec)) return out.string();
  PackageManifest m;
  m.packageName = name;
  m.version = "Simulate";
  m.platform = "editor";
  m.simulateRoot = fs::absolute(src, ec).string();
  // One simulated bundle per folder, as the package builder groups them.
  std::map<std::string, PackageManifest::Bundle> groups;
  for (auto& a : AssetImport::ScanFolder(src)) {
    // The folder part of the address names the group: ui/icons/a.png goes to ui/icons, and a file
    // at the top goes to the empty group. The address doubles as the file path below simulateRoot.
    std::string dir = fs::path(a.address).parent_path().generic_string();
    groups[dir].assets.push_back({a.address, a.kind, a.address});
  }
  size_t index = 0;
  for (auto& [dir, b] : groups) {
    // The map is sorted, so the numbering depends only on the folder names: the empty group, audio
    // and ui become simulate_0, simulate_1 and simulate_2.
    b.name = "simulate_" + std::to_string(index++);
    m.bundles.push_back(std::move(b));
  }
  WriteFileAtomically(out, m.ToJson().dump(1));
  return out.string();
}

}  // namespace engine
