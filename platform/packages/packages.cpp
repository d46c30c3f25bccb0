#include "platform/packages/packages.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <fstream>
#include <limits>
#include <map>
#include <unordered_map>

#include "platform/assets/codec.h"
#include "platform/net/net.h"

namespace engine {

namespace fs = std::filesystem;

// ================================================================ manager state

namespace {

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

void RequireName(std::string_view name) {
  RequireManager();
  if (name.empty()) throw PackageError("Package name is null or empty");
}

std::string ReadText(const fs::path& p) { return ReadFileText(p); }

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

std::string Trim(std::string s) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && ws(s.back())) s.pop_back();
  size_t i = 0;
  while (i < s.size() && ws(s[i])) ++i;
  return s.substr(i);
}

std::string AppendQuery(const std::string& url, std::string_view kv) {
  return url + (url.find('?') == std::string::npos ? "?" : "&") + std::string(kv);
}

int64_t NowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// CRC-32 of a file, read in pieces.
std::optional<uint32_t> FileCrc(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> buf(1 << 16);
  uint32_t crc = assetcodec::Crc32({});
  while (in) {
    in.read(reinterpret_cast<char*>(buf.data()), static_cast<std::streamsize>(buf.size()));
    auto n = static_cast<size_t>(in.gcount());
    if (n == 0) break;
    crc = assetcodec::Crc32(std::span<const uint8_t>(buf.data(), n), crc);
  }
  if (in.bad()) return std::nullopt;
  return crc;
}

std::string Describe(const net::HttpRequest& r) {
  std::string e = r.error();
  if (e.empty()) e = "HTTP " + std::to_string(r.responseCode());
  return e;
}

}  // namespace

// ================================================================ operations

void PackageOperation::Succeed() {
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

float AssetLoadHandle::Progress() const { return IsDone() ? 1.0f : 0.0f; }

std::shared_ptr<Asset> AssetLoadHandle::AssetObject() const {
  if (released_ || !asset_ || !asset_->IsAlive()) return nullptr;
  return asset_;
}

void AssetLoadHandle::Release() {
  ++releaseCalls_;
  if (released_) return;
  released_ = true;
  if (status_ == OperationStatus::Processing) Complete(nullptr, "released before the load finished");
  asset_.reset();
}

bool AssetLoadHandle::IsValid() const {
  auto p = package_.lock();
  return !released_ && p && p->IsValid();
}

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
  progress_ = std::clamp(std::max(p, progress_), 0.0f, 1.0f);
}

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

struct PackageDownloader::Impl {
  struct File {
    const PackageManifest::Bundle* info;  // points into `manifest`
    int attempts = 0;
    std::string lastError;
  };
  std::weak_ptr<AssetPackage> package;
  std::weak_ptr<Impl> self;
  PackageDownloader* owner = nullptr;
  std::shared_ptr<const PackageManifest> manifest;  // kept while downloading
  std::shared_ptr<RemoteAddressService> remote;
  fs::path bundleDir;
  std::vector<File> files;
  std::deque<size_t> queue;
  struct Active {
    size_t file;
    std::shared_ptr<net::HttpRequest> request;
  };
  std::vector<Active> active;
  int maxConcurrent = 1;
  int retries = 0;
  int timeout = 60;
  bool begun = false;
  bool finished = false;
  int32_t doneCount = 0;
  int64_t doneBytes = 0;

  void AbortAll() {
    for (auto& a : active) a.request->Dispose();
    active.clear();
    queue.clear();
  }
  void FailWith(std::string error) {
    AbortAll();
    finished = true;
    if (owner) owner->Fail(std::move(error));
  }
  // One frame of work; true when finished.
  bool Step();
};

struct AssetPackage::Impl {
  AssetPackage* self = nullptr;
  std::shared_ptr<PackageOperation> initOp;
  std::shared_ptr<RemoteAddressService> remote;
  std::shared_ptr<BuiltInFileQueryService> query;
  std::shared_ptr<BundleDecryptionService> decryption;
  std::string simulateManifestPath;

  std::shared_ptr<const PackageManifest> manifest;
  // address -> (bundle index, asset index) in `manifest`
  std::unordered_map<std::string, std::pair<size_t, size_t>> locations;

  struct Job {
    std::shared_ptr<PackageOperation> op;  // failed with "destroyed" on destroy
    std::function<bool()> step;            // true when finished
  };
  std::vector<Job> jobs;

  struct BundleSlot {
    std::shared_ptr<AssetBundle> bundle;
    std::shared_ptr<ReadableStream> stream;
    std::shared_ptr<AssetBundleCreateRequest> request;
    bool failed = false;
    std::string error;
  };
  std::unordered_map<std::string, BundleSlot> bundles;
  AssetCache simCache;

  struct PendingLoad {
    std::weak_ptr<AssetLoadHandle> handle;
    uint32_t priority;
    uint64_t seq;
  };
  std::vector<PendingLoad> loads;
  uint64_t seq = 0;

  struct PendingScene {
    std::shared_ptr<SceneLoadHandle> handle;
    bool single;
    std::shared_ptr<AssetLoadHandle> assetHandle;
    std::shared_ptr<SceneAsset> asset;  // read, not yet activated
    std::shared_ptr<AsyncOperation> sceneOp;
    bool started = false;
  };
  std::vector<PendingScene> scenes;

  std::vector<std::weak_ptr<AssetLoadHandle>> handles;
  std::vector<std::weak_ptr<PackageDownloader::Impl>> downloaders;

  fs::path CacheRoot() const { return Application::persistentDataPath() / "packages" / self->name_; }
  fs::path BuiltInRoot() const { return Application::streamingAssetsPath() / self->name_; }
  fs::path BundleCacheDir() const { return CacheRoot() / "bundles"; }
  fs::path ManifestCacheDir() const { return CacheRoot() / "manifests"; }

  bool Hosted() const { return self->mode_ == PlayMode::HostPlayMode || self->mode_ == PlayMode::WebPlayMode; }

  void AddJob(std::shared_ptr<PackageOperation> op, std::function<bool()> step) {
    if (op) op->SetStatusProcessing();
    jobs.push_back({std::move(op), std::move(step)});
  }

  void Activate(PackageManifest m) {
    auto shared = std::make_shared<const PackageManifest>(std::move(m));
    std::unordered_map<std::string, std::pair<size_t, size_t>> locs;
    for (size_t b = 0; b < shared->bundles.size(); ++b)
      for (size_t a = 0; a < shared->bundles[b].assets.size(); ++a)
        locs.emplace(shared->bundles[b].assets[a].address, std::make_pair(b, a));
    manifest = std::move(shared);
    locations = std::move(locs);
  }

  // Reads and checks a manifest file of this package and version.
  PackageManifest ReadManifest(const fs::path& file, std::string_view version) const {
    PackageManifest m = PackageManifest::FromText(ReadText(file));
    if (m.packageName != self->name_)
      throw std::invalid_argument("manifest " + file.string() + " is for package " + m.packageName);
    if (!version.empty() && m.version != version)
      throw std::invalid_argument("manifest " + file.string() + " is of version " + m.version);
    return m;
  }

  bool IsCached(const PackageManifest::Bundle& b) const {
    auto s = FileSize(BundleCacheDir() / b.name);
    return s && *s == b.size;
  }

  bool IsBuiltIn(const PackageManifest::Bundle& b) const {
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

  // Where the bundle's file is read from; empty with *error when nowhere.
  fs::path BundlePath(const PackageManifest::Bundle& b, std::string* error) const {
    if (Hosted() && IsCached(b)) return BundleCacheDir() / b.name;
    if (IsBuiltIn(b)) return BuiltInRoot() / b.name;
    *error = Hosted() ? "bundle file is not downloaded: " + b.name : "bundle file is not built in: " + b.name;
    return {};
  }

  const PackageManifest::Bundle* FindBundle(const std::string& name) const {
    if (!manifest) return nullptr;
    for (const auto& b : manifest->bundles)
      if (b.name == name) return &b;
    return nullptr;
  }

  // Starts opening the bundle (idempotent). Returns the slot.
  BundleSlot& OpenBundle(const PackageManifest::Bundle& b) {
    auto it = bundles.find(b.name);
    if (it != bundles.end() && (it->second.failed || it->second.request || IsAlive(it->second.bundle)))
      return it->second;
    BundleSlot& slot = bundles[b.name];
    slot = BundleSlot{};
    std::string error;
    fs::path path = BundlePath(b, &error);
    if (path.empty()) {
      slot.failed = true;
      slot.error = error;
      return slot;
    }
    BundleFileInfo info{path.string(), b.contentCrc, b.name};
    try {
      if (decryption) {
        slot.request = decryption->LoadBundleAsync(info, slot.stream);
      } else {
        slot.stream = std::make_shared<FileStream>(path, FileMode::Open, FileAccess::Read, FileShare::Read);
        slot.request = AssetBundle::LoadFromStreamAsync(slot.stream, b.contentCrc);
      }
      if (!slot.request) throw std::runtime_error("no load request was returned");
    } catch (const std::exception& e) {
      if (slot.stream) slot.stream->Close();
      slot = BundleSlot{};
      slot.failed = true;
      slot.error = "failed to open bundle " + b.name + ": " + e.what();
    }
    return slot;
  }

  // Advances a slot whose request finished.
  void SettleBundle(BundleSlot& slot, const std::string& name) {
    if (!slot.request || !slot.request->IsDone()) return;
    slot.bundle = slot.request->assetBundle();
    if (!slot.bundle) {
      slot.failed = true;
      slot.error =
          "failed to load bundle " + name + ": " +
          (slot.request->error().empty() ? std::string("content CRC mismatch or corrupt file") : slot.request->error());
    }
    slot.request.reset();
    if (slot.stream) slot.stream->Close();
    slot.stream.reset();
  }

  float BundleProgress(const std::string& name) const {
    auto it = bundles.find(name);
    if (it == bundles.end()) return 0.0f;
    if (it->second.request) return it->second.request->Progress();
    return IsAlive(it->second.bundle) || it->second.failed ? 1.0f : 0.0f;
  }

  // Already-loaded asset for the address and kind, or null.
  std::shared_ptr<Asset> FindLoaded(const std::string& address, AssetKind kind) {
    if (self->mode_ == PlayMode::EditorSimulateMode) {
      auto a = simCache.Find(address);
      return a && a->IsA(kind) ? a : nullptr;
    }
    auto loc = locations.find(address);
    if (loc == locations.end()) return nullptr;
    auto it = bundles.find(manifest->bundles[loc->second.first].name);
    if (it == bundles.end() || !IsAlive(it->second.bundle)) return nullptr;
    return it->second.bundle->FindLoaded(address, kind);
  }

  // One step of a pending load; true when it is finished.
  bool StepLoad(AssetLoadHandle& h) {
    if (h.IsDone()) return true;
    auto loc = locations.find(h.address());
    if (loc == locations.end()) {
      h.Complete(nullptr, "location not found in the active manifest: " + h.address());
      return true;
    }
    const auto& bundle = manifest->bundles[loc->second.first];
    const auto& entry = bundle.assets[loc->second.second];
    if (!IsKindOrDerived(entry.kind, h.requestedKind())) {
      h.Complete(nullptr, "asset " + h.address() + " is a " + std::string(KindName(entry.kind)) + ", not a " +
                              std::string(KindName(h.requestedKind())));
      return true;
    }
    if (self->mode_ == PlayMode::EditorSimulateMode) {
      if (auto a = simCache.Find(h.address())) {
        h.Complete(a, {});
        return true;
      }
      std::string error;
      std::shared_ptr<Asset> a;
      try {
        fs::path file = fs::path(manifest->simulateRoot) / entry.file;
        a = AssetImport::CreateAsset(entry.kind, h.address(), AssetImport::PayloadFromFile(file, entry.kind), &error);
      } catch (const std::exception& e) {
        error = e.what();
      }
      if (a) simCache.Put(h.address(), a);
      h.Complete(a, error);
      return true;
    }
    BundleSlot& slot = OpenBundle(bundle);
    SettleBundle(slot, bundle.name);
    if (slot.failed) {
      h.Complete(nullptr, slot.error);
      return true;
    }
    if (!IsAlive(slot.bundle)) return false;
    auto a = slot.bundle->LoadAsset(h.address(), h.requestedKind());
    h.Complete(a, a ? std::string() : "asset " + h.address() + " could not be loaded from " + bundle.name);
    return true;
  }

  // The text asset at `address`, read synchronously (TryLoadTextSync).
  std::optional<std::string> LoadTextNow(const std::string& address) {
    if (!manifest) return std::nullopt;
    auto loc = locations.find(address);
    if (loc == locations.end()) return std::nullopt;
    const auto& bundle = manifest->bundles[loc->second.first];
    const auto& entry = bundle.assets[loc->second.second];
    if (!IsKindOrDerived(entry.kind, AssetKind::TextAsset)) return std::nullopt;
    std::shared_ptr<Asset> asset;
    if (self->mode_ == PlayMode::EditorSimulateMode) {
      asset = simCache.Find(address);
      if (!asset) {
        std::string error;
        try {
          fs::path file = fs::path(manifest->simulateRoot) / entry.file;
          asset = AssetImport::CreateAsset(entry.kind, address, AssetImport::PayloadFromFile(file, entry.kind), &error);
        } catch (const std::exception& e) {
          error = e.what();
        }
        if (!asset) throw PackageError("asset " + address + " could not be read: " + error);
        simCache.Put(address, asset);
      }
    } else {
      std::shared_ptr<AssetBundle> opened = OpenBundleNow(bundle);
      if (!opened) return std::nullopt;
      asset = opened->LoadAsset(address, AssetKind::TextAsset);
      if (!asset) throw PackageError("asset " + address + " could not be loaded from " + bundle.name);
    }
    auto text = AssetCast<TextAsset>(asset);
    if (!text) throw PackageError("asset " + address + " is not a text asset");
    return text->text();
  }

  // The bundle opened now: the one already open, one still opening read to
  // its end, or the file read through the decryption service. Null when the
  // file is not on this device; raises PackageError when it cannot be read.
  std::shared_ptr<AssetBundle> OpenBundleNow(const PackageManifest::Bundle& b) {
    if (auto it = bundles.find(b.name); it != bundles.end()) {
      BundleSlot& slot = it->second;
      if (slot.request) {
        while (!slot.request->Step(std::numeric_limits<size_t>::max())) {
        }
        SettleBundle(slot, b.name);
      }
      if (IsAlive(slot.bundle)) return slot.bundle;
      // A failed slot is tried again, as the next frame would.
    }
    std::string error;
    const fs::path path = BundlePath(b, &error);
    if (path.empty()) return nullptr;
    BundleFileInfo info{path.string(), b.contentCrc, b.name};
    std::shared_ptr<ReadableStream> stream;
    std::shared_ptr<AssetBundle> opened;
    try {
      if (decryption) {
        opened = decryption->LoadBundle(info, stream);
      } else {
        stream = std::make_shared<FileStream>(path, FileMode::Open, FileAccess::Read, FileShare::Read);
        opened = AssetBundle::LoadFromStream(*stream, b.contentCrc);
      }
    } catch (const std::exception& e) {
      if (stream) stream->Close();
      throw PackageError("failed to open bundle " + b.name + ": " + e.what());
    }
    if (stream) stream->Close();
    if (!opened) throw PackageError("failed to load bundle " + b.name + ": content CRC mismatch or corrupt file");
    BundleSlot& slot = bundles[b.name];
    slot = BundleSlot{};
    slot.bundle = opened;
    return opened;
  }

  void Tick() {
    // Jobs first: they may change the manifest that loads use.
    if (!jobs.empty()) {
      auto current = std::move(jobs);
      jobs.clear();
      for (auto& j : current) {
        bool done = true;
        try {
          done = j.step();
        } catch (const std::exception& e) {
          if (j.op) j.op->Fail(e.what());
        }
        if (self->destroyed_) return;
        if (!done) jobs.push_back(std::move(j));
      }
    }
    // Bundle loads that finished.
    for (auto& [name, slot] : bundles) SettleBundle(slot, name);
    // Asset loads, highest priority first, then in request order.
    if (!loads.empty()) {
      std::stable_sort(loads.begin(), loads.end(),
                       [](const PendingLoad& a, const PendingLoad& b) { return a.priority > b.priority; });
      auto current = std::move(loads);
      loads.clear();
      for (auto& l : current) {
        auto h = l.handle.lock();
        if (!h || h->IsDone()) continue;
        if (!StepLoad(*h)) loads.push_back(l);
        if (self->destroyed_) return;
      }
    }
    // Failed slots are forgotten once their waiting loads heard of it, so a
    // later load tries the file again.
    for (auto it = bundles.begin(); it != bundles.end();) {
      if (it->second.failed) {
        it = bundles.erase(it);
      } else {
        ++it;
      }
    }
    StepScenes();
  }

  void StepScenes() {
    if (scenes.empty()) return;
    auto current = std::move(scenes);
    scenes.clear();
    for (auto& s : current) {
      if (s.handle->IsDone()) continue;
      if (!s.started) {
        if (!s.asset) {
          if (s.assetHandle && !s.assetHandle->IsDone()) {
            auto loc = locations.find(s.handle->address());
            if (loc != locations.end() && manifest)
              s.handle->SetProgressValue(0.8f * BundleProgress(manifest->bundles[loc->second.first].name));
            scenes.push_back(std::move(s));
            continue;
          }
          s.asset = s.assetHandle ? s.assetHandle->GetAssetObject<SceneAsset>() : nullptr;
          std::string error = s.assetHandle ? s.assetHandle->LastError() : "location not found in the active manifest";
          if (s.assetHandle) s.assetHandle->Release();
          s.assetHandle.reset();
          if (!s.asset) {
            s.handle->Finish(false, "scene load failed: " + s.handle->address() + ": " + error);
            continue;
          }
          s.handle->SetSceneName(s.asset->sceneName());
          s.handle->SetProgressValue(0.8f);
        }
        if (!s.handle->activationAllowed()) {  // suspended: read, waiting for ActivateScene()
          scenes.push_back(std::move(s));
          continue;
        }
        StartScene(s);
        if (!s.handle->IsDone()) scenes.push_back(std::move(s));
        continue;
      }
      if (!s.sceneOp || s.sceneOp->IsDone()) {
        s.asset.reset();
        s.handle->Finish(true, {});
        continue;
      }
      s.handle->SetProgressValue(0.9f + 0.1f * std::min(0.99f, s.sceneOp->Progress()));
      scenes.push_back(std::move(s));
    }
  }

  void StartScene(PendingScene& s) {
    auto sceneAsset = s.asset;
    std::string json = sceneAsset->json();
    std::string origin = sceneAsset->address();
    std::string name = sceneAsset->sceneName();
    s.started = true;
    s.handle->SetProgressValue(0.9f);
    try {
      if (s.single) {
        s.sceneOp = SceneManager::LoadSceneAsync(
            name, [json, origin](Scene& scene) { SceneFile::LoadText(scene, json, origin); });
        if (!s.sceneOp) s.handle->Finish(false, "scene load failed: " + s.handle->address());
      } else {
        if (SceneManager::GetSceneByName(name)) throw std::invalid_argument("a scene named " + name + " is loaded");
        Scene& scene = SceneManager::CreateScene(name);
        SceneFile::LoadText(scene, json, origin);
        s.handle->Finish(true, {});
      }
    } catch (const std::exception& e) {
      s.handle->Finish(false, "scene load failed: " + s.handle->address() + ": " + e.what());
    }
  }

  void UnloadUnused() {
    for (auto& [name, slot] : bundles)
      if (IsAlive(slot.bundle)) slot.bundle->UnloadUnusedAssets();
    simCache.UnloadUnused();
    // Close bundles with nothing loaded and nothing waiting for them.
    std::unordered_map<std::string, bool> wanted;
    for (auto& l : loads) {
      auto h = l.handle.lock();
      if (!h) continue;
      auto loc = locations.find(h->address());
      if (loc != locations.end()) wanted[manifest->bundles[loc->second.first].name] = true;
    }
    for (auto it = bundles.begin(); it != bundles.end();) {
      auto& slot = it->second;
      if (!slot.request && IsAlive(slot.bundle) && slot.bundle->LoadedAssetCount() == 0 && !wanted.count(it->first)) {
        slot.bundle->Unload(false);
        it = bundles.erase(it);
      } else {
        ++it;
      }
    }
  }

  void Shutdown(const std::string& why) {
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
};

bool PackageDownloader::Impl::Step() {
  if (finished) return true;
  auto pkg = package.lock();
  if (!pkg || !pkg->IsValid()) {
    FailWith("package destroyed");
    return true;
  }
  // Collect finished transfers.
  for (size_t i = 0; i < active.size();) {
    auto& a = active[i];
    if (!a.request->IsDone()) {
      ++i;
      continue;
    }
    File& f = files[a.file];
    if (a.request->result() == net::HttpRequestResult::Success) {
      ++doneCount;
      doneBytes += static_cast<int64_t>(f.info->size);
    } else {
      f.lastError = a.request->url() + ": " + Describe(*a.request);
      AssetPackageManager::Log(LogLevel::Warning, "Download of " + f.info->name + " failed (attempt " +
                                                      std::to_string(f.attempts) + "): " + f.lastError);
      if (f.attempts > retries) {
        std::string error = "Failed to download file " + f.info->name + " after " + std::to_string(f.attempts) +
                            " attempts: " + f.lastError;
        active.erase(active.begin() + static_cast<std::ptrdiff_t>(i));
        FailWith(std::move(error));
        return true;
      }
      queue.push_back(a.file);
    }
    active.erase(active.begin() + static_cast<std::ptrdiff_t>(i));
  }
  if (owner) {
    owner->SetDone(doneCount, doneBytes);
    int32_t total = owner->TotalDownloadCount();
    owner->SetProgressValue(total ? static_cast<float>(doneCount) / static_cast<float>(total) : 1.0f);
  }
  // Start more, up to the limit.
  while (static_cast<int>(active.size()) < maxConcurrent && !queue.empty()) {
    size_t fi = queue.front();
    queue.pop_front();
    File& f = files[fi];
    std::string url;
    try {
      // First try and every second retry from the main address, the others
      // from the fallback address.
      url = (f.attempts % 2 == 0) ? remote->GetRemoteMainURL(f.info->name) : remote->GetRemoteFallbackURL(f.info->name);
    } catch (const std::exception& e) {
      FailWith("RemoteAddressService failed for " + f.info->name + ": " + e.what());
      return true;
    }
    ++f.attempts;
    auto req = net::HttpRequest::Get(url);
    req->SetTimeout(timeout);
    const uint64_t size = f.info->size;
    const uint32_t crc = f.info->crc;
    req->SetDownloadToFile(bundleDir / f.info->name, [size, crc](const fs::path& tmp) -> std::string {
      auto s = FileSize(tmp);
      if (!s || *s != size)
        return "size mismatch: expected " + std::to_string(size) + " bytes, got " + (s ? std::to_string(*s) : "none");
      auto c = FileCrc(tmp);
      if (!c || *c != crc) return "CRC mismatch";
      return {};
    });
    // The next file starts as soon as one ends, not a frame later.
    req->OnCompleted([w = self] {
      if (auto d = w.lock()) d->Step();
    });
    req->Send();
    active.push_back({fi, std::move(req)});
  }
  if (active.empty() && queue.empty()) {
    finished = true;
    if (owner) owner->Succeed();
    return true;
  }
  return false;
}

PackageDownloader::PackageDownloader(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) { impl_->owner = this; }

PackageDownloader::~PackageDownloader() {
  if (impl_) {
    impl_->owner = nullptr;
    impl_->AbortAll();
    impl_->finished = true;
  }
}

void PackageDownloader::BeginDownload() {
  if (impl_->begun) return;
  impl_->begun = true;
  if (impl_->files.empty()) {
    Succeed();
    return;
  }
  auto pkg = impl_->package.lock();
  if (!pkg || !pkg->IsValid()) {
    impl_->finished = true;
    Fail("package destroyed");
    return;
  }
  std::error_code ec;
  fs::create_directories(impl_->bundleDir, ec);
  if (ec) {
    impl_->finished = true;
    Fail("cannot create cache folder " + impl_->bundleDir.string() + ": " + ec.message());
    return;
  }
  for (size_t i = 0; i < impl_->files.size(); ++i) impl_->queue.push_back(i);
  SetStatusProcessing();
  auto impl = impl_;
  pkg->impl().AddJob(nullptr, [impl] { return impl->Step(); });
  impl_->Step();  // start the first transfers now
}

void PackageDownloader::CancelDownload() {
  if (IsDone()) return;
  impl_->FailWith("canceled");
}

// ================================================================ package

AssetPackage::AssetPackage(std::string name) : name_(std::move(name)), impl_(std::make_unique<Impl>()) {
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

void AssetPackage::RequireStarted(std::string_view what) const {
  if (destroyed_) throw PackageError(std::string(what) + ": package " + name_ + " was destroyed");
  if (InitializeStatus() != OperationStatus::Succeeded)
    throw PackageError(std::string(what) + ": package " + name_ + " is not initialized");
}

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
  impl->AddJob(op, [impl, op] {
    const std::string& name = impl->self->name_;
    switch (impl->self->mode_) {
      case PlayMode::EditorSimulateMode: {
        const fs::path path = impl->simulateManifestPath;
        if (path.empty() || !FileExists(path)) {
          op->Fail("simulated manifest not found: " + path.string());
          return true;
        }
        PackageManifest m = impl->ReadManifest(path, {});
        if (m.simulateRoot.empty()) throw std::invalid_argument("not a simulated manifest: " + path.string());
        impl->Activate(std::move(m));
        break;
      }
      case PlayMode::OfflinePlayMode: {
        const fs::path vfile = impl->BuiltInRoot() / PackageManifest::VersionFileName(name);
        if (!FileExists(vfile)) {
          op->Fail("built-in package version file not found: " + vfile.string());
          return true;
        }
        std::string version = Trim(ReadText(vfile));
        if (!PackageManifest::IsSafeName(version)) throw std::invalid_argument("invalid built-in package version");
        const fs::path mfile = impl->BuiltInRoot() / PackageManifest::ManifestFileName(name, version);
        if (!FileExists(mfile)) {
          op->Fail("built-in package manifest not found: " + mfile.string());
          return true;
        }
        impl->Activate(impl->ReadManifest(mfile, version));
        break;
      }
      case PlayMode::HostPlayMode:
      case PlayMode::WebPlayMode: {
        if (!impl->remote) {
          op->Fail("host play mode needs a remote address service");
          return true;
        }
        if (Application::persistentDataPath().empty()) {
          op->Fail("host play mode needs a persistent data folder for its cache");
          return true;
        }
        std::error_code ec;
        fs::create_directories(impl->BundleCacheDir(), ec);
        if (!ec) fs::create_directories(impl->ManifestCacheDir(), ec);
        if (ec) {
          op->Fail("cannot create the package cache " + impl->CacheRoot().string() + ": " + ec.message());
          return true;
        }
        // The version saved by the last update, else the built-in one, so
        // assets can load before (or without) a server round.
        for (const fs::path& vfile : {impl->CacheRoot() / PackageManifest::VersionFileName(name),
                                      impl->BuiltInRoot() / PackageManifest::VersionFileName(name)}) {
          if (!FileExists(vfile)) continue;
          try {
            std::string version = Trim(ReadText(vfile));
            if (!PackageManifest::IsSafeName(version)) continue;
            std::string mname = PackageManifest::ManifestFileName(name, version);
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
    op->Succeed();
    return true;
  });
  return op;
}

std::shared_ptr<RequestPackageVersionOperation> AssetPackage::RequestPackageVersionAsync(bool appendTimeTicks,
                                                                                         int timeoutSeconds) {
  RequireStarted("RequestPackageVersionAsync");
  auto op = std::make_shared<RequestPackageVersionOperation>();
  Impl* impl = impl_.get();
  const std::string name = name_;
  if (!impl->Hosted()) {
    impl->AddJob(op, [impl, op, name] {
      if (impl->self->mode_ == PlayMode::EditorSimulateMode) {
        if (!impl->manifest) throw std::runtime_error("no simulated manifest");
        op->SetVersion(impl->manifest->version);
      } else {
        const fs::path vfile = impl->BuiltInRoot() / PackageManifest::VersionFileName(name);
        if (!FileExists(vfile)) {
          op->Fail("built-in package version file not found: " + vfile.string());
          return true;
        }
        std::string v = Trim(ReadText(vfile));
        if (!PackageManifest::IsSafeName(v)) {
          op->Fail("invalid built-in package version");
          return true;
        }
        op->SetVersion(v);
      }
      op->Succeed();
      return true;
    });
    return op;
  }
  struct State {
    std::shared_ptr<net::HttpRequest> req;
    bool fallbackTried = false;
    std::string mainUrl;
  };
  auto st = std::make_shared<State>();
  const std::string file = PackageManifest::VersionFileName(name);
  auto send = [impl, appendTimeTicks, timeoutSeconds, file](bool fallback) {
    std::string url = fallback ? impl->remote->GetRemoteFallbackURL(file) : impl->remote->GetRemoteMainURL(file);
    std::string sent = appendTimeTicks ? AppendQuery(url, "t=" + std::to_string(NowMillis())) : url;
    auto r = net::HttpRequest::Get(sent);
    r->SetTimeout(timeoutSeconds);
    r->Send();
    return std::make_pair(r, url);
  };
  impl->AddJob(op, [op, st, send, impl, file]() -> bool {
    if (!st->req) {
      auto [r, url] = send(false);
      st->req = r;
      st->mainUrl = url;
      return false;
    }
    if (!st->req->IsDone()) return false;
    auto& r = *st->req;
    if (r.result() == net::HttpRequestResult::Success) {
      std::string v = Trim(r.text());
      if (!PackageManifest::IsSafeName(v)) {
        op->Fail("Invalid package version received from " + r.url());
        return true;
      }
      op->SetVersion(v);
      op->Succeed();
      return true;
    }
    std::string error = "Failed to request package version: " + r.url() + " : " + Describe(r);
    if (!st->fallbackTried) {
      st->fallbackTried = true;
      if (impl->remote->GetRemoteFallbackURL(file) != st->mainUrl) {
        AssetPackageManager::Log(LogLevel::Warning, error + "; trying the fallback address");
        st->req = send(true).first;
        return false;
      }
    }
    op->Fail(error);
    return true;
  });
  return op;
}

std::shared_ptr<PackageOperation> AssetPackage::UpdatePackageManifestAsync(const std::string& packageVersion,
                                                                           bool autoSaveVersion, int timeoutSeconds) {
  RequireStarted("UpdatePackageManifestAsync");
  auto op = std::make_shared<PackageOperation>();
  Impl* impl = impl_.get();
  const std::string name = name_;
  const std::string version = Trim(packageVersion);
  auto save = [impl, name, version, autoSaveVersion] {
    if (!autoSaveVersion || !impl->Hosted()) return;
    try {
      WriteFileAtomically(impl->CacheRoot() / PackageManifest::VersionFileName(name), version);
    } catch (const std::exception& e) {
      AssetPackageManager::Log(LogLevel::Warning, std::string("could not save the package version: ") + e.what());
    }
  };
  struct State {
    std::shared_ptr<net::HttpRequest> req;
    bool fallbackTried = false;
    std::string mainUrl;
  };
  auto st = std::make_shared<State>();
  impl->AddJob(op, [impl, op, name, version, save, st, timeoutSeconds]() -> bool {
    if (!PackageManifest::IsSafeName(version)) {
      op->Fail("Invalid package version: \"" + version + "\"");
      return true;
    }
    const std::string mname = PackageManifest::ManifestFileName(name, version);
    if (!st->req) {
      if (impl->manifest && impl->manifest->version == version) {
        save();
        op->Succeed();
        return true;
      }
      if (impl->self->mode_ == PlayMode::EditorSimulateMode) {
        op->Fail("the simulated package has no version " + version);
        return true;
      }
      std::vector<fs::path> local;
      if (impl->Hosted()) local.push_back(impl->ManifestCacheDir() / mname);
      local.push_back(impl->BuiltInRoot() / mname);
      for (const auto& f : local) {
        if (!FileExists(f)) continue;
        try {
          impl->Activate(impl->ReadManifest(f, version));
          save();
          op->Succeed();
          return true;
        } catch (const std::exception& e) {
          AssetPackageManager::Log(LogLevel::Warning, "ignoring manifest " + f.string() + ": " + e.what());
        }
      }
      if (!impl->Hosted()) {
        op->Fail("built-in package manifest not found: " + (impl->BuiltInRoot() / mname).string());
        return true;
      }
    }
    auto send = [&](bool fallback) {
      std::string url = fallback ? impl->remote->GetRemoteFallbackURL(mname) : impl->remote->GetRemoteMainURL(mname);
      auto r = net::HttpRequest::Get(url);
      r->SetTimeout(timeoutSeconds);
      std::string pkg = name, ver = version;
      r->SetDownloadToFile(impl->ManifestCacheDir() / mname, [pkg, ver](const fs::path& tmp) -> std::string {
        try {
          PackageManifest m = PackageManifest::FromText(ReadFileText(tmp));
          if (m.packageName != pkg || m.version != ver) return "manifest is for " + m.packageName + " " + m.version;
        } catch (const std::exception& e) {
          return e.what();
        }
        return {};
      });
      r->Send();
      st->req = r;
      return url;
    };
    if (!st->req) {
      std::error_code ec;
      fs::create_directories(impl->ManifestCacheDir(), ec);
      st->mainUrl = send(false);
      return false;
    }
    if (!st->req->IsDone()) return false;
    auto& r = *st->req;
    if (r.result() == net::HttpRequestResult::Success) {
      impl->Activate(impl->ReadManifest(impl->ManifestCacheDir() / mname, version));
      save();
      op->Succeed();
      return true;
    }
    std::string error = "Failed to download package manifest: " + r.url() + " : " + Describe(r);
    if (!st->fallbackTried) {
      st->fallbackTried = true;
      if (impl->remote->GetRemoteFallbackURL(mname) != st->mainUrl) {
        AssetPackageManager::Log(LogLevel::Warning, error + "; trying the fallback address");
        send(true);
        return false;
      }
    }
    op->Fail(error);
    return true;
  });
  return op;
}

std::string AssetPackage::GetPackageVersion() const { return impl_->manifest ? impl_->manifest->version : ""; }

std::shared_ptr<PackageDownloader> AssetPackage::CreateResourceDownloader(int downloadingMaxNumber, int failedTryAgain,
                                                                          int timeoutSeconds) {
  RequireStarted("CreateResourceDownloader");
  auto di = std::make_shared<PackageDownloader::Impl>();
  di->self = di;
  di->package = weak_from_this();
  di->maxConcurrent = std::max(1, downloadingMaxNumber);
  di->retries = std::max(0, failedTryAgain);
  di->timeout = timeoutSeconds;
  di->remote = impl_->remote;
  di->bundleDir = impl_->BundleCacheDir();
  int64_t bytes = 0;
  if (impl_->Hosted() && impl_->manifest) {
    di->manifest = impl_->manifest;
    for (const auto& b : di->manifest->bundles) {
      if (impl_->IsCached(b) || impl_->IsBuiltIn(b)) continue;
      di->files.push_back(PackageDownloader::Impl::File{&b, 0, {}});
      bytes += static_cast<int64_t>(b.size);
    }
  }
  auto d = std::make_shared<PackageDownloader>(di);
  d->SetTotals(static_cast<int32_t>(di->files.size()), bytes);
  std::erase_if(impl_->downloaders, [](const auto& w) { return w.expired(); });
  impl_->downloaders.push_back(di);
  return d;
}

std::shared_ptr<PackageOperation> AssetPackage::ClearUnusedCacheFilesAsync() {
  RequireStarted("ClearUnusedCacheFilesAsync");
  auto op = std::make_shared<PackageOperation>();
  Impl* impl = impl_.get();
  impl->AddJob(op, [impl, op]() -> bool {
    // Never while a download writes into the folder.
    std::erase_if(impl->downloaders, [](const auto& w) {
      auto d = w.lock();
      return !d || d->finished;
    });
    for (auto& w : impl->downloaders)
      if (auto d = w.lock(); d && d->begun) return false;
    if (!impl->Hosted() || !impl->manifest) {
      op->Succeed();
      return true;
    }
    std::unordered_map<std::string, bool> keep;
    for (const auto& b : impl->manifest->bundles) keep[b.name] = true;
    std::error_code ec;
    std::string errors;
    for (auto it = fs::directory_iterator(impl->BundleCacheDir(), ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
      const auto name = it->path().filename().string();
      if (keep.count(name)) continue;
      if (impl->bundles.count(name)) continue;  // open right now
      std::error_code rec;
      fs::remove_all(it->path(), rec);
      if (rec) errors += (errors.empty() ? "" : "; ") + name + ": " + rec.message();
    }
    if (!errors.empty()) {
      op->Fail("could not remove cached files: " + errors);
    } else {
      op->Succeed();
    }
    return true;
  });
  return op;
}

std::shared_ptr<AssetLoadHandle> AssetPackage::LoadAssetAsync(std::string_view location, AssetKind kind,
                                                              uint32_t priority) {
  RequireStarted("LoadAssetAsync");
  auto h = std::make_shared<AssetLoadHandle>(std::string(location), kind, weak_from_this());
  if (impl_->handles.size() >= 256)
    std::erase_if(impl_->handles, [](const std::weak_ptr<AssetLoadHandle>& w) { return w.expired(); });
  impl_->handles.push_back(h);
  if (!impl_->locations.count(h->address())) {
    AssetPackageManager::Log(LogLevel::Warning,
                             "LoadAssetAsync: location not found in package " + name_ + ": " + h->address());
    h->Complete(nullptr, "location not found in the active manifest: " + h->address());
    return h;
  }
  if (auto a = impl_->FindLoaded(h->address(), kind)) {
    h->Complete(a, {});
    return h;
  }
  impl_->loads.push_back({h, priority, impl_->seq++});
  return h;
}

std::shared_ptr<SceneLoadHandle> AssetPackage::LoadSceneAsync(std::string_view location, bool single, bool suspendLoad,
                                                              uint32_t priority) {
  RequireStarted("LoadSceneAsync");
  auto h = std::make_shared<SceneLoadHandle>(std::string(location), !suspendLoad);
  Impl::PendingScene s{h, single, nullptr, nullptr, nullptr, false};
  if (impl_->locations.count(h->address())) {
    s.assetHandle = LoadAssetAsync(location, AssetKind::SceneAsset, priority);
  } else {
    AssetPackageManager::Log(LogLevel::Warning,
                             "LoadSceneAsync: location not found in package " + name_ + ": " + h->address());
  }
  impl_->scenes.push_back(std::move(s));
  return h;
}

bool AssetPackage::CheckLocationValid(std::string_view location) const {
  RequireStarted("CheckLocationValid");
  return impl_->locations.count(std::string(location)) > 0;
}

std::optional<std::string> AssetPackage::TryLoadTextSync(std::string_view location) {
  if (destroyed_ || InitializeStatus() != OperationStatus::Succeeded) return std::nullopt;
  return impl_->LoadTextNow(std::string(location));
}

std::shared_ptr<PackageOperation> AssetPackage::UnloadUnusedAssetsAsync() {
  RequireStarted("UnloadUnusedAssetsAsync");
  impl_->UnloadUnused();
  auto op = std::make_shared<PackageOperation>();
  impl_->AddJob(op, [op] {
    op->Succeed();
    return true;
  });
  return op;
}

void AssetPackage::Destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  impl_->Shutdown("package " + name_ + " was destroyed");
}

void AssetPackage::Tick() {
  if (!destroyed_) impl_->Tick();
}

// ================================================================ manager

void AssetPackageManager::Initialize(std::function<void(LogLevel, std::string_view)> logger) {
  auto& m = M();
  if (m.initialized) throw PackageError("AssetPackageManager is already initialized");
  m.initialized = true;
  m.logger = std::move(logger);
  m.serviceId = AddFrameService("packages", [] {
    if (!M().initialized) return;
    std::vector<std::shared_ptr<AssetPackage>> all;
    for (auto& [name, p] : M().packages) all.push_back(p);
    for (auto& p : all) p->Tick();
  });
}

bool AssetPackageManager::IsInitialized() { return M().initialized; }

void AssetPackageManager::Shutdown() {
  auto& m = M();
  if (!m.initialized) return;
  auto packages = std::move(m.packages);
  m.packages.clear();
  for (auto& [name, p] : packages) p->Destroy();
  m.defaultPackage.reset();
  m.logger = nullptr;
  if (m.serviceId) RemoveFrameService(m.serviceId);
  m.serviceId = 0;
  m.initialized = false;
}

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
  return p && p->IsValid() ? p : nullptr;
}

void AssetPackageManager::Log(LogLevel level, std::string_view message) {
  if (M().logger) {
    M().logger(level, message);
  } else {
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
  if (!SourceRootSetting().empty()) return SourceRootSetting();
  return Application::resourcesPath().parent_path() / "assets";
}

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
    std::string dir = fs::path(a.address).parent_path().generic_string();
    groups[dir].assets.push_back({a.address, a.kind, a.address});
  }
  size_t index = 0;
  for (auto& [dir, b] : groups) {
    b.name = "simulate_" + std::to_string(index++);
    m.bundles.push_back(std::move(b));
  }
  WriteFileAtomically(out, m.ToJson().dump(1));
  return out.string();
}

}  // namespace engine
