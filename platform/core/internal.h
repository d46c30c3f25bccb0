// Engine-internal state shared by the core's implementation files.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/core.h"

namespace engine {
class RectTransform;
}  // namespace engine

namespace engine::detail {

struct RoutineState {
  std::coroutine_handle<RoutinePromise> root;
  std::coroutine_handle<RoutinePromise> leaf;
  SceneComponent* owner = nullptr;
  std::string ownerLabel;
  bool running = false;
  bool finished = false;
  bool stopRequested = false;
  ~RoutineState();
  // Ends the routine; while it runs, as soon as its step returns.
  void Stop();
};

struct PendingLoad {
  std::string name;
  std::function<void(Scene&)> build;
  std::shared_ptr<ManualAsyncOperation> op;
};

struct FrameService {
  int id;
  std::string name;
  std::function<void()> poll;
};

struct RegisteredScene {
  std::string name;
  std::function<void(Scene&)> build;
};

struct EngineState {
  // Scenes: every Scene made since the last reset stays in memory so that
  // references to it never dangle; `loaded` lists the loaded ones.
  std::vector<std::unique_ptr<Scene>> allScenes;
  std::vector<Scene*> loaded;
  Scene* active = nullptr;
  Scene* keepAlive = nullptr;  // "DontDestroyOnLoad"
  int nextSceneHandle = 1;
  std::vector<RegisteredScene> registry;
  std::vector<std::pair<int, std::function<void(Scene&)>>> loadedListeners;
  int nextListenerId = 1;

  // Components that woke and are not destroyed, in wake order. Destroyed
  // entries become null and are compacted between frames.
  std::vector<SceneComponent*> updateList;
  size_t updateHoles = 0;
  int iterating = 0;

  std::vector<std::weak_ptr<EngineObject>> pendingDestroy;
  std::vector<PendingLoad> pendingLoads;
  std::vector<std::shared_ptr<RoutineState>> routines;

  std::vector<FrameService> services;
  int nextServiceId = 1;
  std::function<void()> uiDispatch;

  // Time
  float deltaTime = 0, unscaledDeltaTime = 0, timeScale = 1, fixedDeltaTime = 0.02f;
  double time = 0, unscaledTime = 0;
  int64_t frameCount = 0;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

  bool inFrame = false;
  bool quitRequested = false;
  bool quitDelivered = false;
  bool paused = false;
  bool shuttingDown = false;
};

EngineState& State();

// Lifecycle and graph operations (objects.cpp); they reach private members.
struct EngineAccess {
  // Component lifecycle
  static void Refresh(SceneComponent& c);
  static void RefreshSubtree(SceneObject& o);
  // Adds the component to the object's list (and a rectangle transform when
  // it lays out in one), without waking it or adding what it requires.
  static void AttachComponent(SceneObject& o, const std::shared_ptr<SceneComponent>& c);
  // Adds the components `c` requires that the object lacks.
  static void AddRequirements(SceneObject& o, const SceneComponent& c);
  // Replaces a plain transform by a rectangle transform (rect_transform.cpp).
  static RectTransform& SwapInRectTransform(SceneObject& o);
  static bool Desired(const SceneComponent& c);
  static void RecomputeActive(SceneObject& o);
  static void DestroyNow(EngineObject& o);
  static void DestroyObjectNow(SceneObject& o);
  static void DestroyComponentNow(SceneComponent& c);
  static void QueueDestroy(EngineObject& o);
  static void StopRoutines(SceneComponent& c);
  static std::string Label(const SceneComponent& c);

  // Hooks, guarded: exceptions are logged.
  static void CallStart(SceneComponent& c);
  static void CallUpdate(SceneComponent& c);
  static void CallLateUpdate(SceneComponent& c);
  static void CallPause(SceneComponent& c, bool paused);
  static void CallQuit(SceneComponent& c);
  static bool started(const SceneComponent& c) { return c.started_; }
  static void setStarted(SceneComponent& c) { c.started_ = true; }
  static bool delivered(const SceneComponent& c) { return c.enableDelivered_; }
  static bool awake(const SceneComponent& c) { return c.awake_; }

  // Graph
  static SceneObject* parentOf(const SceneObject& o) { return o.parent_; }
  static std::vector<std::shared_ptr<SceneObject>>& childrenOf(SceneObject& o) { return o.children_; }
  static std::vector<std::shared_ptr<SceneObject>>& roots(Scene& s) { return s.roots_; }
  static void setLoaded(Scene& s, bool loaded) {
    s.loaded_ = loaded;
    // An unloaded scene's own physics world ends with it.
    if (!loaded) s.localPhysics_.reset();
  }
  static void setPhysicsMode(Scene& s, LocalPhysicsMode mode) { s.physicsMode_ = mode; }
  static void SetScene(SceneObject& o, Scene* s);  // subtree
  // A new object belonging to no scene and no parent (it cannot wake).
  static std::shared_ptr<SceneObject> CreateDetached(std::string name);
  // Places a detached object as a root of `scene` or a child of `parent`,
  // then wakes it if it can.
  static void Attach(const std::shared_ptr<SceneObject>& o, Scene* scene, Transform* parent);
  // Makes detached `o` a child of detached `parent` without visiting either
  // subtree; the tree is placed and woken later, once, by Attach.
  static void Link(const std::shared_ptr<SceneObject>& o, SceneObject& parent);
  static void SetActiveSelfQuiet(SceneObject& o, bool active) { o.activeSelf_ = active; }
  static void SetEnabledQuiet(SceneComponent& c, bool enabled) { c.enabled_ = enabled; }
  static void setDestroyPending(EngineObject& o, bool v) { o.destroyPending_ = v; }
  static bool destroyPending(const EngineObject& o) { return o.destroyPending_; }
  static void markDead(EngineObject& o) { o.alive_ = false; }
  static void callEngineDestroy(EngineObject& o) { o.OnEngineDestroy(); }

  // Update list
  static void Register(SceneComponent& c);
  static void Unregister(SceneComponent& c);
  static void Compact();
};

// Routines (routines.cpp)
void ResumeRoutine(const std::shared_ptr<RoutineState>& s);
void ResumeRoutines();
void StopAllRoutinesForReset();

// Tasks (tasks.cpp)
void ScheduleContinuation(std::function<void()> fn);
void ResetTasks();
void SetMainThread();

// Scenes (scenes.cpp)
void RunPendingLoads();
void ResetScenes();
void PerformLoad(const std::string& name, const std::function<void(Scene&)>& build);
Scene& MakeScene(std::string name, bool loaded);

// Application, input, preferences (application.cpp)
void LatchInput();
void ResetInput();
void ResetApplication();
void SavePrefsIfDirty();

// Text helpers
std::string Demangle(const char* name);
std::string ExceptionText(const std::exception_ptr& e);

}  // namespace engine::detail
