// Private to engine_script: the environment's state and the pieces the
// environment and the module system share.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <node.h>
#include <uv.h>

#include "platform/script/script.h"

namespace engine::script::detail {

enum class LogLevel { Info, Warning, Error };

// The one place the environment writes to the engine log.
void Log(LogLevel level, std::string_view text);

// UTF-8 of a value; a value whose conversion throws gives `fallback`.
std::string ToUtf8(v8::Isolate* isolate, v8::Local<v8::Value> value, std::string_view fallback = "");
v8::Local<v8::String> ToV8(v8::Isolate* isolate, std::string_view text);

// Throws a JavaScript Error with `message` in the isolate.
void ThrowError(v8::Isolate* isolate, std::string_view message, const char* code = nullptr);

// A module known to an environment: an ECMAScript module compiled from
// source, or a synthetic one standing for a CommonJS module's exports.
struct ModuleEntry {
  std::string id;
  v8::Global<v8::Module> module;
  bool synthetic = false;
  std::vector<std::string> exportNames;                   // synthetic only
  v8::Global<v8::Value> exports;                          // synthetic only
  std::unordered_map<std::string, std::string> resolved;  // specifier -> id
  bool linked = false;
};

// Sets the isolate's dynamic import and import.meta hooks to ours.
void InstallModuleCallbacks(v8::Isolate* isolate);

// require(name) on behalf of the module `referrer`: CommonJS exports or an
// ECMAScript module's namespace. Empty with a pending exception on failure.
v8::MaybeLocal<v8::Value> Require(ScriptEnvironment& env, std::string_view name, std::string_view referrer);

// Runs a module by name for the host: CommonJS or ECMAScript.
v8::Maybe<bool> RunModule(ScriptEnvironment& env, std::string_view name);

}  // namespace engine::script::detail

namespace engine::script {

struct ScriptEnvironment::Impl {
  std::unique_ptr<node::CommonEnvironmentSetup> setup;
  // The environment keeps its isolate locked by the owning thread for its
  // whole life: Node uses v8::Locker, after which V8 insists on it, and
  // re-locking on every entry would archive and restore thread state.
  std::unique_ptr<v8::Locker> locker;
  node::Environment* nodeEnv = nullptr;
  v8::Global<v8::Context> context;
  v8::Global<v8::Object> callbackResource;
  v8::Global<v8::Function> closeDebugger;
  // A referenced handle that never fires: without one the loop counts as
  // not alive whenever no timer is pending, and uv_run then returns without
  // polling, so debugger messages and platform tasks would wait for the
  // next timer or script call.
  uv_async_t keepAlive{};
  bool keepAliveOpen = false;
  bool stopped = false;
  bool disposing = false;  // dispose hooks are running; the scripts still work
  bool hooked = false;     // creation hooks have started

  void* slots[kUserSlots] = {};
  std::map<std::string, std::shared_ptr<void>> extensions;

  // Module system.
  std::unordered_map<std::string, std::unique_ptr<detail::ModuleEntry>> modules;  // id -> entry
  std::unordered_multimap<int, detail::ModuleEntry*> moduleByHash;
  std::unordered_map<std::string, v8::Global<v8::Object>> commonJs;  // id -> module object

  detail::ModuleEntry* EntryOf(v8::Local<v8::Module> module);
};

}  // namespace engine::script
