// Shared fixture of the script host tests: a fresh engine with an active
// scene, the host "[JsBridge]" made as the boot makes it, and script
// evaluation in the host's environment.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "platform/core/core.h"
#include "platform/script/script.h"
#include "shell/boot/GlobalGame.h"
#include "shell/boot/JSComponent.h"
#include "shell/boot/JsBridge.h"
#include "tests/support/script_test_support.h"

namespace vesko::test {

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::Reset();
    engine::SceneManager::SetActiveScene(engine::SceneManager::CreateScene("host-test"));
    engine::script::DefaultModuleLoader::SetHostRoots({});
    engine::script::DefaultModuleLoader::SetHostExtraSource({});
  }
  void TearDown() override {
    engine::Engine::Reset();
    engine::script::DefaultModuleLoader::SetHostRoots({});
    engine::script::DefaultModuleLoader::SetHostExtraSource({});
  }

  // The persistent "[JsBridge]" object with its host, woken (loop off).
  static std::shared_ptr<vesko::JsBridge> MakeHost() {
    auto object = engine::SceneObject::Create("[JsBridge]");
    engine::DontDestroyOnLoad(*object);
    return object->AddComponent<vesko::JsBridge>();
  }
  // A host whose script evaluated without error (loop on).
  static std::shared_ptr<vesko::JsBridge> StartedHost(const std::string& script = "", int debugPort = -1) {
    auto host = MakeHost();
    host->InitScript(script, "", "chunk", debugPort);
    return host;
  }

  // String(result) of the function body `source` in the host's environment;
  // "throw:" + the script's message when it throws.
  static std::string Js(vesko::JsBridge& host, std::string_view source) {
    engine::script::ScriptEnvironment* env = host.environment();
    return env == nullptr ? "no environment" : vesko::test::RunScript(*env, source);
  }

  static void Frames(int n, float dt = 0.02f) {
    for (int i = 0; i < n; ++i) engine::Engine::RunFrame(dt);
  }
  // Runs frames until `done` holds (script timers need real time to come
  // due) or ten seconds have passed.
  static bool FramesUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      engine::Engine::RunFrame(0.02f);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
};

}  // namespace vesko::test
