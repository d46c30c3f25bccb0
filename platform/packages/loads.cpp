// Bundle slots, asset loads, scene loads and unloading.
#include <algorithm>
#include <limits>
#include <stdexcept>

#include "platform/packages/packages_internal.h"

namespace engine {

namespace fs = std::filesystem;

using namespace packagedetail;

// Returns the slot for a bundle, starting an async load if there is nothing usable yet. A slot
// that is loading, open or failed comes back as it is, so several loads of one bundle in a frame
// share one request or one error. Failures are stored in the slot, not thrown; StepLoads erases
// the failed slot at the end of its pass.
AssetPackage::Impl::BundleSlot& AssetPackage::Impl::OpenBundle(const PackageManifest::Bundle& b) {
  auto it = bundles.find(b.name);
  if (it != bundles.end() && (it->second.failed || it->second.request || IsAlive(it->second.bundle))) return it->second;
  BundleSlot& slot = bundles[b.name];
  // The slot may be an old one whose bundle is no longer alive, so it starts again from defaults.
  slot = BundleSlot{};
  std::string error;
  fs::path path = BundlePath(b, &error);
  if (path.empty()) {
    slot.failed = true;
    slot.error = error;
    return slot;
  }
  BundleFileInfo info{path.string(), b.contentCrc, b.name};
  slot.file = path;
  try {
    if (decryption) {
      // slot.stream is handed over as well, so a stream stored there by the service is closed by
      // the same code as the plain FileStream below.
      slot.request = decryption->LoadBundleAsync(info, slot.stream);
    } else {
      slot.stream = std::make_shared<FileStream>(path, FileMode::Open, FileAccess::Read, FileShare::Read);
      slot.request = AssetBundle::LoadFromStreamAsync(slot.stream, b.contentCrc);
    }
    // A null request is turned into an exception so that it goes through the same cleanup as a
    // failed open.
    if (!slot.request) throw std::runtime_error("no load request was returned");
  } catch (const std::exception& e) {
    // The stream has to be closed before the slot is reset, because the reset drops the slot's
    // reference to it.
    if (slot.stream) slot.stream->Close();
    slot = BundleSlot{};
    slot.failed = true;
    slot.error = "failed to open bundle " + b.name + ": " + e.what();
  }
  return slot;
}

// Turns a finished request into either an open bundle or a failed slot. It does nothing while the
// request runs or once it has been cleared, so StepLoad, StepLoads and OpenBundleNow can all call
// it on the same slot.
void AssetPackage::Impl::SettleBundle(BundleSlot& slot, const std::string& name) {
  if (!slot.request || !slot.request->IsDone()) return;
  slot.bundle = slot.request->assetBundle();
  // Read now because the request is dropped below, while the file can only be removed at the very
  // end.
  const bool refused = !slot.bundle && slot.request->refused();
  if (!slot.bundle) {
    slot.failed = true;
    slot.error =
        "failed to load bundle " + name + ": " +
        (slot.request->error().empty() ? std::string("content CRC mismatch or corrupt file") : slot.request->error());
  }
  slot.request.reset();
  if (slot.stream) slot.stream->Close();
  slot.stream.reset();
  // Comes after the stream is closed, since an open file cannot be deleted on some platforms.
  if (refused) RemoveRefusedCacheFile(name, slot.file);
}

// Gives 0 for a bundle nobody asked for, the request's own value while it loads, and 1 once it is
// open or failed. StepScenes scales this into the first part of a scene's progress.
float AssetPackage::Impl::BundleProgress(const std::string& name) const {
  auto it = bundles.find(name);
  if (it == bundles.end()) return 0.0f;
  if (it->second.request) return it->second.request->Progress();
  return IsAlive(it->second.bundle) || it->second.failed ? 1.0f : 0.0f;
}

// Looks only at what is already in memory and never starts a load. An unknown address, a closed
// bundle or, in simulate mode, an asset of another kind gives null, and the caller then takes the
// queued path.
std::shared_ptr<Asset> AssetPackage::Impl::FindLoaded(const std::string& address, AssetKind kind) {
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

// Builds an asset straight from its source file under simulateRoot and keeps it in simCache, so a
// second request gets the same object. Failures, including exceptions from reading, end as null
// with a text in error, which must not be null.
std::shared_ptr<Asset> AssetPackage::Impl::SimulatedAsset(const std::string& address,
                                                          const PackageManifest::AssetEntry& entry,
                                                          std::string* error) {
  if (auto a = simCache.Find(address)) return a;
  std::shared_ptr<Asset> a;
  try {
    fs::path file = fs::path(manifest->simulateRoot) / entry.file;
    a = AssetImport::CreateAsset(entry.kind, address, AssetImport::PayloadFromFile(file, entry.kind), error);
  } catch (const std::exception& e) {
    *error = e.what();
  }
  if (a) simCache.Put(address, a);
  return a;
}

// Moves one load forward and returns true when its handle is complete, whether with an asset or an
// error. False means the bundle is still loading, and StepLoads then keeps the load for the next
// frame.
bool AssetPackage::Impl::StepLoad(AssetLoadHandle& h) {
  if (h.IsDone()) return true;
  auto loc = locations.find(h.address());
  if (loc == locations.end()) {
    h.Complete(nullptr, "location not found in the active manifest: " + h.address());
    return true;
  }
  const auto& bundle = manifest->bundles[loc->second.first];
  const auto& entry = bundle.assets[loc->second.second];
  // The entry's kind comes first and the requested one second: a request for a base kind accepts a
  // derived entry, but not the other way round. Checking here reports a wrong kind without opening
  // the bundle.
  if (!IsKindOrDerived(entry.kind, h.requestedKind())) {
    h.Complete(nullptr, "asset " + h.address() + " is a " + std::string(KindName(entry.kind)) + ", not a " +
                            std::string(KindName(h.requestedKind())));
    return true;
  }
  if (self->mode_ == PlayMode::EditorSimulateMode) {
    std::string error;
    auto a = SimulatedAsset(h.address(), entry, &error);
    h.Complete(a, error);
    return true;
  }
  BundleSlot& slot = OpenBundle(bundle);
  // A request can already be done when OpenBundle returns, so settling it here saves waiting a
  // frame.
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

// Blocking text read. An empty result means the text is not available: no manifest, unknown
// address, an entry that is not text, or a bundle with no file on disk. A file that is there but
// cannot be read or decoded throws PackageError instead, so callers can tell the two apart.
std::optional<std::string> AssetPackage::Impl::LoadTextNow(const std::string& address) {
  if (!manifest) return std::nullopt;
  auto loc = locations.find(address);
  if (loc == locations.end()) return std::nullopt;
  const auto& bundle = manifest->bundles[loc->second.first];
  const auto& entry = bundle.assets[loc->second.second];
  if (!IsKindOrDerived(entry.kind, AssetKind::TextAsset)) return std::nullopt;
  std::shared_ptr<Asset> asset;
  if (self->mode_ == PlayMode::EditorSimulateMode) {
    std::string error;
    asset = SimulatedAsset(address, entry, &error);
    if (!asset) throw PackageError("asset " + address + " could not be read: " + error);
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

// Opens a bundle before returning and leaves it in the slot table, where async loads find it too.
// Null means only that BundlePath found no file; every other failure throws PackageError.
std::shared_ptr<AssetBundle> AssetPackage::Impl::OpenBundleNow(const PackageManifest::Bundle& b) {
  if (auto it = bundles.find(b.name); it != bundles.end()) {
    BundleSlot& slot = it->second;
    if (slot.request) {
      // An async load of this bundle is already under way, so it is driven to its end here rather
      // than opening the file a second time. Loads waiting for it find the settled slot on their
      // next step.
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
  // The stream is closed before the result is checked, so the file is free when
  // RemoveRefusedCacheFile tries to delete it.
  if (stream) stream->Close();
  if (!opened) {
    // Read to the end and refused (read failures throw).
    RemoveRefusedCacheFile(b.name, path);
    throw PackageError("failed to load bundle " + b.name + ": content CRC mismatch or corrupt file");
  }
  BundleSlot& slot = bundles[b.name];
  // Written only after success. Clearing the slot first removes the failed flag and error that an
  // earlier attempt may have left.
  slot = BundleSlot{};
  slot.bundle = opened;
  return opened;
}

// One frame of asset loading: settle the bundles, step the queued loads, then forget failed slots.
// The cleanup must come last, as StepLoad copies its error text from the failed slot.
void AssetPackage::Impl::StepLoads() {
  // Bundle loads that finished.
  for (auto& [name, slot] : bundles) SettleBundle(slot, name);
  // Asset loads, highest priority first, then in request order.
  if (!loads.empty()) {
    // The sort is stable to keep request order among equal priorities: loads A, B, C, D with
    // priorities 0, 5, 0, 5 run as B, D, A, C.
    std::stable_sort(loads.begin(), loads.end(),
                     [](const PendingLoad& a, const PendingLoad& b) { return a.priority > b.priority; });
    // The queue is moved out before it is walked. If completing a handle leads to new
    // LoadAssetAsync calls, they append to the emptied list and wait for the next frame instead of
    // disturbing this loop.
    auto current = std::move(loads);
    loads.clear();
    for (auto& l : current) {
      auto h = l.handle.lock();
      // The queue holds handles weakly, so a load whose handle was dropped or released simply
      // falls out here.
      if (!h || h->IsDone()) continue;
      if (!StepLoad(*h)) loads.push_back(l);
      // Destroying the package during a step runs Shutdown, which has already emptied the loads
      // and bundles.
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
}

// Moves each pending scene through its stages: reading the scene asset (progress up to 0.8),
// waiting for activation (0.8), started (0.9 and up), finished (1). An entry that is not pushed
// back onto scenes is dropped, so every unfinished path has to push it back.
void AssetPackage::Impl::StepScenes() {
  if (scenes.empty()) return;
  auto current = std::move(scenes);
  scenes.clear();
  for (auto& s : current) {
    if (s.handle->IsDone()) continue;
    if (!s.started) {
      if (!s.asset) {
        if (s.assetHandle && !s.assetHandle->IsDone()) {
          // With the bundle half read the scene shows 0.8 * 0.5 = 0.4.
          auto loc = locations.find(s.handle->address());
          if (loc != locations.end() && manifest)
            s.handle->SetProgressValue(0.8f * BundleProgress(manifest->bundles[loc->second.first].name));
          scenes.push_back(std::move(s));
          continue;
        }
        // The asset and the error are taken before Release and reset, because Release drops the
        // handle's asset. From here s.asset keeps the scene asset in memory. A null assetHandle
        // means LoadSceneAsync did not find the location.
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
      // StartScene has already finished the handle for an additive scene or a failure; only a
      // single scene with a running operation stays in the list.
      if (!s.handle->IsDone()) scenes.push_back(std::move(s));
      continue;
    }
    if (!s.sceneOp || s.sceneOp->IsDone()) {
      // The scene asset is let go before the handle finishes, so this entry no longer holds it
      // when waiting code sees the result.
      s.asset.reset();
      s.handle->Finish(true, {});
      continue;
    }
    // Capped so that only Finish reaches 1: an operation at 0.5 shows 0.95, and one at 1.0 shows
    // 0.9 + 0.1 * 0.99 = 0.999.
    s.handle->SetProgressValue(0.9f + 0.1f * std::min(0.99f, s.sceneOp->Progress()));
    scenes.push_back(std::move(s));
  }
}

// A single scene goes through a SceneManager operation that StepScenes follows over later frames.
// An additive one is created and filled right here. Exceptions become a failed handle, so one bad
// scene does not stop the others in the loop.
void AssetPackage::Impl::StartScene(PendingScene& s) {
  auto sceneAsset = s.asset;
  std::string json = sceneAsset->json();
  std::string origin = sceneAsset->address();
  std::string name = sceneAsset->sceneName();
  s.started = true;
  s.handle->SetProgressValue(0.9f);
  try {
    if (s.single) {
      // The text and origin are captured by value because the callback can run in a later frame,
      // when s has been moved.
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

// Works in two passes: first the bundles and simCache drop assets nobody uses, then bundles left
// with no loaded asset are closed. The order matters, since LoadedAssetCount only reaches 0 after
// the first pass.
void AssetPackage::Impl::UnloadUnused() {
  for (auto& [name, slot] : bundles)
    if (IsAlive(slot.bundle)) slot.bundle->UnloadUnusedAssets();
  simCache.UnloadUnused();
  // Close bundles with nothing loaded and nothing waiting for them.
  std::unordered_map<std::string, bool> wanted;
  for (auto& l : loads) {
    auto h = l.handle.lock();
    if (!h) continue;
    auto loc = locations.find(h->address());
    // A queued load will need this bundle, and closing it now would only make the next frame open
    // it again.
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

// Throws only if the package is not started. An unknown location returns a handle that has already
// failed, an asset in memory one that has already succeeded, and anything else is queued for
// StepLoads. The queue does not keep the handle alive, so a caller that drops it gives up the
// load.
std::shared_ptr<AssetLoadHandle> AssetPackage::LoadAssetAsync(std::string_view location, AssetKind kind,
                                                              uint32_t priority) {
  RequireStarted("LoadAssetAsync");
  auto h = std::make_shared<AssetLoadHandle>(std::string(location), kind, weak_from_this());
  // Expired entries are swept only once the list has 256 or more, which keeps short lists cheap.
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

// Reads the scene as an ordinary asset load and queues an entry that StepScenes carries on. Unlike
// an asset load, an unknown location is queued too, and its handle fails in the next StepScenes.
// The entry owns the asset handle, so that load goes on without the caller holding it.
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

// Before the package has started, or after it was destroyed, this gives an empty result where the
// async calls throw. PackageError from LoadTextNow still passes through.
std::optional<std::string> AssetPackage::TryLoadTextSync(std::string_view location) {
  if (destroyed_ || InitializeStatus() != OperationStatus::Succeeded) return std::nullopt;
  return impl_->LoadTextNow(std::string(location));
}

std::shared_ptr<PackageOperation> AssetPackage::UnloadUnusedAssetsAsync() {
  RequireStarted("UnloadUnusedAssetsAsync");
  // The unloading happens during this call; the job only reports it, so the operation completes in
  // a later Tick.
  impl_->UnloadUnused();
  auto op = std::make_shared<PackageOperation>();
  impl_->AddJob(op, [op] {
    op->Succeed();
    return true;
  });
  return op;
}

}  // namespace engine
