// The package component: bound to one named asset package, it gives the
// script typed asynchronous loads by address, single-mode scene loads with
// progress reports, an address check and the unloading of the package's
// unused assets. Destroying the component ends its package.
//
// Components are made, named ("Mod_" + package name) and registered by the
// resource manager. The component never starts or updates a package: only
// the "DefaultPackage" that the boot starts can load anything.
//
// Everything here runs on the engine's main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/assets/assets.h"
#include "platform/core/core.h"
#include "platform/packages/packages.h"
#include "platform/script/binding_assets.h"
#include "platform/script/binding_fwd.h"
#include "shell/boot/Callbacks.h"

namespace vesko {

class Mod : public engine::SceneComponent {
 public:
  Mod() = default;
  ~Mod() override;

  // Binds the component to the package registered under `name`, creating one
  // (not started) when none is. `packageName` takes the name first, so a
  // failed call leaves the new name with the earlier binding. Raises the
  // manager's error for an empty or absent name or a manager never started,
  // and an error of its own when another live component holds that package
  // (two components never share one: destroying either would end it for
  // both). Rebinding neither unloads nor destroys the package bound before.
  void InitPackage(std::optional<std::string> name);
  // Does nothing and never calls `cb`: packages are brought up to date by
  // the boot alone.
  void UpdatePackage(TextCallback cb);
  // Frees the bound package's assets that no load handle holds any more.
  // Raises when unbound or the package was never started.
  void UnloadUnusedAssets();
  // Whether `path` names an asset of the bound package's active manifest.
  // Raises when unbound or the package was never started.
  bool AssetExist(const std::string& path);
  // Starts a single-mode scene load on this component and reports its
  // progress through `callback`: 0 before returning, then every changed
  // value once per frame, then exactly 1.0 when the load is done (also when
  // it failed; a failure is logged as an error naming the address). An
  // unbound component or a package never started starts nothing and reports
  // nothing (the failure is logged).
  void LoadScene(const std::string& path, FloatCallback callback);

  // Typed loads: the task completes with the asset when it is of the kind
  // the operation accepts, else with none; it faults (never raises) when the
  // component is unbound or the package refuses the load. The load handle is
  // released as soon as the asset is taken, on every path. LoadText
  // completes with the asset's text and faults when there is no text asset.
  engine::Task<std::shared_ptr<engine::ObjectTemplate>> LoadPrefab(const std::string& path);
  engine::Task<std::shared_ptr<engine::Shader>> LoadShader(const std::string& path);
  engine::Task<std::string> LoadText(const std::string& path);
  engine::Task<std::shared_ptr<engine::AudioClip>> LoadAudio(const std::string& path);
  engine::Task<std::shared_ptr<engine::VideoClip>> LoadVideo(const std::string& path);
  engine::Task<std::shared_ptr<engine::Texture>> LoadTexture(const std::string& path);
  engine::Task<std::shared_ptr<engine::Sprite>> LoadSprite(const std::string& path);
  engine::Task<std::shared_ptr<engine::Material>> LoadMaterial(const std::string& path);
  engine::Task<std::shared_ptr<engine::Mesh>> LoadMesh(const std::string& path);

  // The name given to the last InitPackage call; absent before the first.
  const std::optional<std::string>& packageName() const { return packageName_; }
  // The bound package; null before the first successful InitPackage and
  // once the component is destroyed.
  const std::shared_ptr<engine::AssetPackage>& package() const { return package_; }

 protected:
  // Ends the bound package: unloads its unused assets (when it was started)
  // and destroys it in the manager.
  void OnDestroy() override;

 private:
  engine::FrameRoutine LoadSceneRoutine(std::string path, FloatCallback callback);
  const std::shared_ptr<engine::AssetPackage>& RequirePackage(std::string_view what) const;

  std::optional<std::string> packageName_;
  std::shared_ptr<engine::AssetPackage> package_;
};

// Where package components and the resource manager start their loads and
// the engine-wide unload. Tests put scripted handles in place here; a member
// left empty uses the package or the engine itself.
struct ResourceHooks {
  std::function<std::shared_ptr<engine::SceneLoadHandle>(engine::AssetPackage&, const std::string& path)> loadScene;
  std::function<std::shared_ptr<engine::AssetLoadHandle>(engine::AssetPackage&, const std::string& path,
                                                         engine::AssetKind kind)>
      loadAsset;
  std::function<std::shared_ptr<engine::AsyncOperation>()> unloadUnusedAssets;
};
void SetResourceHooks(ResourceHooks hooks);
const ResourceHooks& resourceHooks();

}  // namespace vesko

ENGINE_SCRIPT_CLASS(vesko::Mod, "Vesko.Mod", engine::SceneComponent)
