// Host-to-script calls: the script host calling the update callback the
// script registered, against a raw v8::Function::Call of the same function.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/core/core.h"
#include "platform/script/script.h"
#include "shell/boot/JsBridge.h"

namespace {

constexpr const char* kScript =
    "global.total = 0;"
    "global.onUpdate = dt => { total += dt; };"
    "Vesko.GlobalGame.RegisterUpdateEvent(onUpdate);";

struct Host {
  Host() {
    engine::Engine::Reset();
    engine::SceneManager::SetActiveScene(engine::SceneManager::CreateScene("bench"));
    auto object = engine::SceneObject::Create("[JsBridge]");
    host = object->AddComponent<vesko::JsBridge>();
    host->InitScript(kScript, "", "chunk", -1);
  }
  ~Host() { engine::Engine::Reset(); }
  std::shared_ptr<vesko::JsBridge> host;
};

// What the host does for the update callback every frame: take the
// registered callback and call it with the frame's delta time.
void BM_HostUpdateCallback(benchmark::State& state) {
  Host h;
  if (!h.host->jsUpdate) {
    state.SkipWithError("the script registered no update callback");
    return;
  }
  const float dt = 0.016f;
  for (auto _ : state) {
    if (vesko::FloatCallback cb = h.host->jsUpdate) cb(dt);
  }
}
BENCHMARK(BM_HostUpdateCallback);

// The same function called through V8 directly, entering the isolate and
// context per call as a caller from outside the script must.
void BM_RawFunctionCall(benchmark::State& state) {
  Host h;
  engine::script::ScriptEnvironment& env = *h.host->environment();
  v8::Isolate* iso = env.isolate();
  v8::Global<v8::Function> fn;
  {
    engine::script::ScriptEnvironment::Scope scope(env);
    fn.Reset(iso, env.Evaluate("onUpdate", "bench.js").As<v8::Function>());
  }
  const float dt = 0.016f;
  for (auto _ : state) {
    v8::Isolate::Scope isolateScope(iso);
    v8::HandleScope handles(iso);
    v8::Local<v8::Context> ctx = env.context();
    v8::Context::Scope contextScope(ctx);
    v8::TryCatch tryCatch(iso);
    v8::Local<v8::Value> argv[] = {v8::Number::New(iso, static_cast<double>(dt))};
    v8::Local<v8::Value> result;
    if (!fn.Get(iso)->Call(ctx, v8::Undefined(iso), 1, argv).ToLocal(&result)) state.SkipWithError("call failed");
    benchmark::DoNotOptimize(result);
  }
  fn.Reset();
}
BENCHMARK(BM_RawFunctionCall);

// The raw call with the scopes held across calls (a lower bound).
void BM_RawFunctionCallInScope(benchmark::State& state) {
  Host h;
  engine::script::ScriptEnvironment& env = *h.host->environment();
  v8::Isolate* iso = env.isolate();
  engine::script::ScriptEnvironment::Scope scope(env);
  v8::Local<v8::Function> fn = env.Evaluate("onUpdate", "bench.js").As<v8::Function>();
  v8::Local<v8::Context> ctx = env.context();
  const float dt = 0.016f;
  for (auto _ : state) {
    v8::HandleScope handles(iso);
    v8::Local<v8::Value> argv[] = {v8::Number::New(iso, static_cast<double>(dt))};
    v8::Local<v8::Value> result;
    if (!fn->Call(ctx, v8::Undefined(iso), 1, argv).ToLocal(&result)) state.SkipWithError("call failed");
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_RawFunctionCallInScope);

// One whole frame of a scene holding only the host: tick, update, late update.
void BM_FrameWithHost(benchmark::State& state) {
  Host h;
  for (auto _ : state) engine::Engine::RunFrame(0.016f);
}
BENCHMARK(BM_FrameWithHost);

}  // namespace

BENCHMARK_MAIN();
