// What the package sources share: the state behind AssetPackage and
// PackageDownloader, the file helpers and the fetch of one server file.
// Not part of the package interface; only platform/packages/ includes it.
//
// Who does what:
//   packages.cpp    operations, load handles, a package's start and frame work
//   loads.cpp       bundle slots, asset loads, scene loads, unloading
//   updates.cpp     version and manifest requests, cache clean-up
//   downloader.cpp  the resource downloader
//   manager.cpp     the manager and the editor simulation helper
//
// Failures inside a job: a job's step throws, and the frame work turns the
// exception into the failure of the job's operation. A job without an
// operation (the downloader's) has nobody to hear a throw, so it fails
// through its own FailWith instead.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/net/net.h"
#include "platform/packages/packages.h"

namespace engine {

namespace packagedetail {

bool FileExists(const std::filesystem::path& p);
std::optional<uint64_t> FileSize(const std::filesystem::path& p);
// CRC-32 of a file, read in pieces; nullopt when it cannot be read.
std::optional<uint32_t> FileCrc(const std::filesystem::path& p);
std::string Trim(std::string s);
std::string AppendQuery(const std::string& url, std::string_view kv);
int64_t NowMillis();
// The transport error, else the HTTP status.
std::string Describe(const net::HttpRequest& r);

// Ends a job's step with the failure of its operation.
[[noreturn]] void FailJob(std::string error);

// One file from the content server: the main address first, then the
// fallback address once, when it differs from the main one.
class RemoteFetch {
 public:
  // Makes the request for an address, not yet sent; the fetch sets its
  // timeout and sends it.
  using MakeRequest = std::function<std::shared_ptr<net::HttpRequest>(const std::string& url)>;

  // `failure` opens the error text ("Failed to ...").
  RemoteFetch(std::shared_ptr<RemoteAddressService> remote, std::string fileName, std::string failure,
              int timeoutSeconds, MakeRequest make);

  bool Started() const { return request_ != nullptr; }
  // Sends the first request when none was sent. Null while a request runs;
  // the finished request once one succeeded (valid as long as this fetch).
  // Throws, naming the address and the error, when both addresses failed.
  const net::HttpRequest* Poll();

 private:
  void Send(bool fallback);

  std::shared_ptr<RemoteAddressService> remote_;
  std::string fileName_;
  std::string failure_;
  int timeoutSeconds_;
  MakeRequest make_;
  std::shared_ptr<net::HttpRequest> request_;
  std::string mainUrl_;
  bool fallbackTried_ = false;
};

}  // namespace packagedetail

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
  std::filesystem::path bundleDir;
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

  void AbortAll();
  void FailWith(std::string error);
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
    std::filesystem::path file;  // what `request` reads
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

  std::filesystem::path CacheRoot() const;
  std::filesystem::path BuiltInRoot() const;
  std::filesystem::path BundleCacheDir() const { return CacheRoot() / "bundles"; }
  std::filesystem::path ManifestCacheDir() const { return CacheRoot() / "manifests"; }

  bool Hosted() const { return self->mode_ == PlayMode::HostPlayMode || self->mode_ == PlayMode::WebPlayMode; }

  // `step` runs once a frame until it returns true; what it throws fails `op`.
  void AddJob(std::shared_ptr<PackageOperation> op, std::function<bool()> step);
  void Activate(PackageManifest m);
  // Reads and checks a manifest file of this package and version.
  PackageManifest ReadManifest(const std::filesystem::path& file, std::string_view version) const;

  bool IsCached(const PackageManifest::Bundle& b) const;
  bool IsBuiltIn(const PackageManifest::Bundle& b) const;
  // Where the bundle's file is read from; empty with *error when nowhere.
  std::filesystem::path BundlePath(const PackageManifest::Bundle& b, std::string* error) const;
  // Removes the bundle's file when it lies in the bundle cache, after its
  // content was refused, so the next update downloads it again. A built-in
  // file is part of the application and never removed.
  void RemoveRefusedCacheFile(const std::string& name, const std::filesystem::path& file) const;
  // Null when the active manifest has no such bundle; valid while that
  // manifest stays active.
  const PackageManifest::Bundle* FindBundle(const std::string& name) const;

  // Loads (loads.cpp).
  // Starts opening the bundle (idempotent). The slot is valid until the next
  // change of `bundles`.
  BundleSlot& OpenBundle(const PackageManifest::Bundle& b);
  // Advances a slot whose request finished.
  void SettleBundle(BundleSlot& slot, const std::string& name);
  float BundleProgress(const std::string& name) const;
  // Already-loaded asset for the address and kind, or null.
  std::shared_ptr<Asset> FindLoaded(const std::string& address, AssetKind kind);
  // The asset read from the package's source folder (editor simulation),
  // from the simulated cache when read before; null with *error when it
  // cannot be read.
  std::shared_ptr<Asset> SimulatedAsset(const std::string& address, const PackageManifest::AssetEntry& entry,
                                        std::string* error);
  // One step of a pending load; true when it is finished.
  bool StepLoad(AssetLoadHandle& h);
  // The text asset at `address`, read synchronously (TryLoadTextSync).
  std::optional<std::string> LoadTextNow(const std::string& address);
  // The bundle opened now: the one already open, one still opening read to
  // its end, or the file read through the decryption service. Null when the
  // file is not on this device; raises PackageError when it cannot be read.
  std::shared_ptr<AssetBundle> OpenBundleNow(const PackageManifest::Bundle& b);
  void StepLoads();
  void StepScenes();
  void StartScene(PendingScene& s);
  void UnloadUnused();

  // One frame: jobs, then loads, then scenes.
  void Tick();
  // Ends every job, download and load with `why` and drops what is loaded.
  void Shutdown(const std::string& why);
};

}  // namespace engine
