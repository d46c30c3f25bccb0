// Shared by the data helpers' tests: a real V8 environment with the shell's
// registry, and handing host values to the script under a global name.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/core.h"
#include "platform/script/binding.h"
#include "platform/script/script.h"
#include "tests/support/script_test_support.h"

namespace vesko::test {

class DataHelperScript : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::Reset();
    env = engine::script::ScriptEnvironment::Create(
        std::make_shared<engine::script::DefaultModuleLoader>(std::vector<std::filesystem::path>{}), -1);
  }
  void TearDown() override {
    env->Dispose();
    engine::Engine::Reset();
  }
  std::string Js(std::string_view source) { return RunScript(*env, source); }
  // The script's exception text without its host stack, or "no throw".
  std::string Throws(std::string_view expression) {
    return Js("try { " + std::string(expression) +
              "; return 'no throw'; } catch (e) { return String(e.message).split(',stack:')[0]; }");
  }
  template <class T>
  void Hand(const char* name, const T& value) {
    engine::script::ScriptEnvironment::Scope scope(*env);
    v8::Local<v8::Context> ctx = env->context();
    v8::Local<v8::Value> v = engine::script::detail::ToScript(env->isolate(), value, env->index());
    ASSERT_TRUE(ctx->Global()->Set(ctx, engine::script::detail::MakeString(env->isolate(), name), v).FromJust());
  }

  std::unique_ptr<engine::script::ScriptEnvironment> env;
};

}  // namespace vesko::test
