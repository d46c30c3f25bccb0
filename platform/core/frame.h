// The frame loop: the engine's frame, the per-frame services of other
// subsystems and the UI dispatch hook.
#pragma once

#include <functional>
#include <string>

namespace engine {

// Per-frame work of other subsystems (network, package manager), polled in
// registration order after input is latched. Returns an id for removal.
int AddFrameService(std::string name, std::function<void()> poll);
void RemoveFrameService(int id);
// Work of other subsystems at every Engine::Shutdown (and so Reset), after
// the objects are destroyed and before queued task work is dropped: the
// network ends its connections here. Returns an id for removal.
int AddShutdownHook(std::function<void()> hook);
void RemoveShutdownHook(int id);
// The UI event dispatch, run after the frame services (empty clears it).
void SetUiDispatch(std::function<void()> dispatch);

class Engine {
 public:
  // One frame: advance time, latch input, frame services, UI dispatch,
  // update (Start first), one task turn, routines, late update, end-of-frame
  // destruction (and scene loads requested during the frame). Returns false
  // once the application has quit (the quit callbacks then ran). dt is the
  // unscaled frame time in seconds (negative or not finite:
  // std::invalid_argument).
  static bool RunFrame(float dt);
  // Delivers OnApplicationQuit (once) and saves preferences.
  static void Quit();
  static bool hasQuit();
  static bool inFrame();
  // Destroys every scene and object (disable and destroy hooks run), ends all
  // routines and drops queued task work.
  static void Shutdown();
  // Shutdown, then a fresh state: time, input, scenes and their
  // registrations, application facts and preferences (in memory; unsaved
  // changes are dropped). Frame services and the UI hook stay.
  static void Reset();
};

}  // namespace engine
