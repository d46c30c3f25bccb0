// Scenes and single-mode loading.
#include <algorithm>

#include "platform/core/internal.h"

namespace engine {

using detail::EngineAccess;
using detail::State;

namespace detail {

// Keeps the registered scenes, the loaded ones and the active one, all in the shared State().
// Loading a scene replaces the loaded ones, while CreateScene adds one beside them. A request runs
// at once outside a frame; inside a frame, or when it carries an operation, it waits in
// pendingLoads for RunPendingLoads. A load destroys the old objects, builds the new scene while it
// is marked unloaded, then wakes it and calls the listeners. allScenes owns scenes through
// unique_ptr, so the raw pointers in loaded and active stay valid when that list grows.
Scene& MakeScene(std::string name, bool loaded) {
  auto& st = State();
  st.allScenes.push_back(std::make_unique<Scene>(std::move(name), st.nextSceneHandle++));
  Scene& s = *st.allScenes.back();
  EngineAccess::setLoaded(s, loaded);
  return s;
}

// An exception from build is logged, not passed on: the scene stays loaded and active with
// whatever was built, and the listeners still run.
void PerformLoad(const std::string& name, const std::function<void(Scene&)>& build) {
  auto& st = State();
  // Everything not kept alive goes first, with its disable and destroy hooks;
  // objects made by those hooks go too.
  std::vector<Scene*> old = st.loaded;
  // Each round fetches the roots afresh. If round 0 destroys three roots and a hook makes another,
  // round 1 destroys that one and round 2 finds none and stops. The cap ends the loop when hooks
  // keep making objects.
  for (int round = 0; round < 100; ++round) {
    bool any = false;
    for (Scene* s : old) {
      auto roots = s->GetRootObjects();
      for (auto& r : roots) {
        any = true;
        EngineAccess::DestroyObjectNow(*r);
      }
    }
    if (!any) break;
  }
  for (Scene* s : old) EngineAccess::setLoaded(*s, false);
  st.loaded.clear();

  Scene& scene = MakeScene(name, false);
  st.loaded.push_back(&scene);
  // Set before build runs, so code in it that works on the active scene, such as Instantiate
  // without a parent, gets the new scene.
  st.active = &scene;
  if (build) {
    try {
      build(scene);
    } catch (...) {
      Log::Error("Scene '" + name + "' failed to build: " + ExceptionText(std::current_exception()));
    }
  }
  // The scene's objects wake together, once it is complete.
  EngineAccess::setLoaded(scene, true);
  auto roots = scene.GetRootObjects();
  for (auto& r : roots) {
    EngineAccess::RecomputeActive(*r);
    EngineAccess::RefreshSubtree(*r);
  }
  // Iterates over a copy, because a listener may add or remove listeners. One removed during this
  // loop is still called this time, and one added waits for the next load.
  auto listeners = st.loadedListeners;
  for (auto& [id, fn] : listeners) {
    try {
      fn(scene);
    } catch (...) {
      Log::Error("Scene-loaded listener failed: " + ExceptionText(std::current_exception()));
    }
  }
}

void RunPendingLoads() {
  auto& st = State();
  for (int round = 0; round < 100 && !st.pendingLoads.empty(); ++round) {
    // The queue is emptied before any load runs, so requests queued by hooks or build functions
    // form the next round's batch. After 100 rounds, what is left stays queued for the next call.
    auto batch = std::move(st.pendingLoads);
    st.pendingLoads.clear();
    for (auto& load : batch) {
      PerformLoad(load.name, load.build);
      if (load.op) load.op->MarkDone();
    }
  }
}

}  // namespace detail

namespace {
const detail::RegisteredScene* FindRegistered(std::string_view name) {
  for (const auto& r : State().registry) {
    if (r.name == name) return &r;
  }
  return nullptr;
}

void Request(std::string name, std::function<void(Scene&)> build, std::shared_ptr<ManualAsyncOperation> op) {
  auto& st = State();
  // A request with an operation is queued even outside a frame, so the caller holds the operation
  // before it completes.
  if (!op && !st.inFrame) {
    detail::PerformLoad(name, build);
    return;
  }
  st.pendingLoads.push_back(detail::PendingLoad{std::move(name), std::move(build), std::move(op)});
}
}  // namespace

void AsyncOperation::OnCompleted(std::function<void()> callback) {
  if (!callback) return;
  // After completion the callback runs inline, and its exceptions reach the caller instead of the
  // log.
  if (done_) {
    callback();
    return;
  }
  callbacks_.push_back(std::move(callback));
}

void AsyncOperation::MarkDone() {
  if (done_) return;
  // Set before the callbacks run, so a callback that calls OnCompleted again has the new one run
  // at once instead of stored in a list nobody visits.
  done_ = true;
  progress_ = 1.0f;
  auto callbacks = std::move(callbacks_);
  callbacks_.clear();
  for (auto& cb : callbacks) {
    try {
      cb();
    } catch (...) {
      Log::Error("Exception in an operation's completion callback: " + detail::ExceptionText(std::current_exception()));
    }
  }
}

namespace SceneManager {
void RegisterScene(std::string name, std::function<void(Scene&)> build) {
  if (name.empty()) throw std::invalid_argument("RegisterScene: empty scene name");
  auto& reg = State().registry;
  for (auto& r : reg) {
    if (r.name == name) {
      // Registering a known name replaces its build function and keeps its place in the order.
      r.build = std::move(build);
      return;
    }
  }
  reg.push_back(detail::RegisteredScene{std::move(name), std::move(build)});
}

void RegisterSceneFile(std::string name, std::filesystem::path file) {
  // The file is read at each load, not here, so a missing or malformed file shows up as a logged
  // build failure.
  RegisterScene(std::move(name), [file](Scene& s) { SceneFile::LoadFile(s, file); });
}

bool HasScene(std::string_view name) { return FindRegistered(name) != nullptr; }

std::vector<std::string> RegisteredScenes() {
  std::vector<std::string> out;
  for (const auto& r : State().registry) out.push_back(r.name);
  return out;
}

void LoadScene(std::string_view name) {
  const auto* r = FindRegistered(name);
  if (r == nullptr) {
    Log::Error("Scene '" + std::string(name) + "' couldn't be loaded because it is not a known scene");
    return;
  }
  // Name and build are copied into the request, so a build function that registers scenes, and so
  // may move the registry's elements, does not disturb the running load.
  Request(r->name, r->build, nullptr);
}

void LoadScene(std::string name, std::function<void(Scene&)> build) {
  Request(std::move(name), std::move(build), nullptr);
}

std::shared_ptr<AsyncOperation> LoadSceneAsync(std::string_view name) {
  const auto* r = FindRegistered(name);
  if (r == nullptr) {
    Log::Error("Scene '" + std::string(name) + "' couldn't be loaded because it is not a known scene");
    return nullptr;
  }
  auto op = std::make_shared<ManualAsyncOperation>();
  Request(r->name, r->build, op);
  return op;
}

std::shared_ptr<AsyncOperation> LoadSceneAsync(std::string name, std::function<void(Scene&)> build) {
  auto op = std::make_shared<ManualAsyncOperation>();
  Request(std::move(name), std::move(build), op);
  return op;
}

Scene& CreateScene(std::string name) { return CreateScene(std::move(name), LocalPhysicsMode::None); }

Scene& CreateScene(std::string name, LocalPhysicsMode mode) {
  if (name.empty()) throw std::invalid_argument("CreateScene: empty scene name");
  if (GetSceneByName(name) != nullptr) {
    throw std::invalid_argument("CreateScene: a loaded scene is already named '" + name + "'");
  }
  // Marked loaded from the start, unlike in PerformLoad. The active scene does not change and no
  // listener is called.
  Scene& s = detail::MakeScene(std::move(name), true);
  EngineAccess::setPhysicsMode(s, mode);
  State().loaded.push_back(&s);
  return s;
}

void SetActiveScene(Scene& scene) {
  auto& st = State();
  if (std::find(st.loaded.begin(), st.loaded.end(), &scene) == st.loaded.end()) {
    throw std::invalid_argument("SetActiveScene: the scene '" + scene.name() + "' is not loaded");
  }
  st.active = &scene;
}

Scene& GetActiveScene() { return *State().active; }

Scene* GetSceneByName(std::string_view name) {
  for (Scene* s : State().loaded) {
    if (s->name() == name) return s;
  }
  return nullptr;
}

int sceneCount() { return static_cast<int>(State().loaded.size()); }

Scene& GetSceneAt(int index) {
  auto& loaded = State().loaded;
  if (index < 0 || index >= static_cast<int>(loaded.size())) {
    throw std::out_of_range("GetSceneAt: no loaded scene at index " + std::to_string(index));
  }
  return *loaded[static_cast<size_t>(index)];
}

int AddSceneLoadedListener(std::function<void(Scene&)> listener) {
  auto& st = State();
  const int id = st.nextListenerId++;
  st.loadedListeners.emplace_back(id, std::move(listener));
  return id;
}

void RemoveSceneLoadedListener(int id) {
  std::erase_if(State().loadedListeners, [id](const auto& p) { return p.first == id; });
}
}  // namespace SceneManager

}  // namespace engine
