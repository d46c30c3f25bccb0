// The script boundary: calls through the binding layer against raw V8
// callbacks doing the same work, host-to-script callbacks against a raw
// v8::Function::Call, and environment creation with registrations against a
// bare environment.
#include <benchmark/benchmark.h>

#include <memory>
#include <utility>

#include "platform/script/binding.h"
#include "platform/script/script.h"

using namespace engine::script;

namespace {

int g_value = 7;

struct BenchObj {
  float x = 0, y = 0, z = 0;
  void Move(float a, float b, float c) {
    x += a;
    y += b;
    z += c;
  }
};

struct BenchStatics {};

// 240 distinct bound types, as many as the shell registers.
template <int N>
struct Dummy {};

}  // namespace

ENGINE_SCRIPT_CLASS(BenchObj, "Vesko.BenchObj", void)
ENGINE_SCRIPT_STATIC(BenchStatics, "Vesko.BenchStatics")

template <int N>
struct engine::script::ScriptTypeTraits<Dummy<N>> {
  static constexpr TypeKind kKind = TypeKind::Class;
  using Base = void;
  static std::string FullName() { return "Vesko.Dummy" + std::to_string(N); }
};

namespace {

MemberTable StaticsTable() {
  MemberTable t;
  t.AddStaticProperty("value", Getter<&g_value>);
  return t;
}
MemberTable ObjTable() {
  MemberTable t;
  t.AddConstructor(Ctor<BenchObj>).AddMethod("Move", Method<&BenchObj::Move>);
  return t;
}
MemberTable EmptyTable() { return {}; }

template <int... N>
void RegisterDummies(ScriptEnvironment& env, std::integer_sequence<int, N...>) {
  (RegisterTableGetter<Dummy<N>>(env, &EmptyTable), ...);
}

// ---------------------------------------------------------------- raw V8 counterparts

void RawGetter(const v8::FunctionCallbackInfo<v8::Value>& info) { info.GetReturnValue().Set(g_value); }

void RawMove(const v8::FunctionCallbackInfo<v8::Value>& info) {
  auto* o = static_cast<BenchObj*>(info.This()->GetAlignedPointerFromInternalField(0));
  o->Move(static_cast<float>(info[0].As<v8::Number>()->Value()), static_cast<float>(info[1].As<v8::Number>()->Value()),
          static_cast<float>(info[2].As<v8::Number>()->Value()));
}

// The same with the checks a hand-written callback needs to be safe: the
// receiver is an object of ours, the arguments are numbers.
void RawMoveChecked(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Local<v8::Object> self = info.This();
  if (self->InternalFieldCount() != 1) return;
  auto* o = static_cast<BenchObj*>(self->GetAlignedPointerFromInternalField(0));
  auto number = [&](int i) -> float {
    v8::Local<v8::Value> v = info[i];
    return v->IsNumber() ? static_cast<float>(v.As<v8::Number>()->Value()) : 0.0f;
  };
  o->Move(number(0), number(1), number(2));
}

struct Fixture {
  std::unique_ptr<ScriptEnvironment> env;
  BenchObj rawObj;
  v8::Global<v8::Function> loopGetter, loopRawGetter, loopMove, loopRawMove, loopRawMoveChecked, callback;
  FloatCallback delegate;

  Fixture() {
    env = ScriptEnvironment::Create(nullptr, -1);
    RegisterTableGetter<BenchStatics>(*env, &StaticsTable);
    RegisterTableGetter<BenchObj>(*env, &ObjTable);
    ScriptEnvironment::Scope scope(*env);
    v8::Isolate* iso = env->isolate();
    v8::Local<v8::Context> ctx = env->context();

    // The raw counterparts: an accessor and a method on plain templates.
    v8::Local<v8::ObjectTemplate> rawStatics = v8::ObjectTemplate::New(iso);
    rawStatics->SetAccessorProperty(detail::MakeString(iso, "value"), v8::FunctionTemplate::New(iso, &RawGetter));
    v8::Local<v8::ObjectTemplate> rawObjTmpl = v8::ObjectTemplate::New(iso);
    rawObjTmpl->SetInternalFieldCount(1);
    rawObjTmpl->Set(iso, "Move", v8::FunctionTemplate::New(iso, &RawMove));
    rawObjTmpl->Set(iso, "MoveChecked", v8::FunctionTemplate::New(iso, &RawMoveChecked));
    v8::Local<v8::Object> rawObject = rawObjTmpl->NewInstance(ctx).ToLocalChecked();
    rawObject->SetAlignedPointerInInternalField(0, &rawObj);
    v8::Local<v8::Object> global = ctx->Global();
    global->Set(ctx, detail::MakeString(iso, "RawStatics"), rawStatics->NewInstance(ctx).ToLocalChecked()).Check();
    global->Set(ctx, detail::MakeString(iso, "rawObj"), rawObject).Check();

    env->Eval("globalThis.obj = new Vesko.BenchObj(); globalThis.acc = 0;", "bench.js");
    auto fn = [&](const char* src, v8::Global<v8::Function>& out) {
      out.Reset(iso, env->Evaluate(src, "bench.js").As<v8::Function>());
    };
    fn("(n) => { let s = 0; const S = Vesko.BenchStatics; for (let i = 0; i < n; ++i) s += S.value; return s; }",
       loopGetter);
    fn("(n) => { let s = 0; const S = RawStatics; for (let i = 0; i < n; ++i) s += S.value; return s; }",
       loopRawGetter);
    fn("(n) => { for (let i = 0; i < n; ++i) obj.Move(i, 0.5, -1.25); }", loopMove);
    fn("(n) => { for (let i = 0; i < n; ++i) rawObj.Move(i, 0.5, -1.25); }", loopRawMove);
    fn("(n) => { for (let i = 0; i < n; ++i) rawObj.MoveChecked(i, 0.5, -1.25); }", loopRawMoveChecked);
    fn("(dt) => { acc += dt; }", callback);
    delegate = ScriptValueApi::ConvertArgument<FloatCallback>(iso, callback.Get(iso), env->index());
  }
  ~Fixture() {
    delegate = {};
    loopGetter.Reset();
    loopRawGetter.Reset();
    loopMove.Reset();
    loopRawMove.Reset();
    loopRawMoveChecked.Reset();
    callback.Reset();
    env->Dispose();
  }
  // Kept for the whole run: the process tears the environment down at exit.
  static Fixture& Get() {
    static Fixture* f = new Fixture();
    return *f;
  }
  void RunLoop(v8::Global<v8::Function>& loop, int n) {
    ScriptEnvironment::Scope scope(*env);
    v8::Isolate* iso = env->isolate();
    v8::Local<v8::Value> arg = v8::Integer::New(iso, n);
    v8::Local<v8::Value> result;
    if (!loop.Get(iso)->Call(env->context(), v8::Undefined(iso), 1, &arg).ToLocal(&result)) std::abort();
    benchmark::DoNotOptimize(result);
  }
};

constexpr int kLoop = 10000;

void BM_StaticGetter_Wrapper(benchmark::State& state) {
  Fixture& f = Fixture::Get();
  for (auto _ : state) f.RunLoop(f.loopGetter, kLoop);
  state.SetItemsProcessed(state.iterations() * kLoop);
}
BENCHMARK(BM_StaticGetter_Wrapper);

void BM_StaticGetter_RawV8(benchmark::State& state) {
  Fixture& f = Fixture::Get();
  for (auto _ : state) f.RunLoop(f.loopRawGetter, kLoop);
  state.SetItemsProcessed(state.iterations() * kLoop);
}
BENCHMARK(BM_StaticGetter_RawV8);

void BM_MethodThreeNumbers_Wrapper(benchmark::State& state) {
  Fixture& f = Fixture::Get();
  for (auto _ : state) f.RunLoop(f.loopMove, kLoop);
  state.SetItemsProcessed(state.iterations() * kLoop);
}
BENCHMARK(BM_MethodThreeNumbers_Wrapper);

void BM_MethodThreeNumbers_RawV8(benchmark::State& state) {
  Fixture& f = Fixture::Get();
  for (auto _ : state) f.RunLoop(f.loopRawMove, kLoop);
  state.SetItemsProcessed(state.iterations() * kLoop);
}
BENCHMARK(BM_MethodThreeNumbers_RawV8);

void BM_MethodThreeNumbers_RawV8Checked(benchmark::State& state) {
  Fixture& f = Fixture::Get();
  for (auto _ : state) f.RunLoop(f.loopRawMoveChecked, kLoop);
  state.SetItemsProcessed(state.iterations() * kLoop);
}
BENCHMARK(BM_MethodThreeNumbers_RawV8Checked);

// Host to script: the update callback against a raw v8::Function::Call with
// what such a call needs (handle scope, context, a TryCatch). "Entered": the
// isolate is current already (the frame loop inside a scope); "Cold": the
// call enters the isolate itself, as the host's per-frame call does.
void RawCall(Fixture& f, v8::Isolate* iso) {
  v8::HandleScope handles(iso);
  v8::Local<v8::Context> ctx = f.env->context();
  v8::Context::Scope contextScope(ctx);
  v8::TryCatch tryCatch(iso);
  v8::Local<v8::Value> arg = v8::Number::New(iso, 0.016f);
  v8::Local<v8::Value> result;
  if (!f.callback.Get(iso)->Call(ctx, v8::Undefined(iso), 1, &arg).ToLocal(&result)) std::abort();
  benchmark::DoNotOptimize(result);
}

void BM_FloatCallback_Delegate_Entered(benchmark::State& state) {
  Fixture& f = Fixture::Get();
  v8::Isolate::Scope isolateScope(f.env->isolate());
  for (auto _ : state) f.delegate(0.016f);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FloatCallback_Delegate_Entered);

void BM_FloatCallback_RawFunctionCall_Entered(benchmark::State& state) {
  Fixture& f = Fixture::Get();
  v8::Isolate* iso = f.env->isolate();
  v8::Isolate::Scope isolateScope(iso);
  for (auto _ : state) RawCall(f, iso);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FloatCallback_RawFunctionCall_Entered);

void BM_FloatCallback_Delegate_Cold(benchmark::State& state) {
  Fixture& f = Fixture::Get();
  for (auto _ : state) f.delegate(0.016f);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FloatCallback_Delegate_Cold);

void BM_FloatCallback_RawFunctionCall_Cold(benchmark::State& state) {
  Fixture& f = Fixture::Get();
  v8::Isolate* iso = f.env->isolate();
  for (auto _ : state) {
    v8::Isolate::Scope isolateScope(iso);
    RawCall(f, iso);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FloatCallback_RawFunctionCall_Cold);

// Environment creation: bare, and with 240 registrations (no table built).
void BM_EnvironmentCreate_Bare(benchmark::State& state) {
  Fixture::Get();  // the process is set up already
  for (auto _ : state) {
    auto env = ScriptEnvironment::Create(nullptr, -1);
    env->Dispose();
  }
}
BENCHMARK(BM_EnvironmentCreate_Bare)->Unit(benchmark::kMillisecond);

void BM_EnvironmentCreate_240Registrations(benchmark::State& state) {
  Fixture::Get();
  for (auto _ : state) {
    auto env = ScriptEnvironment::Create(nullptr, -1);
    RegisterDummies(*env, std::make_integer_sequence<int, 240>{});
    env->Dispose();
  }
}
BENCHMARK(BM_EnvironmentCreate_240Registrations)->Unit(benchmark::kMillisecond);

// The registration step alone.
void BM_Register240(benchmark::State& state) {
  Fixture::Get();
  for (auto _ : state) {
    state.PauseTiming();
    auto env = ScriptEnvironment::Create(nullptr, -1);
    state.ResumeTiming();
    RegisterDummies(*env, std::make_integer_sequence<int, 240>{});
    state.PauseTiming();
    env->Dispose();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Register240)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
