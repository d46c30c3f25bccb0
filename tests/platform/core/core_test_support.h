// Shared fixture and recording component for the core tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/core.h"

namespace vesko::test {

// Collects the hook calls of recording components in one list, so a test can compare call order
// across several objects. Recorder appends to the list, and EngineTest resets the engine and
// empties the list around each test. The list is a function-local static handed out by reference:
// entries stay until they are cleared, and a held reference sees later ones.
inline std::vector<std::string>& Trace() {
  static std::vector<std::string> t;
  return t;
}

// Records every lifecycle call as "<tag>.<Hook>"; hooks can run extra code.
class Recorder : public engine::SceneComponent {
 public:
  explicit Recorder(std::string tag = "R") : tag_(std::move(tag)) {}
  std::function<void(Recorder&)> onAwake, onStart, onUpdate, onLateUpdate, onDisable, onDestroy;
  const std::string& tag() const { return tag_; }

 protected:
  void Awake() override { Hook("Awake", onAwake); }
  // Offers no extra code: the empty braces make an empty function, which Hook skips.
  void OnEnable() override { Hook("OnEnable", {}); }
  void Start() override { Hook("Start", onStart); }
  void Update() override { Hook("Update", onUpdate); }
  void LateUpdate() override { Hook("LateUpdate", onLateUpdate); }
  void OnDisable() override { Hook("OnDisable", onDisable); }
  void OnDestroy() override { Hook("OnDestroy", onDestroy); }
  void OnApplicationPause(bool paused) override {
    Trace().push_back(tag_ + ".Pause(" + (paused ? "true" : "false") + ")");
  }
  void OnApplicationQuit() override { Trace().push_back(tag_ + ".Quit"); }

 private:
  void Hook(const char* name, const std::function<void(Recorder&)>& extra) {
    // Recorded before the extra code runs, so hooks triggered by that code are listed after this
    // one.
    Trace().push_back(tag_ + "." + name);
    if (extra) extra(*this);
  }
  std::string tag_;
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::Reset();
    Trace().clear();
  }
  void TearDown() override {
    engine::Engine::Reset();
    Trace().clear();
  }
  static void Frames(int n, float dt = 0.02f) {
    for (int i = 0; i < n; ++i) engine::Engine::RunFrame(dt);
  }
  static std::vector<std::string> TakeTrace() {
    // A copy, because the clear empties the shared list itself.
    auto t = Trace();
    Trace().clear();
    return t;
  }
};

}  // namespace vesko::test
