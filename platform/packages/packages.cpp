// Operations, load handles, a package's start and its frame work.
#include "platform/packages/packages.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "platform/assets/codec.h"
#include "platform/packages/packages_internal.h"

namespace engine {

namespace fs = std::filesystem;

namespace packagedetail {

// A folder, or a path that cannot be examined, counts as not there; the error_code overload keeps
// this from throwing.
bool FileExists(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

std::optional<uint64_t> FileSize(const fs::path& p) {
  std::error_code ec;
  auto s = fs::file_size(p, ec);
  if (ec) return std::nullopt;
  return s;
}

// Version files often end in a line break: "1.2\r\n" becomes "1.2". Text of nothing but white
// space becomes empty, which IsSafeName then refuses.
std::string Trim(std::string s) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && ws(s.back())) s.pop_back();
  size_t i = 0;
  while (i < s.size() && ws(s[i])) ++i;
  return s.substr(i);
}

// The pair is added as given, without escaping. "a" with "t=5" gives "a?t=5", and "a?x=1" gives
// "a?x=1&t=5".
std::string AppendQuery(const std::string& url, std::string_view kv) {
  return url + (url.find('?') == std::string::npos ? "?" : "&") + std::string(kv);
}

// Wall-clock time, which can jump when the system clock is set, so it does not suit measuring
// durations.
int64_t NowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

constexpr size_t kCrcChunkBytes = size_t{1} << 16;

// Checksums a file in pieces, so large bundles are never held in memory whole. Each piece
// continues from the previous value: 150000 bytes are read as 65536, 65536 and 18928. An empty
// file gives the checksum of no data, while a file that cannot be opened or read gives no value.
std::optional<uint32_t> FileCrc(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> buf(kCrcChunkBytes);
  uint32_t crc = assetcodec::Crc32({});
  while (in) {
    in.read(reinterpret_cast<char*>(buf.data()), static_cast<std::streamsize>(buf.size()));
    auto n = static_cast<size_t>(in.gcount());
    if (n == 0) break;
    crc = assetcodec::Crc32(std::span<const uint8_t>(buf.data(), n), crc);
  }
  // Reaching the end sets eof and fail but not bad, so only a real read error discards the result.
  if (in.bad()) return std::nullopt;
  return crc;
}

// Prefers the request's own error and falls back to the status, for example HTTP 404.
std::string Describe(const net::HttpRequest& r) {
  std::string e = r.error();
  if (e.empty()) e = "HTTP " + std::to_string(r.responseCode());
  return e;
}

// Ends a job step by throwing; Impl::Tick catches it and fails the job's operation with this text.
void FailJob(std::string error) { throw std::runtime_error(std::move(error)); }

}  // namespace packagedetail

using namespace packagedetail;

// ================================================================ operations

void PackageOperation::Succeed() {
  // The first result wins, so a later Succeed or Fail changes nothing. In both, the fields are set
  // before MarkDone so that whoever it notifies sees the final state.
  if (IsDone()) return;
  status_ = OperationStatus::Succeeded;
  progress_ = 1.0f;
  MarkDone();
}

void PackageOperation::Fail(std::string error) {
  if (IsDone()) return;
  status_ = OperationStatus::Failed;
  error_ = std::move(error);
  progress_ = 1.0f;
  MarkDone();
}

AssetLoadHandle::AssetLoadHandle(std::string address, AssetKind kind, std::weak_ptr<AssetPackage> package)
    : address_(std::move(address)), kind_(kind), package_(std::move(package)), task_(tcs_.Task()) {}

AssetLoadHandle::~AssetLoadHandle() {
  // A handle dropped while loading still completes its task, so nothing
  // waiting on it hangs.
  tcs_.TrySetResult();
}

bool AssetLoadHandle::IsDone() const { return status_ != OperationStatus::Processing; }

// An asset handle knows no partial progress; only scene handles report steps in between.
float AssetLoadHandle::Progress() const { return IsDone() ? 1.0f : 0.0f; }

std::shared_ptr<Asset> AssetLoadHandle::AssetObject() const {
  // The handle may still hold an object that was destroyed, for instance with its bundle, so being
  // alive is checked on each call.
  if (released_ || !asset_ || !asset_->IsAlive()) return nullptr;
  return asset_;
}

// Every call is counted, but only the first has an effect. Releasing during a load completes the
// handle as failed, so code waiting on it goes on, and StepLoads then drops the queued load.
void AssetLoadHandle::Release() {
  ++releaseCalls_;
  if (released_) return;
  // Set before Complete, which stores no asset on a released handle.
  released_ = true;
  if (status_ == OperationStatus::Processing) Complete(nullptr, "released before the load finished");
  asset_.reset();
}

bool AssetLoadHandle::IsValid() const {
  auto p = package_.lock();
  return !released_ && p && p->IsValid();
}

// Only the first call counts. The asset alone decides the status, so a null asset means failure
// whatever the error says. The task is completed last, when all fields are final.
void AssetLoadHandle::Complete(std::shared_ptr<Asset> asset, std::string error) {
  if (status_ != OperationStatus::Processing) return;
  if (!released_) asset_ = std::move(asset);
  status_ = asset_ ? OperationStatus::Succeeded : OperationStatus::Failed;
  error_ = std::move(error);
  MarkDone();
  tcs_.TrySetResult();
}

SceneLoadHandle::SceneLoadHandle(std::string address, bool activate)
    : address_(std::move(address)), activate_(activate), task_(tcs_.Task()) {}

void SceneLoadHandle::SetProgressValue(float p) {
  if (done_) return;
  // Progress never goes back: after 0.8, a report of 0.4 leaves it at 0.8.
  progress_ = std::clamp(std::max(p, progress_), 0.0f, 1.0f);
}

// Later calls are ignored, so StartScene, StepScenes and Shutdown may each finish the handle
// without checking first.
void SceneLoadHandle::Finish(bool ok, std::string error) {
  if (done_) return;
  progress_ = 1.0f;
  done_ = true;
  status_ = ok ? OperationStatus::Succeeded : OperationStatus::Failed;
  error_ = std::move(error);
  MarkDone();
  tcs_.TrySetResult();
}

// ================================================================ package internals

fs::path AssetPackage::Impl::CacheRoot() const { return Application::persistentDataPath() / "packages" / self->name_; }
fs::path AssetPackage::Impl::BuiltInRoot() const { return Application::streamingAssetsPath() / self->name_; }

// Queues a step that Tick calls once per frame until it returns true or throws. The op may be null
// for a job that reports its result some other way.
void AssetPackage::Impl::AddJob(std::shared_ptr<PackageOperation> op, std::function<bool()> step) {
  if (op) op->SetStatusProcessing();
  jobs.push_back({std::move(op), std::move(step)});
}

// Makes a manifest the current one. The location index is built completely before anything is
// replaced, and both members change together because the index holds positions in that manifest:
// the third asset of the first bundle is stored as (0, 2).
void AssetPackage::Impl::Activate(PackageManifest m) {
  auto shared = std::make_shared<const PackageManifest>(std::move(m));
  std::unordered_map<std::string, std::pair<size_t, size_t>> locs;
  for (size_t b = 0; b < shared->bundles.size(); ++b)
    for (size_t a = 0; a < shared->bundles[b].assets.size(); ++a)
      locs.emplace(shared->bundles[b].assets[a].address, std::make_pair(b, a));
  manifest = std::move(shared);
  locations = std::move(locs);
}

// Guards against a file that parses but belongs to another package or version. An empty version
// skips the second check, as simulate mode does.
PackageManifest AssetPackage::Impl::ReadManifest(const fs::path& file, std::string_view version) const {
  PackageManifest m = PackageManifest::FromText(ReadFileText(file));
  if (m.packageName != self->name_)
    throw std::invalid_argument("manifest " + file.string() + " is for package " + m.packageName);
  if (!version.empty() && m.version != version)
    throw std::invalid_argument("manifest " + file.string() + " is of version " + m.version);
  return m;
}

bool AssetPackage::Impl::IsCached(const PackageManifest::Bundle& b) const {
  auto s = FileSize(BundleCacheDir() / b.name);
  // Compares only the size, which is cheap and catches a truncated file. The content is checked
  // against contentCrc when the bundle is loaded.
  return s && *s == b.size;
}

// Offline, a file in the built-in folder is enough. In the other modes it may come from a
// different build than the manifest, so the query service decides by name and crc; with no
// service, or one that throws, the bundle counts as not built in.
bool AssetPackage::Impl::IsBuiltIn(const PackageManifest::Bundle& b) const {
  if (!FileExists(BuiltInRoot() / b.name)) return false;
  if (self->mode_ == PlayMode::OfflinePlayMode) return true;
  if (!query) return false;
  try {
    return query->Query(self->name_, b.name, b.crc);
  } catch (const std::exception& e) {
    AssetPackageManager::Log(LogLevel::Error, "BuiltInFileQueryService.Query failed: " + std::string(e.what()));
    return false;
  }
}

// Prefers the downloaded copy to the built-in one. An empty path means neither exists, and only
// then is error written, so it must not be null.
fs::path AssetPackage::Impl::BundlePath(const PackageManifest::Bundle& b, std::string* error) const {
  if (Hosted() && IsCached(b)) return BundleCacheDir() / b.name;
  if (IsBuiltIn(b)) return BuiltInRoot() / b.name;
  *error = Hosted() ? "bundle file is not downloaded: " + b.name : "bundle file is not built in: " + b.name;
  return {};
}

void AssetPackage::Impl::RemoveRefusedCacheFile(const std::string& name, const fs::path& file) const {
  // Deletes only files directly inside the bundle cache, so a refused built-in file stays. Both
  // sides are normalized as text, so a redundant "." in a path does not matter.
  if (file.empty() || file.parent_path().lexically_normal() != BundleCacheDir().lexically_normal()) return;
  std::error_code ec;
  // A file that is already gone returns false with no error, and nothing is logged.
  if (fs::remove(file, ec)) {
    AssetPackageManager::Log(
        LogLevel::Warning, "cached bundle " + name + " is corrupt and was removed; the next update downloads it again");
  } else if (ec) {
    AssetPackageManager::Log(LogLevel::Error,
                             "corrupt cached bundle " + name + " could not be removed: " + ec.message());
  }
}

// The pointer refers into the active manifest and must not be kept past an Activate or Shutdown.
const PackageManifest::Bundle* AssetPackage::Impl::FindBundle(const std::string& name) const {
  if (!manifest) return nullptr;
  for (const auto& b : manifest->bundles)
    if (b.name == name) return &b;
  return nullptr;
}

// The order lets results move on within one frame: a job can activate a manifest, loads use it,
// and scenes pick up the assets those loads finished.
void AssetPackage::Impl::Tick() {
  // Jobs first: they may change the manifest that loads use.
  if (!jobs.empty()) {
    // Jobs added by a running step go into the emptied list and first run in the next Tick.
    auto current = std::move(jobs);
    jobs.clear();
    for (auto& j : current) {
      // Starts as true so that a step that throws is dropped and not run again.
      bool done = true;
      try {
        done = j.step();
      } catch (const std::exception& e) {
        // A job without an operation fails through its own state (see
        // packages_internal.h); there is nobody here to tell.
        if (j.op) j.op->Fail(e.what());
      }
      // The step may have destroyed the package, and then nothing may be pushed back into the
      // lists that Shutdown cleared.
      if (self->destroyed_) return;
      if (!done) jobs.push_back(std::move(j));
    }
  }
  StepLoads();
  if (self->destroyed_) return;
  StepScenes();
}

// Fails everything still waiting and empties the package, both for Destroy and before a new start.
// Each list is moved out before its entries are told, so code reacting to a failure cannot change
// the list being walked. Bundles are closed only after that, and the manifest goes last.
void AssetPackage::Impl::Shutdown(const std::string& why) {
  auto js = std::move(jobs);
  jobs.clear();
  for (auto& j : js)
    if (j.op) j.op->Fail(why);
  for (auto& w : downloaders)
    if (auto d = w.lock()) d->FailWith(why);
  downloaders.clear();
  auto ls = std::move(loads);
  loads.clear();
  for (auto& l : ls)
    if (auto h = l.handle.lock()) h->Complete(nullptr, why);
  auto ss = std::move(scenes);
  scenes.clear();
  for (auto& s : ss) {
    if (s.assetHandle) s.assetHandle->Release();
    s.handle->Finish(false, why);
  }
  for (auto& [name, slot] : bundles) {
    if (slot.stream) slot.stream->Close();
    if (IsAlive(slot.bundle)) slot.bundle->Unload(false);
  }
  bundles.clear();
  simCache.Clear();
  manifest.reset();
  locations.clear();
}

// ================================================================ package

AssetPackage::AssetPackage(std::string name) : name_(std::move(name)), impl_(std::make_unique<Impl>()) {
  // A plain back pointer, valid because this object owns impl_.
  impl_->self = this;
}

// At process end the engine may be gone already: nothing is destroyed through
// it here; what the package held is simply released.
AssetPackage::~AssetPackage() = default;

OperationStatus AssetPackage::InitializeStatus() const {
  return impl_->initOp ? impl_->initOp->Status() : OperationStatus::None;
}

fs::path AssetPackage::CacheRoot() const { return impl_->CacheRoot(); }
fs::path AssetPackage::BuiltInRoot() const { return impl_->BuiltInRoot(); }

size_t AssetPackage::LiveHandleCount() const {
  auto& hs = impl_->handles;
  // Counting also prunes: handles is only a list of weak references, and expired ones are dropped
  // here. A finished or failed handle still counts until it is released.
  std::erase_if(hs, [](const std::weak_ptr<AssetLoadHandle>& w) { return w.expired(); });
  size_t n = 0;
  for (auto& w : hs)
    if (auto h = w.lock(); h && !h->IsReleased()) ++n;
  return n;
}

size_t AssetPackage::LoadedBundleCount() const {
  size_t n = 0;
  for (auto& [name, slot] : impl_->bundles)
    if (IsAlive(slot.bundle)) ++n;
  return n;
}

// Gate for calls that need a started package. The destroyed check comes first, as the init
// operation may still say Succeeded after Destroy.
void AssetPackage::RequireStarted(std::string_view what) const {
  if (destroyed_) throw PackageError(std::string(what) + ": package " + name_ + " was destroyed");
  if (InitializeStatus() != OperationStatus::Succeeded)
    throw PackageError(std::string(what) + ": package " + name_ + " is not initialized");
}

// Wrong use throws at once: a destroyed package, a second start while the first runs or has
// succeeded, or a mode this platform does not support. Problems with files and settings show up
// later, as a failed operation, because the work runs as a job in the next Tick. After a failure
// it may be called again.
std::shared_ptr<PackageOperation> AssetPackage::InitializeAsync(const PlayModeParameters& parameters) {
  if (destroyed_) throw PackageError("InitializeAsync: package " + name_ + " was destroyed");
  if (impl_->initOp && impl_->initOp->Status() != OperationStatus::Failed)
    throw PackageError("Package " + name_ + " is already initialized");
  const PlayMode mode = parameters.mode();
  if (mode == PlayMode::EditorSimulateMode && !Application::isEditor())
    throw PackageError("Editor simulate mode only supported in the editor");
  if (mode == PlayMode::WebPlayMode && Application::platform() != RuntimePlatform::WebGLPlayer)
    throw PackageError("Web play mode only supported in the web player");

  // A new start after a failed one begins from a clean state.
  impl_->Shutdown("package restarted");
  impl_->remote.reset();
  impl_->query.reset();
  impl_->decryption.reset();
  mode_ = mode;
  // The casts rely on mode() matching the actual parameter type.
  switch (mode) {
    case PlayMode::EditorSimulateMode:
      impl_->simulateManifestPath = static_cast<const EditorSimulateModeParameters&>(parameters).simulateManifestPath;
      break;
    case PlayMode::OfflinePlayMode:
      impl_->decryption = static_cast<const OfflinePlayModeParameters&>(parameters).decryptionServices;
      break;
    case PlayMode::HostPlayMode: {
      const auto& p = static_cast<const HostPlayModeParameters&>(parameters);
      impl_->remote = p.remoteServices;
      impl_->query = p.buildinQueryServices;
      impl_->decryption = p.decryptionServices;
      break;
    }
    case PlayMode::WebPlayMode: {
      const auto& p = static_cast<const WebPlayModeParameters&>(parameters);
      impl_->remote = p.remoteServices;
      impl_->query = p.buildinQueryServices;
      impl_->decryption = p.decryptionServices;
      break;
    }
  }
  auto op = std::make_shared<PackageOperation>();
  impl_->initOp = op;
  Impl* impl = impl_.get();
  // The job may hold a bare impl pointer because impl itself owns the job list.
  impl->AddJob(op, [impl, op] {
    const std::string& name = impl->self->name_;
    switch (impl->self->mode_) {
      case PlayMode::EditorSimulateMode: {
        const fs::path path = impl->simulateManifestPath;
        if (path.empty() || !FileExists(path)) FailJob("simulated manifest not found: " + path.string());
        // Any version is accepted here, as there is no version file to compare it with.
        PackageManifest m = impl->ReadManifest(path, {});
        if (m.simulateRoot.empty()) FailJob("not a simulated manifest: " + path.string());
        impl->Activate(std::move(m));
        break;
      }
      case PlayMode::OfflinePlayMode: {
        const fs::path vfile = impl->BuiltInRoot() / PackageManifest::VersionFileName(name);
        if (!FileExists(vfile)) FailJob("built-in package version file not found: " + vfile.string());
        std::string version = Trim(ReadFileText(vfile));
        // The text goes into the manifest's file name on the next line, so it must be a valid name
        // first.
        if (!PackageManifest::IsSafeName(version)) FailJob("invalid built-in package version");
        const fs::path mfile = impl->BuiltInRoot() / PackageManifest::ManifestFileName(name, version);
        if (!FileExists(mfile)) FailJob("built-in package manifest not found: " + mfile.string());
        impl->Activate(impl->ReadManifest(mfile, version));
        break;
      }
      case PlayMode::HostPlayMode:
      case PlayMode::WebPlayMode: {
        if (!impl->remote) FailJob("host play mode needs a remote address service");
        if (Application::persistentDataPath().empty())
          FailJob("host play mode needs a persistent data folder for its cache");
        std::error_code ec;
        fs::create_directories(impl->BundleCacheDir(), ec);
        // Skipped after a failure, so that ec still holds the first error for the message below.
        if (!ec) fs::create_directories(impl->ManifestCacheDir(), ec);
        if (ec) FailJob("cannot create the package cache " + impl->CacheRoot().string() + ": " + ec.message());
        // What writers killed in mid-file left: the saved version's
        // temporaries and partial downloads.
        RemoveStaleTemporaries(impl->CacheRoot() / PackageManifest::VersionFileName(name));
        net::RemoveStaleDownloads(impl->ManifestCacheDir());
        net::RemoveStaleDownloads(impl->BundleCacheDir());
        // The version saved by the last update, else the built-in one, so
        // assets can load before (or without) a server round.
        for (const fs::path& vfile : {impl->CacheRoot() / PackageManifest::VersionFileName(name),
                                      impl->BuiltInRoot() / PackageManifest::VersionFileName(name)}) {
          if (!FileExists(vfile)) continue;
          // A broken file must not stop the start: it is logged and the loop goes on to the next
          // version file.
          try {
            std::string version = Trim(ReadFileText(vfile));
            if (!PackageManifest::IsSafeName(version)) continue;
            std::string mname = PackageManifest::ManifestFileName(name, version);
            // The manifest can be in either place whichever version file named it, with the cached
            // copy tried first.
            for (const fs::path& mfile : {impl->ManifestCacheDir() / mname, impl->BuiltInRoot() / mname}) {
              if (!FileExists(mfile)) continue;
              impl->Activate(impl->ReadManifest(mfile, version));
              break;
            }
          } catch (const std::exception& e) {
            AssetPackageManager::Log(LogLevel::Warning, "ignoring stored manifest of " + name + ": " + e.what());
          }
          if (impl->manifest) break;
        }
        break;
      }
    }
    // In host and web mode this is reached even if no stored manifest was usable. The package is
    // then started with an empty version and no known locations until a manifest is activated.
    op->Succeed();
    return true;
  });
  return op;
}

std::string AssetPackage::GetPackageVersion() const { return impl_->manifest ? impl_->manifest->version : ""; }

void AssetPackage::Destroy() {
  if (destroyed_) return;
  // Set before Shutdown, so code that runs when handles fail already finds the package destroyed,
  // and a Tick in progress stops after its current step.
  destroyed_ = true;
  impl_->Shutdown("package " + name_ + " was destroyed");
}

void AssetPackage::Tick() {
  if (!destroyed_) impl_->Tick();
}
}  // namespace engine
