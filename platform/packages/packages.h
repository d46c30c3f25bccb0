// Asset packages: named sets of assets that come from a package's source
// folder (editor simulation), from the application's built-in files
// (offline), or from a content server with a local cache (host, web).
//
// The manager is started once per process (AssetPackageManager::Initialize)
// and owns every package by exact name. A package is started once with the
// parameters of its play mode; its operations then run in the manager's
// per-frame work (the frame service "packages"), on the main thread. Every
// operation reports a status (0 none, 1 processing, 2 succeeded, 3 failed)
// and an error text; loads hand back handles whose tasks complete, never
// fault, when the load has finished.
//
// Where files live (see README, "Asset packages"):
//   cache     persistentDataPath/packages/<name>/{<name>.version, manifests/, bundles/}
//   built-in  streamingAssetsPath/<name>/<file name>
//   server    <base address>/<platform folder>/<file name>
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/assets.h"
#include "platform/core/core.h"

namespace engine {

// Values match the boot's play-mode field.
enum class PlayMode : int { EditorSimulateMode = 0, OfflinePlayMode = 1, HostPlayMode = 2, WebPlayMode = 3 };

enum class OperationStatus : int { None = 0, Processing = 1, Succeeded = 2, Failed = 3 };

// A refused call: manager not started, empty or unknown package name,
// duplicate package, a start that may not happen, use of a package that is
// not started or was destroyed.
class PackageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ============================================================== services

// Where a package file lies on the content server.
class RemoteAddressService {
 public:
  virtual ~RemoteAddressService() = default;
  virtual std::string GetRemoteMainURL(const std::string& fileName) = 0;
  virtual std::string GetRemoteFallbackURL(const std::string& fileName) = 0;
};
using IRemoteServices = RemoteAddressService;

// What the manager knows of a bundle file it asks a decryption service to open.
struct BundleFileInfo {
  std::string fileLoadPath;  // the file on disk
  uint32_t contentCrc = 0;   // of the bundle's content (AssetBundle::contentCrc)
  std::string bundleName;    // the file name in the manifest
};

// Opens bundle files that are stored transformed (scrambled). Both calls hand
// the stream they opened back through `managedStream`; the manager owns and
// closes it. Errors opening the file are raised to the manager.
// LoadBundle returns null, and the request of LoadBundleAsync ends refused(),
// when the bytes are refused (not a sound bundle, or of another content CRC):
// a cached file is then removed so the next update downloads it again. Read
// failures and failures of the service itself throw, or end the request
// without refused(), and remove nothing.
class BundleDecryptionService {
 public:
  virtual ~BundleDecryptionService() = default;
  virtual std::shared_ptr<AssetBundle> LoadBundle(const BundleFileInfo& fileInfo,
                                                  std::shared_ptr<ReadableStream>& managedStream) = 0;
  virtual std::shared_ptr<AssetBundleCreateRequest> LoadBundleAsync(const BundleFileInfo& fileInfo,
                                                                    std::shared_ptr<ReadableStream>& managedStream) = 0;
};

// Whether a package file ships inside the application (the built-in folder).
class BuiltInFileQueryService {
 public:
  virtual ~BuiltInFileQueryService() = default;
  virtual bool Query(const std::string& packageName, const std::string& fileName, uint32_t fileCrc) = 0;
};

// ============================================================== parameters

struct PlayModeParameters {
  virtual ~PlayModeParameters() = default;
  virtual PlayMode mode() const = 0;
};

// Assets straight from the package's source folder, through the manifest
// that EditorSimulateModeHelper::SimulateBuild wrote. Only inside the editor.
struct EditorSimulateModeParameters : PlayModeParameters {
  std::string simulateManifestPath;
  PlayMode mode() const override { return PlayMode::EditorSimulateMode; }
};

// Bundles from the built-in folder only. Without a decryption service the
// files are read as they are.
struct OfflinePlayModeParameters : PlayModeParameters {
  std::shared_ptr<BundleDecryptionService> decryptionServices;
  PlayMode mode() const override { return PlayMode::OfflinePlayMode; }
};

// Content server + local cache; built-in files where the query says so.
struct HostPlayModeParameters : PlayModeParameters {
  std::shared_ptr<RemoteAddressService> remoteServices;
  std::shared_ptr<BuiltInFileQueryService> buildinQueryServices;
  std::shared_ptr<BundleDecryptionService> decryptionServices;
  PlayMode mode() const override { return PlayMode::HostPlayMode; }
};

// As host mode; only inside the web player.
struct WebPlayModeParameters : PlayModeParameters {
  std::shared_ptr<RemoteAddressService> remoteServices;
  std::shared_ptr<BuiltInFileQueryService> buildinQueryServices;
  std::shared_ptr<BundleDecryptionService> decryptionServices;
  PlayMode mode() const override { return PlayMode::WebPlayMode; }
};

// ============================================================== manifest

// The manifest of one package version, as the package builder writes it and
// the manager reads it (JSON):
//   {"package": name, "version": text, "platform": folder,
//    "bundles": [{"name": file name, "size": bytes, "crc": CRC-32 of the file
//                 as stored (checked after download), "contentCrc": CRC of the
//                 bundle's content (checked at load), "assets":
//                 [{"address": text, "kind": kind name}]}]}
// A simulated manifest has "simulateRoot" (the source folder) and its bundles
// have no size or CRC; every asset there also has "file" (relative path).
struct PackageManifest {
  struct AssetEntry {
    std::string address;
    AssetKind kind = AssetKind::TextAsset;
    std::string file;  // simulated manifests only
  };
  struct Bundle {
    std::string name;
    uint64_t size = 0;
    uint32_t crc = 0;
    uint32_t contentCrc = 0;
    std::vector<AssetEntry> assets;
  };
  std::string packageName;
  std::string version;
  std::string platform;
  std::string simulateRoot;
  std::vector<Bundle> bundles;

  nlohmann::json ToJson() const;
  // Throws std::invalid_argument naming what is wrong: missing or mistyped
  // fields, a file name that is not a plain name, a repeated file name or
  // address, an unknown kind.
  static PackageManifest FromJson(const nlohmann::json& j);
  static PackageManifest FromText(std::string_view text);

  static std::string VersionFileName(std::string_view packageName);  // "<name>.version"
  static std::string ManifestFileName(std::string_view packageName,
                                      std::string_view version);  // "<name>_<version>.json"
  // Versions and file names: 1..128 of [A-Za-z0-9._-], not "." or "..".
  static bool IsSafeName(std::string_view name);
};

// ============================================================== operations

class PackageOperation : public AsyncOperation {
 public:
  OperationStatus Status() const { return status_; }
  const std::string& Error() const { return error_; }
  bool IsDone() const override { return status_ == OperationStatus::Succeeded || status_ == OperationStatus::Failed; }
  float Progress() const override { return IsDone() ? 1.0f : progress_; }

  // Internal: driven by the package.
  void SetStatusProcessing() { status_ = OperationStatus::Processing; }
  void Succeed();
  void Fail(std::string error);
  void SetProgressValue(float p) { progress_ = p; }

 private:
  OperationStatus status_ = OperationStatus::None;
  std::string error_;
  float progress_ = 0.0f;
};

class RequestPackageVersionOperation : public PackageOperation {
 public:
  const std::string& PackageVersion() const { return version_; }
  void SetVersion(std::string v) { version_ = std::move(v); }  // internal

 private:
  std::string version_;
};

// Downloads the files of the active manifest that are neither cached nor
// built-in. Status None until BeginDownload.
class PackageDownloader : public PackageOperation {
 public:
  int32_t TotalDownloadCount() const { return totalCount_; }
  int64_t TotalDownloadBytes() const { return totalBytes_; }
  int32_t CurrentDownloadCount() const { return doneCount_; }
  int64_t CurrentDownloadBytes() const { return doneBytes_; }
  // Starts the download (once; later calls do nothing). With no file to
  // download it succeeds at once.
  void BeginDownload();
  // Stops it: running transfers are dropped and it fails with "canceled".
  void CancelDownload();

  struct Impl;
  explicit PackageDownloader(std::shared_ptr<Impl> impl);  // internal
  ~PackageDownloader() override;
  void SetTotals(int32_t count, int64_t bytes) {  // internal
    totalCount_ = count;
    totalBytes_ = bytes;
  }
  void SetDone(int32_t count, int64_t bytes) {  // internal
    doneCount_ = count;
    doneBytes_ = bytes;
  }

 private:
  std::shared_ptr<Impl> impl_;
  int32_t totalCount_ = 0;
  int64_t totalBytes_ = 0;
  int32_t doneCount_ = 0;
  int64_t doneBytes_ = 0;
};

// One asynchronous asset load. Its task completes when the load has finished,
// successfully or not, and never faults.
class AssetLoadHandle : public AsyncOperation {
 public:
  bool IsDone() const override;
  float Progress() const override;
  OperationStatus Status() const { return status_; }
  const std::string& LastError() const { return error_; }
  const std::string& address() const { return address_; }
  AssetKind requestedKind() const { return kind_; }

  engine::Task<void> Task() const { return task_; }
  // The loaded asset; null while loading, when the load failed, after
  // Release(), or once the asset was freed.
  std::shared_ptr<Asset> AssetObject() const;
  template <class T>
  std::shared_ptr<T> GetAssetObject() const {
    return AssetCast<T>(AssetObject());
  }
  // Drops this handle's hold on the asset (the asset stays loaded until its
  // package's unused assets are unloaded). The first call counts; later calls
  // do nothing. A load still running completes at once with none.
  void Release();
  bool IsReleased() const { return released_; }
  // How often Release() was called, the calls that did nothing included
  // (diagnostics and tests: whoever holds a handle releases it once).
  int ReleaseCallCount() const { return releaseCalls_; }
  // Not released and its package still alive.
  bool IsValid() const;

  // Internal.
  AssetLoadHandle(std::string address, AssetKind kind, std::weak_ptr<class AssetPackage> package);
  ~AssetLoadHandle() override;
  void Complete(std::shared_ptr<Asset> asset, std::string error);

 private:
  std::string address_;
  AssetKind kind_;
  std::weak_ptr<AssetPackage> package_;
  OperationStatus status_ = OperationStatus::Processing;
  std::string error_;
  std::shared_ptr<Asset> asset_;
  bool released_ = false;
  int releaseCalls_ = 0;
  engine::TaskCompletionSource<void> tcs_;
  engine::Task<void> task_;
};

// One scene load. Done when the scene is loaded and active, or when the load
// failed (Status()); the progress rises from 0 to 1 in the manager's
// per-frame work.
class SceneLoadHandle : public AsyncOperation {
 public:
  bool IsDone() const override { return done_; }
  float Progress() const override { return progress_; }
  OperationStatus Status() const { return status_; }
  const std::string& LastError() const { return error_; }
  const std::string& address() const { return address_; }
  // The name of the loaded scene ("" until known).
  const std::string& SceneName() const { return sceneName_; }
  // For a suspended load: lets it activate the scene once it is read.
  void ActivateScene() { activate_ = true; }
  bool activationAllowed() const { return activate_; }
  engine::Task<void> Task() const { return task_; }

  // Internal.
  SceneLoadHandle(std::string address, bool activate);
  void SetProgressValue(float p);
  void SetSceneName(std::string n) { sceneName_ = std::move(n); }
  void Finish(bool ok, std::string error);

 private:
  std::string address_;
  std::string sceneName_;
  bool done_ = false;
  bool activate_;
  float progress_ = 0.0f;
  OperationStatus status_ = OperationStatus::Processing;
  std::string error_;
  engine::TaskCompletionSource<void> tcs_;
  engine::Task<void> task_;
};

// ============================================================== package

class AssetPackage : public std::enable_shared_from_this<AssetPackage> {
 public:
  ~AssetPackage();
  AssetPackage(const AssetPackage&) = delete;
  AssetPackage& operator=(const AssetPackage&) = delete;

  const std::string& PackageName() const { return name_; }
  // False once destroyed through the manager.
  bool IsValid() const { return !destroyed_; }
  // Status of the start: None before InitializeAsync, then as its operation.
  OperationStatus InitializeStatus() const;
  bool IsInitialized() const { return InitializeStatus() == OperationStatus::Succeeded; }
  PlayMode playMode() const { return mode_; }

  // Starts the package. Raises PackageError instead of returning an
  // operation when the package was started before and that start did not
  // fail, for editor simulation outside the editor, for web mode outside the
  // web player, and on a destroyed package.
  std::shared_ptr<PackageOperation> InitializeAsync(const PlayModeParameters& parameters);

  // The operations below raise PackageError on a package that is not started
  // (or destroyed); their own failures are reported through the operation.

  // The newest version: from the server in host/web mode (the current time
  // appended as "t=" when `appendTimeTicks`), the built-in version offline,
  // "Simulate" in editor simulation.
  std::shared_ptr<RequestPackageVersionOperation> RequestPackageVersionAsync(bool appendTimeTicks = true,
                                                                             int timeoutSeconds = 60);
  // Makes the manifest of `packageVersion` the active one: from the cache,
  // the built-in folder or the server. `autoSaveVersion` records the version
  // in the cache so the next start can use it without a server.
  std::shared_ptr<PackageOperation> UpdatePackageManifestAsync(const std::string& packageVersion,
                                                               bool autoSaveVersion = true, int timeoutSeconds = 60);
  // The active manifest's version ("" when there is none).
  std::string GetPackageVersion() const;
  // A downloader for the active manifest's files that are neither cached nor
  // built-in: at most `downloadingMaxNumber` at once, each failed file tried
  // again up to `failedTryAgain` times (main address first, then the
  // fallback address, alternating), each transfer limited to
  // `timeoutSeconds`.
  std::shared_ptr<PackageDownloader> CreateResourceDownloader(int downloadingMaxNumber, int failedTryAgain,
                                                              int timeoutSeconds = 60);
  // Removes cached bundle files that the active manifest does not list.
  std::shared_ptr<PackageOperation> ClearUnusedCacheFilesAsync();

  // Loads the asset at `location` if it is `kind` or derived from it (Asset:
  // any kind). The handle is already done when the asset is loaded.
  std::shared_ptr<AssetLoadHandle> LoadAssetAsync(std::string_view location, AssetKind kind, uint32_t priority = 0);
  template <class T>
  std::shared_ptr<AssetLoadHandle> LoadAssetAsync(std::string_view location, uint32_t priority = 0) {
    return LoadAssetAsync(location, T::Kind, priority);
  }
  // Loads the scene asset at `location`; `single` replaces the loaded scenes
  // (additive loads are not supported: they fail). With `suspendLoad` the
  // scene is read but activated only after handle->ActivateScene().
  std::shared_ptr<SceneLoadHandle> LoadSceneAsync(std::string_view location, bool single = true,
                                                  bool suspendLoad = false, uint32_t priority = 0);
  // True when `location` names an asset of the active manifest.
  bool CheckLocationValid(std::string_view location) const;
  // The text of the text asset at `location`, read now on the calling
  // thread: from the package's source folder in editor simulation, else from
  // the active manifest's bundle on this device (cached or built in), opened
  // through the decryption service like any load. The asset and its bundle
  // stay loaded as after an asynchronous load whose handle was released.
  // nullopt when the package is destroyed or not started, has no active
  // manifest, `location` is no text asset of it, or its bundle is not on this
  // device. Raises PackageError when the bundle or the asset is there but
  // cannot be read (corrupt file, wrong content CRC).
  std::optional<std::string> TryLoadTextSync(std::string_view location);
  // Frees the package's loaded assets that nothing holds any more (no load
  // handle, no script) and closes bundles with nothing loaded; done from the
  // next frame on.
  std::shared_ptr<PackageOperation> UnloadUnusedAssetsAsync();

  // Where this package's files live.
  std::filesystem::path CacheRoot() const;
  std::filesystem::path BuiltInRoot() const;
  // Load handles not yet released (diagnostics and tests).
  size_t LiveHandleCount() const;
  // Bundles opened now (diagnostics and tests).
  size_t LoadedBundleCount() const;

  struct Impl;
  // Internal: packages are made by the manager.
  explicit AssetPackage(std::string name);
  void Destroy();
  void Tick();
  Impl& impl() { return *impl_; }

 private:
  void RequireStarted(std::string_view what) const;
  std::string name_;
  bool destroyed_ = false;
  PlayMode mode_ = PlayMode::EditorSimulateMode;
  std::unique_ptr<Impl> impl_;
};

// ============================================================== manager

class AssetPackageManager {
 public:
  // Starts the manager (once per process; a second call raises). Messages go
  // to `logger` when given, else to the engine log.
  static void Initialize(std::function<void(LogLevel, std::string_view)> logger = nullptr);
  static bool IsInitialized();
  // Destroys every package and returns to the state before Initialize (for
  // process end and tests).
  static void Shutdown();

  // Raise PackageError when the manager is not started or the name is empty;
  // GetPackage also when no package has the name, TryGetPackage then
  // returns null.
  static std::shared_ptr<AssetPackage> GetPackage(std::string_view name);
  static std::shared_ptr<AssetPackage> TryGetPackage(std::string_view name);
  static bool ContainsPackage(std::string_view name);
  // A new package that is not started; raises for a name already registered.
  static std::shared_ptr<AssetPackage> CreatePackage(std::string_view name);
  // Removes the package and ends it: running loads complete with none,
  // downloads stop, loaded assets nothing else holds are freed. An unknown
  // name changes nothing.
  static void DestroyPackage(std::string_view name);
  static void SetDefaultPackage(const std::shared_ptr<AssetPackage>& package);
  // Null when none was set (or it was destroyed).
  static std::shared_ptr<AssetPackage> GetDefaultPackage();

  // The manager's log.
  static void Log(LogLevel level, std::string_view message);
};

// The package build the editor simulation reads: a manifest of the package's
// source folder, written under the cache root.
class EditorSimulateModeHelper {
 public:
  // Writes the simulated manifest of `packageName` (from the folder
  // sourceRoot()/<packageName>) and returns its path. When the folder does not
  // exist nothing is written and the path is still returned (the start then
  // fails with a clear error).
  static std::string SimulateBuild(std::string_view packageName);
  // Folder holding one source folder per package; default: "assets" beside
  // the resources folder's parent, i.e. <resourcesPath>/../assets.
  static void SetSourceRoot(std::filesystem::path root);
  static std::filesystem::path sourceRoot();
};

}  // namespace engine
