#include <uv.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <unordered_set>
#include <utility>

#include "platform/script/script_internal.h"

namespace engine::script {
namespace {

using detail::LogLevel;
using detail::ToUtf8;
using detail::ToV8;

// ---------------------------------------------------------------------------
// Process-wide state. Environments live on one thread; the process set-up is
// guarded because tests and tools may create environments from any thread
// (each environment then stays on that thread).

std::mutex g_processMutex;
std::unique_ptr<node::InitializationResult> g_process;
bool g_processFailed = false;
std::string g_processError;

std::vector<ScriptEnvironment*> g_live;
int g_nextIndex = 1;

struct HookEntry {
  int id;
  ScriptEnvironment::Hook hook;
};
std::vector<HookEntry> g_creationHooks;
std::vector<HookEntry> g_disposeHooks;
int g_nextHookId = 1;

// Own global names of a pristine context: the ECMAScript built-ins that this
// V8 offers. Everything else Node put on its global goes.
std::vector<std::string> g_builtinGlobals;

void TearDownProcess() {
  std::lock_guard lock(g_processMutex);
  // An environment still alive at exit (a leak elsewhere) keeps the isolate
  // registered with the platform; tearing the platform down under it would
  // crash the exit, so the OS reclaims it instead.
  if (!g_process || !g_live.empty()) return;
  node::TearDownOncePerProcess();
  g_process.reset();
}

// The bootstrap runs in Node's main context with Node's own process object and
// builtin loader, takes what the scripts may have, and removes every other
// global. It is strict code, and nothing it creates exposes its parameters.
constexpr std::string_view kBootstrapSource = R"JS('use strict';
const { setTimeout, setInterval, clearTimeout, clearInterval } = require('timers');
const { TextEncoder, TextDecoder, format } = require('util');
const { queueMicrotask } = require('internal/process/task_queues');

process.on('uncaughtException', (error, origin) => hostUncaught(error, origin));
process.on('warning', (warning) => hostLog(1, String((warning && warning.stack) || warning)));

let debugUrl = '';
let closeDebugger = () => {};
if (debugPort !== -1) {
  const inspector = require('inspector');
  inspector.open(debugPort, '127.0.0.1', false);
  debugUrl = inspector.url() || '';
  closeDebugger = () => inspector.close();
}

const vmConsole = globalThis.console;
const keep = new Set(allowed);
for (const key of Reflect.ownKeys(globalThis)) {
  if (typeof key === 'string' && keep.has(key)) continue;
  if (!Reflect.deleteProperty(globalThis, key)) {
    throw new Error(`the global '${String(key)}' cannot be removed`);
  }
}

const define = (name, value) => {
  Reflect.defineProperty(globalThis, name,
    { value, writable: true, configurable: true, enumerable: false });
};
define('global', globalThis);
// With a debugger, console lines also go to V8's own console, which shows
// them in DevTools; without one nothing is kept for a debugger that never comes.
const devtools = debugPort !== -1 ? vmConsole : undefined;
const line = (level, method) => function (...args) {
  hostLog(level, format(...args));
  if (devtools !== undefined) Reflect.apply(devtools[method], devtools, args);
};
define('console', {
  log: line(0, 'log'),
  info: line(0, 'info'),
  debug: line(0, 'debug'),
  warn: line(1, 'warn'),
  error: line(2, 'error'),
});
define('setTimeout', setTimeout);
define('setInterval', setInterval);
define('clearTimeout', clearTimeout);
define('clearInterval', clearInterval);
define('queueMicrotask', queueMicrotask);
define('TextEncoder', TextEncoder);
define('TextDecoder', TextDecoder);
return [debugUrl, closeDebugger];
)JS";

void HostLog(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  int level = 0;
  if (info.Length() > 0 && info[0]->IsInt32()) level = info[0].As<v8::Int32>()->Value();
  std::string text = info.Length() > 1 ? ToUtf8(isolate, info[1]) : std::string();
  detail::Log(level == 2 ? LogLevel::Error : level == 1 ? LogLevel::Warning : LogLevel::Info, text);
}

std::string DescribeException(v8::Isolate* isolate, v8::Local<v8::Value> error) {
  v8::TryCatch guard(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  if (error->IsObject()) {
    v8::Local<v8::Value> stack;
    if (error.As<v8::Object>()->Get(context, ToV8(isolate, "stack")).ToLocal(&stack) && stack->IsString()) {
      return ToUtf8(isolate, stack);
    }
  }
  return ToUtf8(isolate, error, "(an exception that cannot be shown)");
}

// Errors that reached Node's top level: thrown in a timer or a queued
// microtask, or a rejected promise nobody handled. They are the scripts'
// faults, not the environment's, so they are logged and the loop goes on.
void HostUncaught(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  std::string text = info.Length() > 0 ? DescribeException(isolate, info[0]) : std::string("undefined");
  std::string origin = info.Length() > 1 ? ToUtf8(isolate, info[1]) : std::string();
  detail::Log(LogLevel::Error, (origin == "unhandledRejection" ? "Unhandled promise rejection: " : "Uncaught ") + text);
}

void ComputeBuiltinGlobals(v8::Isolate* isolate) {
  if (!g_builtinGlobals.empty()) return;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> pristine = v8::Context::New(isolate);
  v8::Context::Scope contextScope(pristine);
  v8::Local<v8::Array> names;
  if (!pristine->Global()
           ->GetPropertyNames(pristine, v8::KeyCollectionMode::kOwnOnly, v8::ALL_PROPERTIES,
                              v8::IndexFilter::kSkipIndices, v8::KeyConversionMode::kConvertToString)
           .ToLocal(&names)) {
    throw std::runtime_error("script environment: cannot list the built-in globals");
  }
  for (uint32_t i = 0; i < names->Length(); ++i) {
    v8::Local<v8::Value> name;
    if (names->Get(pristine, i).ToLocal(&name) && name->IsString()) {
      g_builtinGlobals.push_back(ToUtf8(isolate, name));
    }
  }
}

std::string CompileErrorLocation(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Message> message) {
  std::string where = ToUtf8(isolate, message->GetScriptResourceName(), "<unknown>");
  int line = message->GetLineNumber(context).FromMaybe(0);
  int column = message->GetStartColumn(context).FromMaybe(-1) + 1;
  return where + ":" + std::to_string(line) + ":" + std::to_string(column);
}

}  // namespace

// ---------------------------------------------------------------------------

void InitializeProcess() {
  std::lock_guard lock(g_processMutex);
  if (g_process) return;
  if (g_processFailed) throw std::runtime_error(g_processError);
  // Node is a library here: it must not touch stdio, signals, resource
  // limits, OpenSSL (the network layer owns it) or read NODE_OPTIONS, which
  // could make every environment preload code.
  std::vector<std::string> args = {"vesko", "--no-warnings", "--no-experimental-fetch"};
  auto result = node::InitializeOncePerProcess(
      args,
      {node::ProcessInitializationFlags::kNoStdioInitialization,
       node::ProcessInitializationFlags::kNoDefaultSignalHandling,
       node::ProcessInitializationFlags::kDisableNodeOptionsEnv, node::ProcessInitializationFlags::kNoInitOpenSSL,
       node::ProcessInitializationFlags::kNoParseGlobalDebugVariables,
       node::ProcessInitializationFlags::kNoAdjustResourceLimits, node::ProcessInitializationFlags::kNoUseLargePages,
       node::ProcessInitializationFlags::kNoPrintHelpOrVersionOutput});
  if (!result || result->early_return() || result->exit_code() != 0 || !result->platform()) {
    std::string message = "script engine initialisation failed";
    if (result) {
      for (const std::string& e : result->errors()) message += ": " + e;
    }
    g_processFailed = true;
    g_processError = message;
    throw std::runtime_error(message);
  }
  g_process = std::move(result);
  std::atexit(TearDownProcess);
}

ScriptError::ScriptError(const std::string& message, std::string stack)
    : std::runtime_error(message), stack_(std::move(stack)) {}

namespace {
v8::Isolate* LiveIsolate(const ScriptEnvironment& env) {
  if (env.disposed() || env.isolate() == nullptr) throw ScriptError("script environment is disposed", "");
  return env.isolate();
}
}  // namespace

ScriptEnvironment::Scope::Scope(const ScriptEnvironment& env)
    : isolateScope_(LiveIsolate(env)), handleScope_(env.isolate()), contextScope_(env.context()) {}

ScriptEnvironment::ScriptEnvironment() : impl_(std::make_unique<Impl>()) {}

ScriptEnvironment::~ScriptEnvironment() { Dispose(); }

std::unique_ptr<ScriptEnvironment> ScriptEnvironment::Create(std::shared_ptr<ModuleLoader> loader, int debugPort) {
  if (debugPort < -1 || debugPort > 65535) {
    throw std::runtime_error("script environment: debugger port " + std::to_string(debugPort) +
                             " is not -1 or 0..65535");
  }
  InitializeProcess();
  std::unique_ptr<ScriptEnvironment> env(new ScriptEnvironment());
  env->loader_ =
      loader ? std::move(loader) : std::make_shared<DefaultModuleLoader>(std::vector<std::filesystem::path>{});
  try {
    env->Start(debugPort);
  } catch (...) {
    env->Dispose();
    throw;
  }
  return env;
}

void ScriptEnvironment::Start(int debugPort) {
  Impl& impl = *impl_;
  std::vector<std::string> errors;
  // Not kDefaultFlags: an environment owns no process state (cwd, title,
  // signals) and no process-wide inspector signal; it loads no addons and no
  // Node ESM loader, and gets no browser globals of Node's.
  // Without a debugger port no V8 inspector is made at all.
  auto flags = static_cast<node::EnvironmentFlags::Flags>(
      node::EnvironmentFlags::kNoRegisterESMLoader | node::EnvironmentFlags::kNoNativeAddons |
      node::EnvironmentFlags::kNoGlobalSearchPaths | node::EnvironmentFlags::kNoBrowserGlobals |
      (debugPort == -1 ? node::EnvironmentFlags::kNoCreateInspector : node::EnvironmentFlags::kNoFlags));
  impl.setup = node::CommonEnvironmentSetup::Create(g_process->platform(), &errors, std::vector<std::string>{"vesko"},
                                                    std::vector<std::string>{}, flags);
  if (!impl.setup) {
    std::string message = "script environment could not be created";
    for (const std::string& e : errors) message += ": " + e;
    throw std::runtime_error(message);
  }
  isolate_ = impl.setup->isolate();
  impl.nodeEnv = impl.setup->env();
  impl.locker = std::make_unique<v8::Locker>(isolate_);
  if (uv_async_init(impl.setup->event_loop(), &impl.keepAlive, nullptr) != 0) {
    throw std::runtime_error("script environment: cannot set up its event loop");
  }
  impl.keepAliveOpen = true;

  index_ = g_nextIndex++;
  g_live.push_back(this);

  v8::Isolate::Scope isolateScope(isolate_);
  v8::HandleScope handleScope(isolate_);
  v8::Local<v8::Context> context = impl.setup->context();
  v8::Context::Scope contextScope(context);
  impl.context.Reset(isolate_, context);
  impl.callbackResource.Reset(isolate_, v8::Object::New(isolate_));

  // Scripts cannot reach process.exit, but Node itself ends an environment
  // that way on a fatal error; that must stop this environment, not the game.
  node::SetProcessExitHandler(impl.nodeEnv, [this](node::Environment* nodeEnv, int code) {
    detail::Log(LogLevel::Error, "script environment stopped (exit code " + std::to_string(code) + ")");
    impl_->stopped = true;
    node::Stop(nodeEnv);
  });

  ComputeBuiltinGlobals(isolate_);

  std::string bootstrapError;
  std::string debugUrl;
  v8::MaybeLocal<v8::Value> loaded = node::LoadEnvironment(
      impl.nodeEnv, [&](const node::StartExecutionCallbackInfo& info) -> v8::MaybeLocal<v8::Value> {
        v8::EscapableHandleScope scope(isolate_);
        v8::TryCatch tryCatch(isolate_);
        v8::Local<v8::String> params[] = {ToV8(isolate_, "process"),   ToV8(isolate_, "require"),
                                          ToV8(isolate_, "hostLog"),   ToV8(isolate_, "hostUncaught"),
                                          ToV8(isolate_, "debugPort"), ToV8(isolate_, "allowed")};
        v8::ScriptOrigin origin(isolate_, ToV8(isolate_, "vesko:bootstrap"));
        v8::ScriptCompiler::Source source(ToV8(isolate_, kBootstrapSource), origin);
        v8::Local<v8::Function> bootstrap;
        v8::Local<v8::Function> hostLog;
        v8::Local<v8::Function> hostUncaught;
        v8::Local<v8::Array> allowed = v8::Array::New(isolate_, static_cast<int>(g_builtinGlobals.size()));
        for (size_t i = 0; i < g_builtinGlobals.size(); ++i) {
          if (allowed->Set(context, static_cast<uint32_t>(i), ToV8(isolate_, g_builtinGlobals[i])).IsNothing()) break;
        }
        v8::Local<v8::Value> result;
        if (v8::ScriptCompiler::CompileFunction(context, &source, std::size(params), params).ToLocal(&bootstrap) &&
            v8::Function::New(context, HostLog).ToLocal(&hostLog) &&
            v8::Function::New(context, HostUncaught).ToLocal(&hostUncaught)) {
          v8::Local<v8::Value> args[] = {info.process_object,
                                         info.native_require,
                                         hostLog,
                                         hostUncaught,
                                         v8::Integer::New(isolate_, debugPort),
                                         allowed};
          v8::Local<v8::Value> url;
          v8::Local<v8::Value> close;
          if (bootstrap->Call(context, v8::Undefined(isolate_), std::size(args), args).ToLocal(&result) &&
              result->IsArray() && result.As<v8::Array>()->Get(context, 0).ToLocal(&url) &&
              result.As<v8::Array>()->Get(context, 1).ToLocal(&close) && close->IsFunction()) {
            debugUrl = ToUtf8(isolate_, url);
            impl.closeDebugger.Reset(isolate_, close.As<v8::Function>());
            return scope.Escape(result);
          }
        }
        bootstrapError =
            tryCatch.HasCaught() ? DescribeException(isolate_, tryCatch.Exception()) : std::string("bootstrap failed");
        return {};
      });
  if (loaded.IsEmpty()) {
    throw std::runtime_error("script environment could not be started: " +
                             (bootstrapError.empty() ? std::string("Node refused to load") : bootstrapError));
  }
  detail::InstallModuleCallbacks(isolate_);

  if (debugPort != -1) {
    // "ws://127.0.0.1:PORT/uuid"; empty when the port could not be bound.
    size_t colon = debugUrl.rfind(':');
    size_t slash = debugUrl.find('/', colon == std::string::npos ? 0 : colon);
    if (debugUrl.rfind("ws://", 0) == 0 && colon != std::string::npos && slash != std::string::npos) {
      debugPort_ = std::atoi(debugUrl.substr(colon + 1, slash - colon - 1).c_str());
    } else {
      // The game still runs; only the debugger is missing, and says so.
      detail::Log(LogLevel::Error, "script debugger could not listen on 127.0.0.1:" + std::to_string(debugPort));
    }
  }
  RunMicrotasks();

  // Hooks may add hooks; run the ones present now. From here on the
  // dispose hooks run too, even if a creation hook fails.
  impl.hooked = true;
  std::vector<HookEntry> hooks = g_creationHooks;
  for (HookEntry& entry : hooks) {
    try {
      entry.hook(*this);
    } catch (const std::runtime_error&) {
      throw;
    } catch (const std::exception& e) {
      throw std::runtime_error(std::string("script environment creation hook failed: ") + e.what());
    }
  }
}

void ScriptEnvironment::Dispose() {
  Impl& impl = *impl_;
  if (disposed_ || impl.disposing) return;
  impl.disposing = true;
  if (impl.setup && impl.locker) {
    {
      v8::Isolate::Scope isolateScope(isolate_);
      v8::HandleScope handleScope(isolate_);
      v8::Context::Scope contextScope(impl.setup->context());
      if (v8::StackTrace::CurrentStackTrace(isolate_, 1)->GetFrameCount() > 0) {
        // Freeing the isolate under its own running script would
        // corrupt memory; the owner must end the environment from the
        // frame loop (scene loads during a frame are deferred anyway).
        detail::Log(LogLevel::Error, "script environment disposed from inside its own script");
        std::abort();
      }
      std::vector<HookEntry> hooks = impl.hooked ? g_disposeHooks : std::vector<HookEntry>{};
      for (HookEntry& entry : hooks) {
        try {
          entry.hook(*this);
        } catch (const std::exception& e) {
          detail::Log(LogLevel::Error, std::string("script environment dispose hook failed: ") + e.what());
        }
      }
      disposed_ = true;
      // Node would wait at teardown for an attached debugger to leave;
      // a reboot must not hang on an open DevTools window, so the
      // debugger is closed first, which drops its connections.
      if (!impl.closeDebugger.IsEmpty() && !impl.stopped) {
        v8::TryCatch tryCatch(isolate_);
        v8::Local<v8::Value> ignored;
        if (!impl.closeDebugger.Get(isolate_)
                 ->Call(impl.setup->context(), v8::Undefined(isolate_), 0, nullptr)
                 .ToLocal(&ignored)) {
          detail::Log(LogLevel::Error, "script debugger could not be closed");
        }
      }
      impl.closeDebugger.Reset();
      impl.extensions.clear();
      std::fill(std::begin(impl.slots), std::end(impl.slots), nullptr);
      impl.moduleByHash.clear();
      impl.modules.clear();
      impl.commonJs.clear();
      impl.callbackResource.Reset();
      impl.context.Reset();
    }
    // Closed now, finished by the loop turns Node runs while it frees its
    // own handles, before the loop itself is closed.
    if (impl.keepAliveOpen) uv_close(reinterpret_cast<uv_handle_t*>(&impl.keepAlive), nullptr);
    impl.keepAliveOpen = false;
    // Node takes its own lock to free the environment and then disposes
    // the isolate, which must not be locked by us any more at that point.
    impl.locker.reset();
  }
  disposed_ = true;
  impl.setup.reset();
  g_live.erase(std::remove(g_live.begin(), g_live.end(), this), g_live.end());
  isolate_ = nullptr;
}

v8::Local<v8::Context> ScriptEnvironment::context() const { return impl_->context.Get(isolate_); }

ScriptError ScriptEnvironment::ErrorFromTryCatch(const v8::TryCatch& caught) const {
  if (caught.HasTerminated()) return ScriptError("script execution was terminated", "");
  if (!caught.HasCaught()) return ScriptError("script failed", "");
  v8::HandleScope scope(isolate_);
  v8::Local<v8::Context> ctx = isolate_->GetCurrentContext();
  if (ctx.IsEmpty()) ctx = context();
  v8::Context::Scope contextScope(ctx);
  v8::Local<v8::Value> exception = caught.Exception();
  std::string message = ToUtf8(isolate_, exception, "(an exception that cannot be shown)");
  std::string stack;
  {
    v8::TryCatch guard(isolate_);
    v8::Local<v8::Value> trace;
    if (caught.StackTrace(ctx).ToLocal(&trace) && trace->IsString()) stack = ToUtf8(isolate_, trace);
  }
  // Syntax errors and thrown non-errors carry no frames; their position is
  // in the message, so it becomes the one frame.
  if (stack.find("\n    at ") == std::string::npos) {
    v8::Local<v8::Message> msg = caught.Message();
    if (stack.empty()) stack = message;
    if (!msg.IsEmpty()) stack += "\n    at " + CompileErrorLocation(isolate_, ctx, msg);
  }
  return ScriptError(message, stack);
}

void ScriptEnvironment::ReportException(const v8::TryCatch& caught) const {
  ScriptError error = ErrorFromTryCatch(caught);
  detail::Log(LogLevel::Error, "Uncaught " + (error.stack().empty() ? std::string(error.what()) : error.stack()));
}

v8::Local<v8::Value> ScriptEnvironment::Evaluate(std::string_view source, std::string_view chunkName) {
  if (disposed_) throw ScriptError("script environment is disposed", "");
  if (impl_->stopped) throw ScriptError("script environment has stopped", "");
  v8::EscapableHandleScope scope(isolate_);
  v8::Local<v8::Context> ctx = context();
  v8::Context::Scope contextScope(ctx);
  v8::Local<v8::Value> result;
  std::optional<ScriptError> failure;
  {
    // The callback scope drains microtasks (and Node's rejection
    // bookkeeping) when it closes, after the error has been taken.
    node::CallbackScope callbackScope(isolate_, impl_->callbackResource.Get(isolate_), {0, 0});
    v8::TryCatch tryCatch(isolate_);
    v8::ScriptOrigin origin(isolate_, ToV8(isolate_, chunkName));
    v8::ScriptCompiler::Source src(ToV8(isolate_, source), origin);
    v8::Local<v8::Script> script;
    if (!v8::ScriptCompiler::Compile(ctx, &src).ToLocal(&script) || !script->Run(ctx).ToLocal(&result)) {
      failure.emplace(ErrorFromTryCatch(tryCatch));
    }
  }
  if (failure) throw *failure;
  return scope.Escape(result);
}

void ScriptEnvironment::Eval(std::string_view source, std::string_view chunkName) {
  if (disposed_) throw ScriptError("script environment is disposed", "");
  Scope scope(*this);
  Evaluate(source, chunkName);
}

void ScriptEnvironment::RunModule(std::string_view name) {
  if (disposed_) throw ScriptError("script environment is disposed", "");
  if (impl_->stopped) throw ScriptError("script environment has stopped", "");
  Scope scope(*this);
  std::optional<ScriptError> failure;
  {
    node::CallbackScope callbackScope(isolate_, impl_->callbackResource.Get(isolate_), {0, 0});
    v8::TryCatch tryCatch(isolate_);
    if (detail::RunModule(*this, name).IsNothing()) failure.emplace(ErrorFromTryCatch(tryCatch));
  }
  if (failure) throw *failure;
}

void ScriptEnvironment::Tick() {
  if (disposed_ || impl_->stopped) return;
  Scope scope(*this);
  uv_run(impl_->setup->event_loop(), UV_RUN_NOWAIT);
  g_process->platform()->FlushForegroundTasks(isolate_);
  RunMicrotasks();
}

void ScriptEnvironment::RunMicrotasks() {
  if (disposed_ || impl_->stopped) return;
  Scope scope(*this);
  node::CallbackScope callbackScope(isolate_, impl_->callbackResource.Get(isolate_), {0, 0});
}

ScriptEnvironment* ScriptEnvironment::FromIndex(int index) {
  for (ScriptEnvironment* env : g_live) {
    if (env->index_ == index) return env;
  }
  return nullptr;
}

ScriptEnvironment* ScriptEnvironment::FromIsolate(v8::Isolate* isolate) {
  if (isolate == nullptr) return nullptr;
  for (ScriptEnvironment* env : g_live) {
    if (env->isolate_ == isolate) return env;
  }
  return nullptr;
}

ScriptEnvironment* ScriptEnvironment::FromContext(v8::Local<v8::Context> context) {
  if (context.IsEmpty()) return nullptr;
  ScriptEnvironment* env = FromIsolate(context->GetIsolate());
  if (env == nullptr || env->disposed_ || env->impl_->context.IsEmpty()) return nullptr;
  return env->impl_->context == context ? env : nullptr;
}

int ScriptEnvironment::AddCreationHook(Hook hook) {
  int id = g_nextHookId++;
  g_creationHooks.push_back({id, std::move(hook)});
  return id;
}

int ScriptEnvironment::AddDisposeHook(Hook hook) {
  int id = g_nextHookId++;
  g_disposeHooks.push_back({id, std::move(hook)});
  return id;
}

void ScriptEnvironment::RemoveHook(int id) {
  auto match = [id](const HookEntry& e) { return e.id == id; };
  std::erase_if(g_creationHooks, match);
  std::erase_if(g_disposeHooks, match);
}

void* ScriptEnvironment::userSlot(int slot) const {
  if (slot < 0 || slot >= kUserSlots)
    throw std::out_of_range("script environment: no user slot " + std::to_string(slot));
  return impl_->slots[slot];
}

void ScriptEnvironment::SetUserSlot(int slot, void* value) {
  if (slot < 0 || slot >= kUserSlots)
    throw std::out_of_range("script environment: no user slot " + std::to_string(slot));
  impl_->slots[slot] = value;
}

void ScriptEnvironment::SetExtension(const std::string& key, std::shared_ptr<void> value) {
  if (value) {
    impl_->extensions[key] = std::move(value);
  } else {
    impl_->extensions.erase(key);
  }
}

std::shared_ptr<void> ScriptEnvironment::extension(const std::string& key) const {
  auto it = impl_->extensions.find(key);
  return it == impl_->extensions.end() ? nullptr : it->second;
}

}  // namespace engine::script
