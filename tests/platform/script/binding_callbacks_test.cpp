// Script functions as host callbacks, and host tasks as script thenables.
#include "binding_test_support.h"

namespace vesko::test {
namespace {

// Host side of the bridge, held in statics because scripts reach it through static members. The
// four task methods read their optional without checking it, so Reset has to run before a script
// may call them.
struct Callbacks {
  static inline FloatCallback onFloat;
  static inline IntCallback onInt;
  static inline std::optional<engine::TaskCompletionSource<int>> intSource;
  static inline std::optional<engine::TaskCompletionSource<void>> voidSource;
  static inline std::optional<engine::TaskCompletionSource<std::string>> textSource;
  static inline std::optional<engine::TaskCompletionSource<std::shared_ptr<FakeComponent>>> componentSource;

  // Calls whatever delegate the script last assigned to `onFloat`, so a script can trigger the
  // host-to-script direction itself.
  static void CallFloat(float v) { onFloat(v); }
  // Takes a plain std::function instead of a delegate. The test before the call matters because
  // calling an empty std::function throws std::bad_function_call.
  static void TakeFunction(std::function<void(float)> f) {
    if (f) f(2.5f);
  }
  // Repeated calls draw on the same source, so one SetResult settles everything that awaits a task
  // from here.
  static engine::Task<int> IntTask() { return intSource->GetTask(); }
  static engine::Task<void> VoidTask() { return voidSource->GetTask(); }
  static engine::Task<std::string> TextTask() { return textSource->GetTask(); }
  static engine::Task<std::shared_ptr<FakeComponent>> ComponentTask() { return componentSource->GetTask(); }
  // Already complete when the script receives it, so it needs no source and covers an await with
  // nothing left to wait for.
  static engine::Task<int> DoneTask() { return engine::FromResult(3); }
  // A completion source settles once. emplace destroys the old one and builds a fresh one, so a
  // test may complete a source that an earlier test has already used.
  static void Reset() {
    onFloat = {};
    onInt = {};
    intSource.emplace();
    voidSource.emplace();
    textSource.emplace();
    componentSource.emplace();
  }
};

}  // namespace
}  // namespace vesko::test

ENGINE_SCRIPT_STATIC(vesko::test::Callbacks, "Vesko.Callbacks")

namespace vesko::test {
namespace {

// The task methods are bound like ordinary ones; turning the returned task into something a script
// can await is left to the conversion of the result. The two delegates get a setter as well, since
// scripts store functions in them.
MemberTable CallbacksTable() {
  MemberTable t;
  t.AddStaticMethod("CallFloat", Static<&Callbacks::CallFloat>)
      .AddStaticMethod("TakeFunction", Static<&Callbacks::TakeFunction>)
      .AddStaticMethod("IntTask", Static<&Callbacks::IntTask>)
      .AddStaticMethod("VoidTask", Static<&Callbacks::VoidTask>)
      .AddStaticMethod("TextTask", Static<&Callbacks::TextTask>)
      .AddStaticMethod("ComponentTask", Static<&Callbacks::ComponentTask>)
      .AddStaticMethod("DoneTask", Static<&Callbacks::DoneTask>)
      .AddStaticProperty("onFloat", Getter<&Callbacks::onFloat>, Setter<&Callbacks::onFloat>)
      .AddStaticProperty("onInt", Getter<&Callbacks::onInt>, Setter<&Callbacks::onInt>);
  return t;
}

// Field tables of the value types the prepared signatures carry.
template <class T, auto... Fields>
MemberTable FieldsTable(std::initializer_list<const char*> names) {
  MemberTable t;
  // The comma fold runs left to right, so the first name goes with the first field and so on.
  // `names` must hold at least as many entries as `Fields`, or the iterator runs past the end.
  // With no setter passed, scripts can only read the fields.
  auto name = names.begin();
  ((t.AddProperty(*name++, Getter<Fields>)), ...);
  return t;
}
MemberTable ColorTable() {
  return FieldsTable<engine::ColorRGBA, &engine::ColorRGBA::r, &engine::ColorRGBA::g, &engine::ColorRGBA::b,
                     &engine::ColorRGBA::a>({"r", "g", "b", "a"});
}
MemberTable Vec2Table() { return FieldsTable<engine::Vec2f, &engine::Vec2f::x, &engine::Vec2f::y>({"x", "y"}); }
MemberTable Vec3Table() {
  return FieldsTable<engine::Vec3f, &engine::Vec3f::x, &engine::Vec3f::y, &engine::Vec3f::z>({"x", "y", "z"});
}
MemberTable Vec4Table() {
  return FieldsTable<engine::Vec4f, &engine::Vec4f::x, &engine::Vec4f::y, &engine::Vec4f::z, &engine::Vec4f::w>(
      {"x", "y", "z", "w"});
}

class CallbacksTest : public BindingTest {
 protected:
  // The base fixture goes first because the registrations need its `env`. The value types are
  // registered too, since the signature test reads their fields from script.
  void SetUp() override {
    BindingTest::SetUp();
    Callbacks::Reset();
    RegisterTableGetter<Callbacks>(*env, &CallbacksTable);
    RegisterTableGetter<engine::ColorRGBA>(*env, &ColorTable);
    RegisterTableGetter<engine::Vec2f>(*env, &Vec2Table);
    RegisterTableGetter<engine::Vec3f>(*env, &Vec3Table);
    RegisterTableGetter<engine::Vec4f>(*env, &Vec4Table);
  }
  // Drops the delegates and sources kept in statics, so that no script function from this test is
  // still stored when the next one starts.
  void TearDown() override {
    Callbacks::Reset();
    BindingTest::TearDown();
  }
  template <class Sig>
  Delegate<Sig> DelegateOf(std::string_view source) {
    // The scope must be open while the local handle `fn` is in use. The delegate returned is a
    // host value and stays usable after the scope closes. The name "test.js" shows up in script
    // stacks, where the throwing test looks for it.
    ScriptEnvironment::Scope scope(*env);
    v8::Local<v8::Value> fn = env->Evaluate(source, "test.js");
    return ScriptValueApi::ConvertArgument<Delegate<Sig>>(env->isolate(), fn, env->index());
  }
  // Runs the engine's queued work first and then ticks the environment, so a task completed by the
  // host can reach the awaiting script within one call.
  void Turn() {
    engine::TaskContext::RunTurn();
    env->Tick();
  }
};

TEST_F(CallbacksTest, OnlyAScriptFunctionOrACallbackOfTheExactTypeGivesACallback) {
  EXPECT_EQ(Js("Vesko.FakeHub.RegisterUpdateEvent((dt) => { global.dt = dt; }); return 1"), "1");
  ASSERT_TRUE(FakeHub::update);
  FakeHub::update(0.25f);
  EXPECT_EQ(Js("return global.dt"), "0.25");
  // The last entry is a genuine callback of another type: the comma expression stores a function
  // in `onInt` and then yields the delegate read back from it.
  for (const char* other : {"", "null", "undefined", "5", "'text'", "new Vesko.FakeComponent()", "{}",
                            "Vesko.FakeHub.Instance", "(Vesko.Callbacks.onInt = () => 0, Vesko.Callbacks.onInt)"}) {
    // Puts a real callback in place before each attempt. Otherwise an empty `update` could simply
    // be left over from the previous round.
    Js("Vesko.FakeHub.RegisterUpdateEvent((dt) => {})");
    ASSERT_TRUE(FakeHub::update);
    EXPECT_EQ(Js(std::string("Vesko.FakeHub.RegisterUpdateEvent(") + other + "); return 'ok'"), "ok") << other;
    EXPECT_FALSE(FakeHub::update) << other;
    // Checked apart from the bool test because a delegate can be false without being empty, as
    // happens once its environment is disposed.
    EXPECT_TRUE(FakeHub::update.empty()) << other;
  }
}

TEST_F(CallbacksTest, ACallbackReadBackPassesThroughUnchanged) {
  EXPECT_EQ(Js("Vesko.Callbacks.onFloat = (v) => { global.seen = v; }; global.d = Vesko.Callbacks.onFloat;"
               "return (d === Vesko.Callbacks.onFloat) + ' ' + typeof d"),
            "true object");
  // Remembers the delegate's core, so the round trip through null and back can prove that the host
  // received the same delegate and not a new one wrapped around `d`.
  std::shared_ptr<detail::DelegateCore> core = Callbacks::onFloat.core();
  ASSERT_TRUE(core);
  EXPECT_EQ(Js("Vesko.Callbacks.onFloat = null; Vesko.Callbacks.onFloat = d; d.Invoke(4.5); return global.seen"),
            "4.5");
  EXPECT_EQ(Callbacks::onFloat.core(), core);
  // `d` carries a float signature, so the int property takes nothing from it and reads back as
  // null.
  EXPECT_EQ(Js("Vesko.Callbacks.onInt = d; return Vesko.Callbacks.onInt"), "null");
  EXPECT_EQ(Js("Vesko.Callbacks.TakeFunction((v) => { global.fromFunction = v; }); return global.fromFunction"), "2.5");
  // A delegate object is accepted for a std::function parameter just as a bare function is. The
  // 2.5 replaces the 4.5 that the earlier Invoke left in `global.seen`.
  EXPECT_EQ(Js("Vesko.Callbacks.TakeFunction(d); return global.seen"), "2.5");
}

TEST_F(CallbacksTest, AThrowingCallbackFailsItsCallWithTheScriptsText) {
  auto cb = DelegateOf<void(float)>("(v) => { throw new Error('boom ' + v); }");
  try {
    // 1.5 is exact in both float and double, so the text built by the script has no rounding
    // noise.
    cb(1.5f);
    FAIL() << "no failure";
  } catch (const ScriptCallbackError& e) {
    EXPECT_STREQ(e.what(), "Error: boom 1.5");
    EXPECT_NE(e.scriptStack().find("test.js"), std::string::npos) << e.scriptStack();
  }
  // Through a wrapper: the script that made the host call receives it.
  std::string message =
      Js("const h = new Vesko.FakeHub();"
         "Vesko.FakeHub.RegisterCustomMessage((m) => { throw new TypeError('bad ' + m); });"
         "try { h.TriggerCustomMessage('data'); } catch (e) { return e.message; }");
  // Compares only the part before ",stack:", since the stack varies. If the marker is absent, find
  // gives npos and substr keeps the whole text.
  EXPECT_EQ(message.substr(0, message.find(",stack:")), "[host] TypeError: bad data");
  // Callbacks may call back into the host: the nesting needs nothing.
  EXPECT_EQ(Js("Vesko.Callbacks.onFloat = (v) => { Vesko.FakeHub.Quit(); global.nested = v; };"
               "Vesko.Callbacks.CallFloat(3); return global.nested"),
            "3");
  EXPECT_EQ(FakeHub::quits, 1);
  // The script returns 2 * 2 + 0.9 = 4.9, and the conversion to int cuts it to 4.
  auto twice = DelegateOf<int(float)>("(v) => v * 2 + 0.9");
  EXPECT_EQ(twice(2.0f), 4);
}

TEST_F(CallbacksTest, ACallbackWhoseEnvironmentIsGoneDoesNothing) {
  Js("global.calls = 0");
  auto cb = DelegateOf<void(float)>("(v) => { ++global.calls; }");
  auto copy = cb;
  cb(1.0f);
  EXPECT_EQ(Js("return global.calls"), "1");
  env->Dispose();
  // After Dispose the delegate tests false because it can no longer run, yet it still has its core
  // and so is not empty. Calling it, or a copy, is a silent no-op.
  EXPECT_FALSE(cb);
  EXPECT_FALSE(cb.empty());
  EXPECT_NO_THROW(cb(2.0f));
  EXPECT_NO_THROW(copy(3.0f));
  // Reuses the same core under a signature with a result, to show that a dead callback returns 0
  // instead of throwing.
  auto withResult = Delegate<int(float)>(copy.core());
  EXPECT_EQ(withResult(1.0f), 0);
}

TEST_F(CallbacksTest, TheThirteenPreparedSignaturesCarryTheirArguments) {
  // Turns the arguments into one string: "|" between arguments, "," between fields. Bound members
  // live on the prototype, so the kind is found with `in` there: `r` marks a color, `moduleName` a
  // component, and the rest are vectors whose absent z or w is filtered out.
  const char* record =
      "(...a) => { global.out = a.map((v) => v === null || typeof v !== 'object' ? String(v)"
      " : 'r' in Object.getPrototypeOf(v) ? [v.r, v.g, v.b, v.a].join(',')"
      " : 'moduleName' in Object.getPrototypeOf(v) ? v.moduleName"
      " : [v.x, v.y, v.z, v.w].filter((c) => c !== undefined).join(',')).join('|'); }";
  auto out = [&] { return Js("return global.out"); };
  auto component = std::make_shared<FakeComponent>();

  PrepareCallback<void(float)>(*env);
  PrepareCallback<void(double)>(*env);
  PrepareCallback<void(int)>(*env);
  PrepareCallback<void(bool)>(*env);
  PrepareCallback<void(engine::ColorRGBA)>(*env);
  PrepareCallback<void(engine::Vec2f)>(*env);
  PrepareCallback<void(engine::Vec3f)>(*env);
  PrepareCallback<void(engine::Vec4f)>(*env);
  PrepareCallback<void(float, float)>(*env);
  PrepareCallback<void(float, float, float)>(*env);
  PrepareCallback<void(float, float, float, float)>(*env);
  PrepareCallback<void(int, int, float)>(*env);
  PrepareCallback<void(std::shared_ptr<FakeComponent>, int)>(*env);
  EXPECT_TRUE(IsCallbackPrepared<void(int, int, float)>(*env));
  EXPECT_FALSE(IsCallbackPrepared<void(std::string)>(*env));

  DelegateOf<void(float)>(record)(0.1f);
  // A script number is a double, so 0.1f arrives widened with its float error visible, while the
  // double 0.1 below prints cleanly.
  EXPECT_EQ(out(), "0.10000000149011612");
  DelegateOf<void(double)>(record)(0.1);
  EXPECT_EQ(out(), "0.1");
  DelegateOf<void(int)>(record)(-7);
  EXPECT_EQ(out(), "-7");
  DelegateOf<void(bool)>(record)(true);
  EXPECT_EQ(out(), "true");
  DelegateOf<void(engine::ColorRGBA)>(record)({1, 0.5f, 0, 0.25f});
  EXPECT_EQ(out(), "1,0.5,0,0.25");
  DelegateOf<void(engine::Vec2f)>(record)({1, 2});
  EXPECT_EQ(out(), "1,2");
  DelegateOf<void(engine::Vec3f)>(record)({1, 2, 3});
  EXPECT_EQ(out(), "1,2,3");
  DelegateOf<void(engine::Vec4f)>(record)({1, 2, 3, 4});
  EXPECT_EQ(out(), "1,2,3,4");
  DelegateOf<void(float, float)>(record)(1, 2);
  EXPECT_EQ(out(), "1|2");
  DelegateOf<void(float, float, float)>(record)(1, 2, 3);
  EXPECT_EQ(out(), "1|2|3");
  DelegateOf<void(float, float, float, float)>(record)(1, 2, 3, 4);
  EXPECT_EQ(out(), "1|2|3|4");
  DelegateOf<void(int, int, float)>(record)(5, 6, 0.5f);
  EXPECT_EQ(out(), "5|6|0.5");
  DelegateOf<void(std::shared_ptr<FakeComponent>, int)>(record)(component, 21);
  EXPECT_EQ(out(), "fake/module|21");
  // A null shared_ptr has to arrive as script null, which the recorder prints as "null" before it
  // looks at any prototype.
  DelegateOf<void(std::shared_ptr<FakeComponent>, int)>(record)(nullptr, 22);
  EXPECT_EQ(out(), "null|22");
  // This signature was not prepared above, and the call works all the same: preparation is not a
  // precondition.
  DelegateOf<void(std::string, std::string)>(record)("", "result");
  EXPECT_EQ(out(), "|result");
}

TEST_F(CallbacksTest, ATaskIsAThenableThatScriptsAwait) {
  Js("global.log = [];"
     "(async () => { log.push('int ' + await Vesko.Callbacks.IntTask()); })();"
     "(async () => { await Vesko.Callbacks.VoidTask(); log.push('void'); })();"
     "(async () => { log.push('text ' + await Vesko.Callbacks.TextTask()); })();"
     "(async () => { const c = await Vesko.Callbacks.ComponentTask(); log.push('component ' + c.moduleName); })();"
     "(async () => { log.push('done ' + await Vesko.Callbacks.DoneTask()); })();"
     "Vesko.Callbacks.IntTask().then((v) => log.push('then ' + v));");
  EXPECT_EQ(Js("return log.join(';')"), "");
  // One turn is enough for the task that was already complete; the others stay pending until their
  // sources are set.
  Turn();
  EXPECT_EQ(Js("return log.join(';')"), "done 3");
  Callbacks::intSource->SetResult(41);
  Callbacks::voidSource->SetResult();
  Callbacks::textSource->SetResult("héllo");
  Callbacks::componentSource->SetResult(std::make_shared<FakeComponent>());
  Turn();
  // Drops the leading "done 3" and sorts the rest, so the test does not depend on the order in
  // which the separate tasks resume.
  EXPECT_EQ(Js("return log.slice(1).sort().join(';')"), "component fake/module;int 41;text héllo;then 41;void");
  EXPECT_EQ(Js("const t = Vesko.Callbacks.IntTask(); return t.IsCompleted + ' ' + t.IsFaulted"), "true false");
}

TEST_F(CallbacksTest, AFaultedOrCanceledTaskRejectsWithItsText) {
  // Covers both ways to observe a failure, a catch around await and the second argument of then.
  // "odd" would be logged if the rejection value were not an Error.
  Js("global.log = [];"
     "(async () => { try { await Vesko.Callbacks.IntTask(); } catch (e) { log.push(e.message); } })();"
     "Vesko.Callbacks.TextTask().then(null, (e) => log.push(e instanceof Error ? e.message : 'odd'));");
  Callbacks::intSource->SetException(std::make_exception_ptr(std::runtime_error("the download failed")));
  Callbacks::textSource->SetCanceled();
  Turn();
  EXPECT_EQ(Js("return log.join(';')"), "the download failed;The operation was canceled.");
}

TEST_F(CallbacksTest, ATaskCompletingAfterItsEnvironmentIsGoneIsIgnored) {
  Js("(async () => { await Vesko.Callbacks.IntTask(); })()");
  // The await above is still pending here, so completing the source afterwards leaves a
  // continuation aimed at an environment that no longer exists.
  env->Dispose();
  Callbacks::intSource->SetResult(1);
  EXPECT_NO_THROW(engine::TaskContext::RunTurn());
}

}  // namespace
}  // namespace vesko::test
