#include "shell/boot/JsBridge.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>

#include "shell/boot/JSComponent.h"
#include "shell/boot/JSEventID.h"

namespace vesko {

namespace {

using engine::script::PrepareCallback;
using engine::script::ScriptEnvironment;

// True while script code of `env` is running further up this thread's
// stack (the host is being destroyed from inside a script call).
bool ScriptOnStack(ScriptEnvironment& env) {
  if (env.disposed()) return false;
  ScriptEnvironment::Scope scope(env);
  return v8::StackTrace::CurrentStackTrace(env.isolate(), 1)->GetFrameCount() > 0;
}

void DisposeEnvironment(std::unique_ptr<ScriptEnvironment> env) {
  if (!env) return;
  if (!ScriptOnStack(*env)) {
    env->Dispose();
    return;
  }
  // Freeing the isolate under its own running script would pull the stack
  // away from it: the environment ends at the next task turn instead, once
  // the script has returned. Nothing reaches it any more meanwhile (the host
  // has dropped it and its callbacks).
  std::shared_ptr<ScriptEnvironment> pending(std::move(env));
  engine::TaskContext::Post([pending] { pending->Dispose(); });
}

}  // namespace

std::shared_ptr<JsBridge> JsBridge::instance() { return instance_.lock(); }

JsBridge::~JsBridge() {
  // A host that never went through the engine's destruction (made without
  // an object, say) still ends its environment.
  jsUpdate = {};
  jsLateUpdate = {};
  jsGlobalAction = {};
  jsCustomMessage = {};
  jsAction = {};
  if (jsEngine_) {
    try {
      DisposeEnvironment(std::move(jsEngine_));
    } catch (...) {
      // Destructors must not throw; disposal itself reports what fails.
    }
  }
}

void JsBridge::Awake() {
  instance_ = SharedAs<JsBridge>();
  SetEnabled(false);
}

void JsBridge::InitScript(const std::string& script, const std::string& sourceMap, const std::string& chunkName,
                          int debugPort) {
  if (jsEngine_) {
    engine::Log::Error("JSBridge:repeat init");
    return;
  }
  // Failures to create the environment or to prepare a conversion go to the
  // caller (the boot reports them); the environment stays held once made.
  jsEngine_ = ScriptEnvironment::Create(engine::script::DefaultModuleLoader::ForHost(), debugPort);
  ScriptEnvironment& env = *jsEngine_;
  PrepareCallback<void(float)>(env);
  PrepareCallback<void(double)>(env);
  PrepareCallback<void(int32_t)>(env);
  PrepareCallback<void(bool)>(env);
  PrepareCallback<void(engine::ColorRGBA)>(env);
  PrepareCallback<void(engine::Vec2f)>(env);
  PrepareCallback<void(engine::Vec3f)>(env);
  PrepareCallback<void(engine::Vec4f)>(env);
  PrepareCallback<void(float, float)>(env);
  PrepareCallback<void(float, float, float)>(env);
  PrepareCallback<void(float, float, float, float)>(env);
  PrepareCallback<void(int32_t, int32_t, float)>(env);
  PrepareCallback<void(std::shared_ptr<JSComponent>, int32_t)>(env);

  try {
    if (!sourceMap.empty()) env.Eval("global.cacheSourceMap=" + sourceMap, "chunk");
    const double t0 = engine::Time::realtimeSinceStartup();
    env.Eval("global.require=null", "chunk");
    env.Eval(script, chunkName);
    SetEnabled(true);
    const float seconds = static_cast<float>(engine::Time::realtimeSinceStartup() - t0);
    engine::Log::Info("Eval Script Time:" + FloatText(seconds));
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("JSBridge:") + e.what());
  } catch (...) {
    engine::Log::Error("JSBridge:unknown failure");
  }
}

void JsBridge::Dispose() {
  if (std::shared_ptr<engine::SceneObject> object = sceneObjectPtr()) {
    engine::DestroyImmediate(*object);
  } else {
    engine::DestroyImmediate(*this);
  }
}

ScriptEnvironment& JsBridge::RequireEnvironment(const char* what) const {
  if (!jsEngine_) throw std::logic_error(std::string("JsBridge.") + what + ": the script host has no environment");
  return *jsEngine_;
}

void JsBridge::Eval(const std::string& code) { RequireEnvironment("Eval").Eval(code, "chunk"); }

void JsBridge::LoadModule(const std::string& moduleName) { RequireEnvironment("LoadModule").RunModule(moduleName); }

void JsBridge::JSCallback(const std::shared_ptr<JSComponent>& sender, int eventId) {
  if (ComponentEventCallback cb = jsAction) cb(sender, eventId);
}

// Each callback is called through a copy: the script may register another
// one, or end the host, while its callback runs.
void JsBridge::Update() {
  // The tick runs every frame, also when the script registered no update.
  if (jsEngine_) jsEngine_->Tick();
  const float dt = engine::Time::deltaTime();
  if (FloatCallback cb = jsUpdate) cb(dt);
}

void JsBridge::LateUpdate() {
  if (VoidCallback cb = jsLateUpdate) cb();
}

void JsBridge::OnApplicationPause(bool paused) {
  if (IntCallback cb = jsGlobalAction) cb(paused ? JSEventID::OnApplicationPause : JSEventID::OnApplicationResume);
}

void JsBridge::OnApplicationQuit() {
  if (IntCallback cb = jsGlobalAction) cb(JSEventID::OnApplicationQuit);
}

void JsBridge::ReleaseEnvironment() {
  // The callbacks go first, while the environment they belong to lives.
  jsUpdate = {};
  jsLateUpdate = {};
  jsGlobalAction = {};
  jsCustomMessage = {};
  jsAction = {};
  DisposeEnvironment(std::move(jsEngine_));
}

void JsBridge::OnDestroy() {
  ReleaseEnvironment();
  instance_.reset();
  engine::Log::Info("JSBridge Destroyed");
}

}  // namespace vesko
