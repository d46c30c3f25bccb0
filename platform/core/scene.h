// Long-running operations, scenes and the scene manager that registers,
// loads and activates them.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/objects.h"

namespace engine {

namespace detail {
struct EngineAccess;
}  // namespace detail

// A long-running engine operation (scene loads, unloading, package work).
// Frame routines can await it.
class AsyncOperation : public std::enable_shared_from_this<AsyncOperation> {
 public:
  virtual ~AsyncOperation() = default;
  virtual bool IsDone() const { return done_; }
  virtual float Progress() const { return done_ ? 1.0f : progress_; }
  // Called on the main thread when the operation is marked done (at once when
  // already done). Only for operations that finish through MarkDone().
  void OnCompleted(std::function<void()> callback);

 protected:
  void SetProgress(float progress) { progress_ = progress; }
  void MarkDone();

 private:
  bool done_ = false;
  float progress_ = 0.0f;
  std::vector<std::function<void()>> callbacks_;
};

// An operation that someone else completes (useful for tests and adapters).
class ManualAsyncOperation : public AsyncOperation {
 public:
  using AsyncOperation::MarkDone;
  using AsyncOperation::SetProgress;
};

// Whether a scene simulates physics in a world of its own (stepped only when
// asked) or shares the engine's default world.
enum class LocalPhysicsMode {
  None = 0,
  Physics2D = 1,
  Physics3D = 2,
};

class Scene {
 public:
  const std::string& name() const { return name_; }
  LocalPhysicsMode localPhysicsMode() const { return physicsMode_; }
  // The scene's own physics world, made and owned by the physics layer; it
  // is released when the scene unloads. Null until the layer makes it.
  const std::shared_ptr<void>& localPhysics() const { return localPhysics_; }
  void SetLocalPhysics(std::shared_ptr<void> world) { localPhysics_ = std::move(world); }
  bool isLoaded() const { return loaded_; }
  int handle() const { return handle_; }
  int rootCount() const { return static_cast<int>(roots_.size()); }
  // Valid until the next add or remove of a root object in this scene: copy
  // it before running hooks, which may create or destroy objects.
  const std::vector<std::shared_ptr<SceneObject>>& GetRootObjects() const { return roots_; }

  explicit Scene(std::string name, int handle) : name_(std::move(name)), handle_(handle) {}
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

 private:
  friend struct detail::EngineAccess;
  std::string name_;
  int handle_;
  bool loaded_ = false;
  LocalPhysicsMode physicsMode_ = LocalPhysicsMode::None;
  std::shared_ptr<void> localPhysics_;
  std::vector<std::shared_ptr<SceneObject>> roots_;
};

namespace SceneManager {
// A scene known by name, built by `build` (objects made inside it wake after
// it returns, all together).
void RegisterScene(std::string name, std::function<void(Scene&)> build);
// A scene known by name, read from a scene file at load time.
void RegisterSceneFile(std::string name, std::filesystem::path file);
bool HasScene(std::string_view name);
std::vector<std::string> RegisteredScenes();  // in registration order

// Single mode: every object not kept alive is destroyed, then the new scene
// is built, made active and its objects wake. Between frames it happens at
// once; during a frame, at the end of that frame. Unknown name: error logged,
// nothing happens.
void LoadScene(std::string_view name);
void LoadScene(std::string name, std::function<void(Scene&)> build);
// The same, always at the end of the current (or next) frame; the operation
// is done once the scene is loaded. Unknown name: error logged, null.
std::shared_ptr<AsyncOperation> LoadSceneAsync(std::string_view name);
std::shared_ptr<AsyncOperation> LoadSceneAsync(std::string name, std::function<void(Scene&)> build);

// Scenes handed out below live until Engine::Reset(): a scene that is unloaded
// stays, no longer loaded.
//
// A new empty loaded scene (std::invalid_argument when a loaded scene has
// the name).
Scene& CreateScene(std::string name);
// The same, with physics of its own for Physics3D (or Physics2D) scenes.
// Lifetime: the reference stays valid until the next Engine::Reset; the
// scene itself is loaded until a single-mode load unloads it.
Scene& CreateScene(std::string name, LocalPhysicsMode mode);
// std::invalid_argument for a scene that is not loaded.
void SetActiveScene(Scene& scene);
Scene& GetActiveScene();
Scene* GetSceneByName(std::string_view name);  // loaded scenes only
int sceneCount();                              // loaded scenes, not the keep-alive one
Scene& GetSceneAt(int index);
// Called after a scene has loaded and its objects woke.
int AddSceneLoadedListener(std::function<void(Scene&)> listener);
void RemoveSceneLoadedListener(int id);
}  // namespace SceneManager

}  // namespace engine
