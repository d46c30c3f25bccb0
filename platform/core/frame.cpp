// Engine state and the frame loop.
#include <cmath>

#include "platform/core/internal.h"

namespace engine {

using detail::EngineAccess;

namespace detail {
namespace {
void InitScenes(EngineState& st) {
  st.allScenes.push_back(std::make_unique<Scene>("Untitled", st.nextSceneHandle++));
  Scene* first = st.allScenes.back().get();
  EngineAccess::setLoaded(*first, true);
  st.loaded.push_back(first);
  st.active = first;
  st.allScenes.push_back(std::make_unique<Scene>("DontDestroyOnLoad", st.nextSceneHandle++));
  st.keepAlive = st.allScenes.back().get();
  EngineAccess::setLoaded(*st.keepAlive, true);
}
}  // namespace

EngineState& State() {
  // Never destroyed: objects released during process exit still reach it.
  static EngineState* s = [] {
    auto* st = new EngineState();
    InitScenes(*st);
    return st;
  }();
  return *s;
}

void ResetScenes() {
  auto& st = State();
  st.pendingLoads.clear();
  st.pendingDestroy.clear();
  st.registry.clear();
  st.loadedListeners.clear();
  st.loaded.clear();
  st.active = nullptr;
  st.keepAlive = nullptr;
  st.allScenes.clear();
  InitScenes(st);
}

namespace {
void ProcessPendingDestroys() {
  auto& st = State();
  for (int round = 0; round < 1000 && !st.pendingDestroy.empty(); ++round) {
    auto batch = std::move(st.pendingDestroy);
    st.pendingDestroy.clear();
    for (auto& weak : batch) {
      if (auto o = weak.lock()) {
        EngineAccess::setDestroyPending(*o, false);
        EngineAccess::DestroyNow(*o);
      }
    }
  }
}

template <class F>
void ForEachDelivered(F&& f) {
  auto& st = State();
  ++st.iterating;
  for (size_t i = 0; i < st.updateList.size(); ++i) {
    SceneComponent* c = st.updateList[i];
    if (c == nullptr || !EngineAccess::delivered(*c)) continue;
    auto keep = c->weak_from_this().lock();
    f(*c);
  }
  --st.iterating;
}

void DestroyAllObjects() {
  auto& st = State();
  for (int round = 0; round < 100; ++round) {
    bool any = false;
    std::vector<Scene*> scenes = st.loaded;
    if (st.keepAlive) scenes.push_back(st.keepAlive);
    for (Scene* s : scenes) {
      auto roots = s->GetRootObjects();
      for (auto& r : roots) {
        any = true;
        EngineAccess::DestroyObjectNow(*r);
      }
    }
    ProcessPendingDestroys();
    if (!any) break;
  }
}
}  // namespace
}  // namespace detail

// ------------------------------------------------------------------ services
int AddFrameService(std::string name, std::function<void()> poll) {
  auto& st = detail::State();
  const int id = st.nextServiceId++;
  st.services.push_back(detail::FrameService{id, std::move(name), std::move(poll)});
  return id;
}

void RemoveFrameService(int id) {
  auto& st = detail::State();
  std::erase_if(st.services, [id](const auto& s) { return s.id == id; });
}

namespace {
struct ShutdownHook {
  int id;
  std::function<void()> run;
};
std::vector<ShutdownHook>& ShutdownHooks() {
  static auto* hooks = new std::vector<ShutdownHook>();
  return *hooks;
}
int g_nextShutdownHook = 1;
}  // namespace

int AddShutdownHook(std::function<void()> hook) {
  const int id = g_nextShutdownHook++;
  ShutdownHooks().push_back(ShutdownHook{id, std::move(hook)});
  return id;
}

void RemoveShutdownHook(int id) {
  std::erase_if(ShutdownHooks(), [id](const auto& h) { return h.id == id; });
}

void SetUiDispatch(std::function<void()> dispatch) { detail::State().uiDispatch = std::move(dispatch); }

// ------------------------------------------------------------------ frame
bool Engine::RunFrame(float dt) {
  auto& st = detail::State();
  if (st.quitDelivered) return false;
  if (st.inFrame) throw std::logic_error("Engine::RunFrame called inside a frame");
  if (!std::isfinite(dt) || dt < 0.0f) {
    throw std::invalid_argument("Engine::RunFrame: frame time must be finite and not negative");
  }
  if (st.quitRequested) {
    Quit();
    return false;
  }
  struct FrameScope {
    detail::EngineState& st;
    explicit FrameScope(detail::EngineState& s) : st(s) { st.inFrame = true; }
    ~FrameScope() { st.inFrame = false; }
  } scope(st);

  // 1. time
  ++st.frameCount;
  st.unscaledDeltaTime = dt;
  st.deltaTime = dt * st.timeScale;
  st.time += static_cast<double>(st.deltaTime);
  st.unscaledTime += static_cast<double>(dt);
  // 2. input
  detail::LatchInput();
  // 3. frame services
  for (size_t i = 0; i < st.services.size(); ++i) {
    auto service = st.services[i];
    try {
      if (service.poll) service.poll();
    } catch (...) {
      Log::Error("Frame service '" + service.name + "' failed: " + detail::ExceptionText(std::current_exception()));
    }
  }
  // 4. UI events
  if (st.uiDispatch) {
    auto dispatch = st.uiDispatch;
    try {
      dispatch();
    } catch (...) {
      Log::Error("UI event dispatch failed: " + detail::ExceptionText(std::current_exception()));
    }
  }
  // 5. update: Start for components that have not started, then Update.
  ++st.iterating;
  for (size_t i = 0; i < st.updateList.size(); ++i) {
    SceneComponent* c = st.updateList[i];
    if (c == nullptr || !EngineAccess::delivered(*c) || EngineAccess::started(*c)) continue;
    auto keep = c->weak_from_this().lock();
    EngineAccess::setStarted(*c);
    EngineAccess::CallStart(*c);
  }
  for (size_t i = 0; i < st.updateList.size(); ++i) {
    SceneComponent* c = st.updateList[i];
    if (c == nullptr || !EngineAccess::delivered(*c) || !EngineAccess::started(*c)) continue;
    auto keep = c->weak_from_this().lock();
    EngineAccess::CallUpdate(*c);
  }
  --st.iterating;
  // 6. one turn of the main task context
  TaskContext::RunTurn();
  // 7. routines
  detail::ResumeRoutines();
  // 8. late update
  ++st.iterating;
  for (size_t i = 0; i < st.updateList.size(); ++i) {
    SceneComponent* c = st.updateList[i];
    if (c == nullptr || !EngineAccess::delivered(*c) || !EngineAccess::started(*c)) continue;
    auto keep = c->weak_from_this().lock();
    EngineAccess::CallLateUpdate(*c);
  }
  --st.iterating;
  // 9. end of frame: destruction, then scene loads requested in the frame.
  detail::ProcessPendingDestroys();
  detail::RunPendingLoads();
  detail::ProcessPendingDestroys();
  EngineAccess::Compact();
  if (st.quitRequested) {
    st.inFrame = false;
    Quit();
    return false;
  }
  return true;
}

void Engine::Quit() {
  auto& st = detail::State();
  if (st.quitDelivered) return;
  st.quitRequested = true;
  st.quitDelivered = true;
  detail::ForEachDelivered([](SceneComponent& c) { EngineAccess::CallQuit(c); });
  detail::SavePrefsIfDirty();
}

bool Engine::hasQuit() { return detail::State().quitDelivered; }
bool Engine::inFrame() { return detail::State().inFrame; }

void Engine::Shutdown() {
  auto& st = detail::State();
  if (st.inFrame) throw std::logic_error("Engine::Shutdown called inside a frame");
  st.shuttingDown = true;
  detail::DestroyAllObjects();
  for (const ShutdownHook& hook : std::vector<ShutdownHook>(ShutdownHooks())) hook.run();
  detail::StopAllRoutinesForReset();
  detail::ResetTasks();
  st.pendingLoads.clear();
  EngineAccess::Compact();
  st.shuttingDown = false;
}

void Engine::Reset() {
  Shutdown();
  auto& st = detail::State();
  detail::ResetScenes();
  st.updateList.clear();
  st.updateHoles = 0;
  st.routines.clear();
  st.deltaTime = st.unscaledDeltaTime = 0;
  st.timeScale = 1;
  st.fixedDeltaTime = 0.02f;
  st.time = st.unscaledTime = 0;
  st.frameCount = 0;
  st.start = std::chrono::steady_clock::now();
  st.quitRequested = st.quitDelivered = st.paused = false;
  detail::ResetInput();
  detail::ResetApplication();
  detail::SetMainThread();
}

}  // namespace engine
