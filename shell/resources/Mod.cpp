#include "shell/resources/Mod.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vesko {

using engine::AssetKind;
using engine::AssetLoadHandle;
using engine::AssetPackage;
using engine::AssetPackageManager;

namespace {

// Both live for the whole process and are never torn down, so a component
// released late (by a static holder) still finds them.
ResourceHooks& Hooks() {
  static auto* hooks = new ResourceHooks();
  return *hooks;
}

// Components bound to a package, to keep every package with one holder.
std::vector<const Mod*>& BoundComponents() {
  static auto* bound = new std::vector<const Mod*>();
  return *bound;
}
void Unbind(const Mod* mod) { std::erase(BoundComponents(), mod); }

// The live component other than `self` that holds `package`, or null.
const Mod* HolderOf(const AssetPackage& package, const Mod* self) {
  for (const Mod* m : BoundComponents()) {
    if (m != self && m->IsAlive() && m->package().get() == &package) return m;
  }
  return nullptr;
}

std::shared_ptr<AssetLoadHandle> StartAssetLoad(AssetPackage& package, const std::string& path, AssetKind kind) {
  std::shared_ptr<AssetLoadHandle> handle =
      Hooks().loadAsset ? Hooks().loadAsset(package, path, kind) : package.LoadAssetAsync(path, kind, 0);
  if (!handle) throw std::runtime_error("the package " + package.PackageName() + " gave no load handle for " + path);
  return handle;
}

// Releases a load handle once, at the latest when the load's frame goes
// (also when its continuation is dropped unrun).
class HandleRelease {
 public:
  explicit HandleRelease(std::shared_ptr<AssetLoadHandle> handle) : handle_(std::move(handle)) {}
  ~HandleRelease() { Now(); }
  HandleRelease(const HandleRelease&) = delete;
  HandleRelease& operator=(const HandleRelease&) = delete;
  void Now() {
    if (auto h = std::exchange(handle_, nullptr)) h->Release();
  }

 private:
  std::shared_ptr<AssetLoadHandle> handle_;
};

std::string Unbound(const char* what) {
  return std::string(what) + ": the package component is not bound to a package";
}

// A typed load. The task takes every failure; the caller never sees one.
// `exact`: only objects of exactly T's kind are accepted, otherwise T's kind
// or one derived from it.
template <class T>
engine::Task<std::shared_ptr<T>> LoadTyped(std::shared_ptr<AssetPackage> package, std::string path, bool exact,
                                           const char* what) {
  if (!package) throw std::runtime_error(Unbound(what));
  std::shared_ptr<AssetLoadHandle> handle = StartAssetLoad(*package, path, T::Kind);
  HandleRelease release(handle);
  co_await handle->Task();
  std::shared_ptr<engine::Asset> object = handle->AssetObject();
  release.Now();
  if (!object || !(exact ? object->IsExactly(T::Kind) : object->IsA(T::Kind))) co_return nullptr;
  co_return std::static_pointer_cast<T>(std::move(object));
}

engine::Task<std::string> LoadTextAsset(std::shared_ptr<AssetPackage> package, std::string path) {
  if (!package) throw std::runtime_error(Unbound("LoadText"));
  std::shared_ptr<AssetLoadHandle> handle = StartAssetLoad(*package, path, AssetKind::TextAsset);
  HandleRelease release(handle);
  co_await handle->Task();
  std::optional<std::string> text;
  if (auto asset = engine::AssetCast<engine::TextAsset>(handle->AssetObject())) text = asset->text();
  release.Now();
  if (!text) throw std::runtime_error("LoadText: no text asset at " + path);
  co_return std::move(*text);
}

}  // namespace

void SetResourceHooks(ResourceHooks hooks) { Hooks() = std::move(hooks); }
const ResourceHooks& resourceHooks() { return Hooks(); }

Mod::~Mod() { Unbind(this); }

void Mod::InitPackage(std::optional<std::string> name) {
  packageName_ = name;
  const std::string key = name.value_or(std::string());
  std::shared_ptr<AssetPackage> found = AssetPackageManager::TryGetPackage(key);
  if (found) {
    if (const Mod* holder = HolderOf(*found, this)) {
      std::string where = holder->sceneObject() ? " on '" + holder->sceneObject()->Name() + "'" : std::string();
      throw std::runtime_error("InitPackage: the package " + key + " is held by another package component" + where);
    }
  } else {
    found = AssetPackageManager::CreatePackage(key);
  }
  package_ = std::move(found);
  if (std::find(BoundComponents().begin(), BoundComponents().end(), this) == BoundComponents().end())
    BoundComponents().push_back(this);
}

void Mod::UpdatePackage(TextCallback /*cb*/) {}

const std::shared_ptr<AssetPackage>& Mod::RequirePackage(std::string_view what) const {
  if (!package_) throw std::runtime_error(Unbound(std::string(what).c_str()));
  return package_;
}

void Mod::UnloadUnusedAssets() { RequirePackage("UnloadUnusedAssets")->UnloadUnusedAssetsAsync(); }

bool Mod::AssetExist(const std::string& path) { return RequirePackage("AssetExist")->CheckLocationValid(path); }

void Mod::LoadScene(const std::string& path, FloatCallback callback) {
  StartRoutine(LoadSceneRoutine(path, std::move(callback)));
}

engine::FrameRoutine Mod::LoadSceneRoutine(std::string path, FloatCallback callback) {
  AssetPackage& package = *RequirePackage("LoadScene");
  std::shared_ptr<engine::SceneLoadHandle> handle =
      Hooks().loadScene ? Hooks().loadScene(package, path) : package.LoadSceneAsync(path, true, false, 0);
  if (!handle) throw std::runtime_error("LoadScene: the package " + package.PackageName() + " gave no handle");
  float progress = 0.0f;
  callback(progress);
  co_await engine::NextFrame{};
  for (;;) {
    if (handle->IsDone()) {
      // Scripts wait for 1.0 whatever happened; the log says what did.
      if (handle->Status() == engine::OperationStatus::Failed)
        engine::Log::Error("LoadScene: the scene " + path + " could not be loaded: " + handle->LastError());
      callback(1.0f);
      co_return;
    }
    const float now = handle->Progress();
    if (now != progress) {
      progress = now;
      callback(progress);
    }
    co_await engine::NextFrame{};
  }
}

engine::Task<std::shared_ptr<engine::ObjectTemplate>> Mod::LoadPrefab(const std::string& path) {
  return LoadTyped<engine::ObjectTemplate>(package_, path, true, "LoadPrefab");
}
engine::Task<std::shared_ptr<engine::Shader>> Mod::LoadShader(const std::string& path) {
  return LoadTyped<engine::Shader>(package_, path, true, "LoadShader");
}
engine::Task<std::string> Mod::LoadText(const std::string& path) { return LoadTextAsset(package_, path); }
engine::Task<std::shared_ptr<engine::AudioClip>> Mod::LoadAudio(const std::string& path) {
  return LoadTyped<engine::AudioClip>(package_, path, true, "LoadAudio");
}
engine::Task<std::shared_ptr<engine::VideoClip>> Mod::LoadVideo(const std::string& path) {
  return LoadTyped<engine::VideoClip>(package_, path, true, "LoadVideo");
}
engine::Task<std::shared_ptr<engine::Texture>> Mod::LoadTexture(const std::string& path) {
  return LoadTyped<engine::Texture>(package_, path, false, "LoadTexture");
}
engine::Task<std::shared_ptr<engine::Sprite>> Mod::LoadSprite(const std::string& path) {
  return LoadTyped<engine::Sprite>(package_, path, true, "LoadSprite");
}
engine::Task<std::shared_ptr<engine::Material>> Mod::LoadMaterial(const std::string& path) {
  return LoadTyped<engine::Material>(package_, path, false, "LoadMaterial");
}
engine::Task<std::shared_ptr<engine::Mesh>> Mod::LoadMesh(const std::string& path) {
  return LoadTyped<engine::Mesh>(package_, path, true, "LoadMesh");
}

void Mod::OnDestroy() {
  std::shared_ptr<AssetPackage> package = std::move(package_);
  package_.reset();
  Unbind(this);
  if (!package) return;
  // A package never started has nothing loaded (and refuses the unload).
  if (package->IsValid() && package->IsInitialized()) package->UnloadUnusedAssetsAsync();
  if (!AssetPackageManager::IsInitialized()) return;
  // By the package's own name, and only while that name still stands for
  // this package: a package registered later under the name belongs to
  // someone else.
  const std::string& name = package->PackageName();
  if (AssetPackageManager::TryGetPackage(name) == package) AssetPackageManager::DestroyPackage(name);
}

ENGINE_REGISTER_COMPONENT(Mod, "Vesko.Mod")

}  // namespace vesko
