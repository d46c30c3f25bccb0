// The JavaScript environment: V8 through Node 18's embedder API, with the
// scripts confined to the ECMAScript built-ins plus a small host surface
// (console, timers, queueMicrotask, TextEncoder/TextDecoder) and whatever the
// binding layer adds. Scripts may come from a server, so nothing of Node's
// host access (process, require, Buffer, files, child processes) is reachable.
//
// Threading: an environment belongs to the thread that created it (the
// engine's main thread); every call below must come from that thread.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <v8.h>

namespace engine::script {

// Sets up Node and V8 for the process. Idempotent and called by
// ScriptEnvironment::Create; the process-wide state is torn down at exit.
// Throws std::runtime_error when Node refuses to start.
void InitializeProcess();

// A script failed: it did not compile, threw, or a module could not be
// loaded. what() is the script's message (e.g. "TypeError: x is not a
// function"); stack() is the script's stack trace, whose frames name the
// chunk or module the code came from.
class ScriptError : public std::runtime_error {
 public:
  ScriptError(const std::string& message, std::string stack);
  const std::string& stack() const noexcept { return stack_; }

 private:
  std::string stack_;
};

// Source text of a module and the identity it is known by: the cache key,
// the name the debugger shows, and the referrer for its own relative imports.
struct ModuleSource {
  std::string id;
  std::string source;
};

// Finds modules for require(), import and RunModule.
class ModuleLoader {
 public:
  virtual ~ModuleLoader() = default;
  // `name` as the script wrote it; `referrer` is the id of the importing
  // module, empty for a module run by the host. nullopt: no such module.
  // May throw std::runtime_error for a module that exists but cannot be read.
  virtual std::optional<ModuleSource> Load(std::string_view name, std::string_view referrer) = 0;
};

// Looks a module up under the script roots, in order, then through the extra
// source (text assets of the default package), trying "name", "name.js",
// "name.mjs" and "name/index.js". Names starting with "./" or "../" are
// relative to the referrer's folder, all others to the roots. A name that
// would leave the roots is never found. Ids are root-relative paths with '/'.
class DefaultModuleLoader : public ModuleLoader {
 public:
  // Returns the text stored under a root-relative path, or nullopt.
  using SourceCallback = std::function<std::optional<std::string>(std::string_view path)>;

  explicit DefaultModuleLoader(std::vector<std::filesystem::path> roots, SourceCallback extra = {});
  std::optional<ModuleSource> Load(std::string_view name, std::string_view referrer) override;

  // The normalised root-relative path a name stands for, or nullopt when it
  // is empty, contains NUL or climbs above the roots.
  static std::optional<std::string> ResolveName(std::string_view name, std::string_view referrer);

  // The loader the script host gives every environment it creates: the
  // roots the player was started with and the extra source the package
  // services install. Process-wide, main thread only; a loader made by
  // ForHost() keeps what was set when it was made.
  static void SetHostRoots(std::vector<std::filesystem::path> roots) { HostSources().roots = std::move(roots); }
  static void SetHostExtraSource(SourceCallback extra) { HostSources().extra = std::move(extra); }
  static const std::vector<std::filesystem::path>& hostRoots() { return HostSources().roots; }
  static std::shared_ptr<DefaultModuleLoader> ForHost() {
    return std::make_shared<DefaultModuleLoader>(HostSources().roots, HostSources().extra);
  }

 private:
  struct HostSourceSettings {
    std::vector<std::filesystem::path> roots;
    SourceCallback extra;
  };
  static HostSourceSettings& HostSources() {
    static HostSourceSettings settings;
    return settings;
  }

  std::vector<std::filesystem::path> roots_;
  SourceCallback extra_;
};

class ScriptEnvironment {
 public:
  using Hook = std::function<void(ScriptEnvironment&)>;

  // A ready environment. debugPort -1 opens nothing; 0..65535 opens the V8
  // inspector on 127.0.0.1 at that port (0: any free port, see debugPort()).
  // Throws std::runtime_error when the environment cannot be made, when a
  // creation hook throws, or for a port outside -1..65535.
  static std::unique_ptr<ScriptEnvironment> Create(std::shared_ptr<ModuleLoader> loader, int debugPort);

  ~ScriptEnvironment();
  ScriptEnvironment(const ScriptEnvironment&) = delete;
  ScriptEnvironment& operator=(const ScriptEnvironment&) = delete;

  // Compiles and runs `source`; `chunkName` is the name stack traces and the
  // debugger show. Microtasks queued by the source run before it returns.
  // Throws ScriptError on a compile error or an uncaught throw.
  void Eval(std::string_view source, std::string_view chunkName);
  // Same, giving the completion value. The caller must hold a
  // v8::HandleScope (e.g. a Scope below); the value lives in it.
  v8::Local<v8::Value> Evaluate(std::string_view source, std::string_view chunkName);

  // Loads the module `name` through the loader and runs it (once: a module
  // already loaded is not run again). Throws ScriptError when it cannot be
  // found, does not compile or throws.
  void RunModule(std::string_view name);

  // Per-frame work without blocking: due timers, pending platform and
  // debugger tasks, then microtasks. Errors thrown there are logged at error
  // level ("Uncaught ...") and do not stop the environment.
  void Tick();

  // Runs the microtask queue now (also processes unhandled rejections).
  void RunMicrotasks();

  // Ends the environment: dispose hooks, extensions, timers, the isolate.
  // Idempotent; the destructor calls it. Nothing of it may be used after.
  void Dispose();
  bool disposed() const noexcept { return disposed_; }

  v8::Isolate* isolate() const noexcept { return isolate_; }
  v8::Local<v8::Context> context() const;
  // Unique among all environments of the process, never reused; > 0.
  int index() const noexcept { return index_; }
  // Port the debugger listens on, -1 when none.
  int debugPort() const noexcept { return debugPort_; }
  ModuleLoader& loader() const noexcept { return *loader_; }

  // nullptr when no live environment matches.
  static ScriptEnvironment* FromIndex(int index);
  static ScriptEnvironment* FromContext(v8::Local<v8::Context> context);
  static ScriptEnvironment* FromIsolate(v8::Isolate* isolate);

  // Hooks run for every environment created (after the script globals are
  // in place, before any evaluation) and disposed (before anything is torn
  // down; the isolate and context are entered). Returns an id for RemoveHook.
  static int AddCreationHook(Hook hook);
  static int AddDisposeHook(Hook hook);
  static void RemoveHook(int id);

  // Per-environment state of the layers above. Slots are plain pointers the
  // owner manages; extensions are owned and released at Dispose, after the
  // dispose hooks and while the isolate is still alive (so they may hold
  // v8::Global handles).
  static constexpr int kUserSlots = 8;
  void* userSlot(int slot) const;
  void SetUserSlot(int slot, void* value);
  void SetExtension(const std::string& key, std::shared_ptr<void> value);
  std::shared_ptr<void> extension(const std::string& key) const;

  // Turns what a v8::TryCatch caught into a ScriptError (message + stack).
  ScriptError ErrorFromTryCatch(const v8::TryCatch& caught) const;
  // Logs a caught exception at error level as "Uncaught " + stack.
  void ReportException(const v8::TryCatch& caught) const;

  // Enters the isolate and context and opens a handle scope, for host code
  // that calls into the scripts from outside a script callback.
  class Scope {
   public:
    explicit Scope(const ScriptEnvironment& env);
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    v8::Isolate::Scope isolateScope_;
    v8::HandleScope handleScope_;
    v8::Context::Scope contextScope_;
  };

  struct Impl;
  Impl& impl() const noexcept { return *impl_; }

 private:
  ScriptEnvironment();
  void Start(int debugPort);

  std::unique_ptr<Impl> impl_;
  std::shared_ptr<ModuleLoader> loader_;
  v8::Isolate* isolate_ = nullptr;
  int index_ = 0;
  int debugPort_ = -1;
  bool disposed_ = false;
};

}  // namespace engine::script
