// Shared fixture of the services tests: a fresh engine with an active scene
// and a script environment carrying the binding registry, with host objects
// handed to the script as globals.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/assets.h"
#include "platform/audio/audio.h"
#include "platform/core/core.h"
#include "platform/script/binding.h"
#include "platform/script/script.h"
#include "tests/support/script_test_support.h"

namespace vesko::test {

class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::Reset();
    engine::Audio::Reset();
    engine::SceneManager::SetActiveScene(engine::SceneManager::CreateScene("services-test"));
    env = engine::script::ScriptEnvironment::Create(
        std::make_shared<engine::script::DefaultModuleLoader>(std::vector<std::filesystem::path>{}), -1);
  }
  void TearDown() override {
    env->Dispose();
    engine::Engine::Reset();
    engine::Audio::Reset();
  }

  // The object becomes the script's global `name`, handed over as T.
  template <class T>
  void Put(const char* name, std::shared_ptr<T> object) {
    engine::script::ScriptEnvironment::Scope scope(*env);
    v8::Isolate* iso = env->isolate();
    v8::Local<v8::Value> v = engine::script::detail::Conv<std::shared_ptr<T>>::To(iso, object, env->index());
    env->context()->Global()->Set(env->context(), engine::script::detail::MakeString(iso, name), v).Check();
  }
  std::string Js(std::string_view source) { return vesko::test::RunScript(*env, source); }
  // The text of what the script threw, without the host stack.
  std::string Thrown(std::string_view source) {
    std::string failure = Js("try { " + std::string(source) + "; return 'no throw'; } catch (e) { return e.message; }");
    return failure.substr(0, failure.find(",stack:"));
  }

  // A mono clip at the output rate holding `frames` samples of `value`.
  static std::shared_ptr<engine::AudioClip> Clip(float value, int frames, const std::string& name = "clip") {
    auto clip = std::make_shared<engine::AudioClip>(1, engine::Audio::kDefaultOutputRate,
                                                    std::vector<float>(static_cast<size_t>(frames), value));
    clip->SetName(name);
    return clip;
  }
  // The first output sample of the next `frames` frames (left channel).
  static std::vector<float> RenderLeft(int frames) {
    std::vector<float> out(static_cast<size_t>(frames) * engine::Audio::kOutputChannels);
    engine::Audio::Render(frames, out);
    std::vector<float> left;
    for (int i = 0; i < frames; ++i) left.push_back(out[static_cast<size_t>(2 * i)]);
    return left;
  }

  std::unique_ptr<engine::script::ScriptEnvironment> env;
};

}  // namespace vesko::test
