// Shared fixture of the network manager tests: a fresh engine with an
// active scene, a real script host ticked every frame, and helpers to run
// frames until a script condition holds.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "platform/core/core.h"
#include "platform/net/net.h"
#include "platform/script/script.h"
#include "shell/boot/JsBridge.h"
#include "tests/support/script_test_support.h"

namespace vesko::test {

class NetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::Reset();
    engine::SceneManager::SetActiveScene(engine::SceneManager::CreateScene("net-test"));
    engine::script::DefaultModuleLoader::SetHostRoots({});
    engine::script::DefaultModuleLoader::SetHostExtraSource({});
  }
  void TearDown() override {
    host_.reset();
    engine::Engine::Reset();
    engine::net::HttpClient::Instance().AbortAll();
  }

  // A component of type T on a new object of the active scene, woken.
  template <class T>
  static std::shared_ptr<T> MakeOn(const std::string& name) {
    auto object = engine::SceneObject::Create(name);
    return object->AddComponent<T>();
  }

  static bool RunUntil(const std::function<bool()>& done, int maxFrames = 3000) {
    for (int i = 0; i < maxFrames; ++i) {
      if (done()) return true;
      engine::Engine::RunFrame(0.016f);
      // Peers on other threads need real time to answer.
      engine::net::HttpClient::Instance().Poll(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) engine::Engine::RunFrame(0.016f);
  }

  std::shared_ptr<vesko::JsBridge> Host() {
    if (!host_) {
      auto object = engine::SceneObject::Create("[JsBridge]");
      host_ = object->AddComponent<vesko::JsBridge>();
      host_->InitScript("globalThis.out = [];", "", "chunk", -1);
    }
    return host_;
  }
  std::string Js(std::string_view source) {
    engine::script::ScriptEnvironment* env = Host()->environment();
    return env == nullptr ? "no environment" : vesko::test::RunScript(*env, source);
  }
  bool JsUntil(const std::string& condition, int maxFrames = 3000) {
    return RunUntil([&] { return Js("return !!(" + condition + ");") == "true"; }, maxFrames);
  }
  // The script's `out` array, joined by " | ".
  std::string Out() { return Js("return out.join(' | ');"); }
  // Hands a host object to the script as the global `name`.
  template <class T>
  void Put(const char* name, std::shared_ptr<T> object) {
    engine::script::ScriptEnvironment& env = *Host()->environment();
    engine::script::ScriptEnvironment::Scope scope(env);
    v8::Isolate* iso = env.isolate();
    v8::Local<v8::Value> v = engine::script::detail::Conv<std::shared_ptr<T>>::To(iso, object, env.index());
    env.context()->Global()->Set(env.context(), engine::script::detail::MakeString(iso, name), v).Check();
  }
  // JavaScript text literal of `text`.
  static std::string Quote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    return out + "\"";
  }

  std::shared_ptr<vesko::JsBridge> host_;
};

}  // namespace vesko::test
