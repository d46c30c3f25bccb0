/*
 * Shared helpers that create a script environment, read expressions from it as text and tick it
 * until a condition holds.
 */
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/script/script.h"

namespace vesko::test {

using engine::script::DefaultModuleLoader;
using engine::script::ScriptEnvironment;

// The loader gets no root folders, so environments made here find no modules on disk.
inline std::unique_ptr<ScriptEnvironment> MakeEnv(int debugPort = -1) {
  return ScriptEnvironment::Create(std::make_shared<DefaultModuleLoader>(std::vector<std::filesystem::path>{}),
                                   debugPort);
}

// The completion value of `source` as a string (String(value)).
inline std::string EvalString(ScriptEnvironment& env, std::string_view source) {
  ScriptEnvironment::Scope scope(env);
  // The source is wrapped in a call, so it must be a single expression without a closing
  // semicolon.
  v8::Local<v8::Value> value = env.Evaluate(std::string("String(") + std::string(source) + ")", "probe.js");
  v8::String::Utf8Value text(env.isolate(), value);
  return *text ? std::string(*text, static_cast<size_t>(text.length())) : std::string();
}

// Ticks the environment until `done` holds or ten seconds have passed.
inline bool TickUntil(ScriptEnvironment& env, const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The condition is tested before the first tick, so one that already holds costs none.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    env.Tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace vesko::test
