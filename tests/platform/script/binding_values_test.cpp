// Argument and result conversions, dispatch by argument kinds, the catch-all.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "binding_test_support.h"

namespace vesko::test {
namespace {

// The values have a gap on purpose of range: Other is 7, so a result of "7" shows that the number
// crossed over and not the position in the list.
enum class Mode : int { Off = 0, On = 1, Other = 7 };

struct Numbers {
  // SetUp doesn't reset the last values, so a test has to make its Take call before it reads one
  // of them.
  static inline float lastFloat = 0;
  static inline int64_t lastInt64 = 0;
  static inline uint8_t lastByte = 0;
  static inline Mode lastMode = Mode::Off;
  // Shared by the whole process and not restored by SetUp. A test that assigns it has to put 1, 2,
  // 3 back.
  static inline engine::Vec3f stored{1, 2, 3};
  static inline std::vector<std::string> sent;

  static void TakeFloat(float f) { lastFloat = f; }
  static void TakeInt64(int64_t v) { lastInt64 = v; }
  static void TakeByte(uint8_t v) { lastByte = v; }
  static void TakeMode(Mode m) { lastMode = m; }
  static Mode GiveMode() { return Mode::Other; }
  static float GiveTenth() { return 0.1f; }
  static std::optional<std::string> GiveNone() { return std::nullopt; }
  // The vector arrives by value, so scaling it in place changes this copy and leaves the script's
  // object as it was.
  static engine::Vec3f Scaled(engine::Vec3f v, float s) {
    v.x *= s;
    v.y *= s;
    v.z *= s;
    return v;
  }
  static float QuatW(engine::Quatf q) { return q.w; }
  static void Fail(std::string why) { throw std::invalid_argument(why); }
  // Reverses its own copy of the bytes. If the buffer shared memory with the script, the caller's
  // array would come back reversed too, which the byte buffer test would notice.
  static ScriptByteBuffer Reversed(ScriptByteBuffer b) {
    std::reverse(b.bytes.begin(), b.bytes.end());
    return b;
  }

  static void Send1(std::string m) { sent.push_back("1:" + m); }
  // The entry records the form, the text and whether a callback came along: ('b', null) gives
  // "2:b:none". A callback that is present is called at once with true.
  static void Send2(std::string m, BoolCallback cb) {
    sent.push_back("2:" + m + (cb ? ":cb" : ":none"));
    if (cb) cb(true);
  }
  static void Connect2(std::string url, int timeout) { sent.push_back("c:" + url + ":" + std::to_string(timeout)); }
  static void Disconnect0() { sent.push_back("d0"); }
  static void Disconnect1(VoidCallback cb) { sent.push_back(cb ? "d1:cb" : "d1:none"); }

  // Already has the WrapperCallback signature, because one script name stands for two functions
  // and the form is picked per call from the argument count and kinds. An exception leaving a
  // noexcept function ends the process, so failures have to become script exceptions inside the
  // dispatch.
  static void Send(v8::Isolate* iso, const CallInfo& info, ObjectHandle, int argc, int envIdx) noexcept {
    DispatchStaticForms<&Send1, &Send2>("Send", iso, info, argc, envIdx);
  }
  static void Connect(v8::Isolate* iso, const CallInfo& info, ObjectHandle, int argc, int envIdx) noexcept {
    // Even with a single form, going through the dispatch makes a wrong kind an error: the string
    // '2' is refused as a timeout and not converted to 2.
    DispatchStaticForms<&Connect2>("Connect", iso, info, argc, envIdx);
  }
  static void Disconnect(v8::Isolate* iso, const CallInfo& info, ObjectHandle, int argc, int envIdx) noexcept {
    DispatchStaticForms<&Disconnect0, &Disconnect1>("Disconnect", iso, info, argc, envIdx);
  }
};

// Scripts construct it through a factory that refuses negative codes.
struct Refuser {
  int code = 0;
  static std::shared_ptr<Refuser> Make(int code) {
    // Throws before anything is allocated, so a refused code leaves no object behind.
    if (code < 0) throw std::invalid_argument("refused " + std::to_string(code));
    auto made = std::make_shared<Refuser>();
    made->code = code;
    return made;
  }
};

}  // namespace
}  // namespace vesko::test

// Both namespaces are closed above so that the macros stand at global scope; the types in the
// unnamed namespace can still be named through vesko::test. Refuser has no bound base, hence void.
ENGINE_SCRIPT_STATIC(vesko::test::Numbers, "Vesko.Numbers")
ENGINE_SCRIPT_CLASS(vesko::test::Refuser, "Vesko.Refuser", void)

namespace vesko::test {
namespace {

// Most entries wrap a function with Static. Send, Connect and Disconnect are passed as they are,
// since they do their own dispatch.
MemberTable NumbersTable() {
  MemberTable t;
  t.AddStaticMethod("TakeFloat", Static<&Numbers::TakeFloat>)
      .AddStaticMethod("TakeInt64", Static<&Numbers::TakeInt64>)
      .AddStaticMethod("TakeByte", Static<&Numbers::TakeByte>)
      .AddStaticMethod("TakeMode", Static<&Numbers::TakeMode>)
      .AddStaticMethod("GiveMode", Static<&Numbers::GiveMode>)
      .AddStaticMethod("GiveTenth", Static<&Numbers::GiveTenth>)
      .AddStaticMethod("GiveNone", Static<&Numbers::GiveNone>)
      .AddStaticMethod("Scaled", Static<&Numbers::Scaled>)
      .AddStaticMethod("QuatW", Static<&Numbers::QuatW>)
      .AddStaticMethod("Fail", Static<&Numbers::Fail>)
      .AddStaticMethod("Reversed", Static<&Numbers::Reversed>)
      .AddStaticMethod("Send", &Numbers::Send)
      .AddStaticMethod("Connect", &Numbers::Connect)
      .AddStaticMethod("Disconnect", &Numbers::Disconnect)
      .AddStaticProperty("stored", Getter<&Numbers::stored>, Setter<&Numbers::stored>);
  return t;
}

MemberTable Vec3Table() {
  MemberTable t;
  // The constructor takes three floats, yet new Engine.Vec3f() works too: the missing arguments
  // are read as 0.
  t.AddConstructor(Ctor<engine::Vec3f, float, float, float>)
      .AddProperty("x", Getter<&engine::Vec3f::x>, Setter<&engine::Vec3f::x>)
      .AddProperty("y", Getter<&engine::Vec3f::y>, Setter<&engine::Vec3f::y>)
      .AddProperty("z", Getter<&engine::Vec3f::z>, Setter<&engine::Vec3f::z>);
  return t;
}

MemberTable RefuserTable() {
  MemberTable t;
  // CtorWith runs the factory in place of a C++ constructor, so an exception from Make surfaces in
  // the script's new expression.
  t.AddConstructor(CtorWith<&Refuser::Make>).AddProperty("code", Getter<&Refuser::code>);
  return t;
}

class ValuesTest : public BindingTest {
 protected:
  void SetUp() override {
    // The base has to run first, because it creates the environment the three registrations below
    // need. The sent list is static and would otherwise carry entries over from an earlier test.
    BindingTest::SetUp();
    Numbers::sent.clear();
    RegisterTableGetter<Numbers>(*env, &NumbersTable);
    RegisterTableGetter<engine::Vec3f>(*env, &Vec3Table);
    RegisterTableGetter<Refuser>(*env, &RefuserTable);
  }
  // The component the script's completion value stands for.
  std::shared_ptr<FakeComponent> ComponentOf(std::string_view source) {
    // The scope has to be open before the Local handle is made. The returned shared_ptr doesn't
    // depend on it, so callers can look at the component after the scope has closed.
    ScriptEnvironment::Scope scope(*env);
    v8::Local<v8::Value> v = env->Evaluate(source, "test.js");
    return ScriptValueApi::ConvertArgument<std::shared_ptr<FakeComponent>>(env->isolate(), v, env->index());
  }
};

// Needs no environment, because the rule is plain arithmetic: cut the fraction toward zero, clamp
// finite numbers to the target's range, turn NaN into 0 and either infinity into the minimum.
TEST(NumberRule, IntegersFromScriptNumbers) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The static_asserts also demand that the conversion stays usable in constant expressions.
  static_assert(detail::NumberToInt32(20.9) == 20);
  static_assert(detail::NumberToInt32(-1.5) == -1);
  static_assert(detail::NumberToInt32(1e10) == 2147483647);
  EXPECT_EQ(detail::NumberToInt32(nan), 0);
  // Positive infinity gives the minimum, whereas the large finite 1e10 gives the maximum, so
  // infinity must be told apart before clamping. The minimum is spelled as a subtraction because
  // 2147483648 doesn't fit an int literal.
  EXPECT_EQ(detail::NumberToInt32(inf), -2147483647 - 1);
  EXPECT_EQ(detail::NumberToInt32(-inf), -2147483647 - 1);
  EXPECT_EQ(detail::NumberToInt32(2147483647.9), 2147483647);
  EXPECT_EQ(detail::NumberToInt32(-2147483648.9), -2147483647 - 1);
  EXPECT_EQ(detail::NumberToInteger<int64_t>(1e300), INT64_MAX);
  EXPECT_EQ(detail::NumberToInteger<int64_t>(inf), INT64_MIN);
  // Small types clamp to their own range and don't wrap: 300.5 becomes 255, not 44, and -3 becomes
  // 0, not 253.
  EXPECT_EQ(detail::NumberToInteger<uint8_t>(300.5), 255);
  EXPECT_EQ(detail::NumberToInteger<uint8_t>(-3), 0);
  EXPECT_EQ(detail::NumberToInteger<uint32_t>(4294967295.5), 4294967295u);
}

TEST_F(ValuesTest, AnIntegerParameterReadsTheNumberRule) {
  // The script text is pasted in as the argument. The last case is empty and so makes a call with
  // no argument at all. Values that aren't numbers first convert as JavaScript does: '7' is 7,
  // while 'x' and undefined are NaN and end up as 0.
  struct Case {
    const char* script;
    int expected;
  } cases[] = {
      {"20.9", 20},
      {"-1.5", -1},
      {"NaN", 0},
      {"Infinity", -2147483647 - 1},
      {"-Infinity", -2147483647 - 1},
      {"1e10", 2147483647},
      {"2.9", 2},
      {"-2.9", -2},
      {"-0", 0},
      {"undefined", 0},
      {"null", 0},
      {"true", 1},
      {"'7'", 7},
      {"'x'", 0},
      {"({})", 0},
      {"", 0},
  };
  std::string calls;
  // The calls all go to one component in one script, so events[i] belongs to cases[i]. The size is
  // asserted before the loop, since a call that failed to record would shift or shorten the list.
  for (const Case& c : cases) calls += std::string("c.OnCustomEvent(") + c.script + ");";
  auto c = ComponentOf("const c = new Vesko.FakeComponent();" + calls + "c");
  ASSERT_TRUE(c);
  ASSERT_EQ(c->events.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(c->events[i], cases[i].expected) << cases[i].script;
  EXPECT_EQ(Js("Vesko.Numbers.TakeInt64(-1e300); return 0"), "0");
  EXPECT_EQ(Numbers::lastInt64, INT64_MIN);
  EXPECT_EQ(Js("Vesko.Numbers.TakeByte(256); return 0"), "0");
  EXPECT_EQ(Numbers::lastByte, 255);
  // 1.7 is cut to 1, which is Mode::On, so an enum parameter follows the same rule as its
  // underlying integer. In the other direction the enum arrives as a plain number.
  EXPECT_EQ(Js("Vesko.Numbers.TakeMode(1.7); return Vesko.Numbers.GiveMode()"), "7");
  EXPECT_EQ(Numbers::lastMode, Mode::On);
}

TEST_F(ValuesTest, AFloatParameterRoundsToTheNearestFloat) {
  const float inf = std::numeric_limits<float>::infinity();
  // Floats just above 1 are 2^-23 apart, so 1 + 2^-24 lies exactly between two of them and goes to
  // the even one, 1. Adding 2^-40 breaks the tie upward. At the small end, 1e-46 is under half of
  // the smallest float, 2^-149, and becomes 0, while 1.5e-45 rounds to 2^-149.
  struct Case {
    const char* script;
    float expected;
  } cases[] = {
      {"0.1", 0.1f},
      {"1 + Math.pow(2, -24)", 1.0f},                 // tie: to even
      {"1 + 3 * Math.pow(2, -24)", 1.0f + 0x1p-22f},  // tie: to even
      {"1 + Math.pow(2, -24) + Math.pow(2, -40)", 1.0f + 0x1p-23f},
      {"3.4028234663852886e38", FLT_MAX},
      {"3.4028235677973362e38", FLT_MAX},  // just below halfway to 2^128
      {"3.4028235677973366e38", inf},      // halfway to 2^128: infinity
      {"1e39", inf},
      {"-1e39", -inf},
      {"1e-46", 0.0f},
      {"1.5e-45", 0x1p-149f},
      {"-0", -0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Js(std::string("Vesko.Numbers.TakeFloat(") + c.script + "); return 1"), "1");
    EXPECT_EQ(Numbers::lastFloat, c.expected) << c.script;
    // 0.0f and -0.0f compare equal, so the comparison above can't see a lost sign.
    EXPECT_EQ(std::signbit(Numbers::lastFloat), std::signbit(c.expected)) << c.script;
  }
  // NaN is unequal to itself and can't go through the table's EXPECT_EQ, so it is checked on its
  // own.
  Js("Vesko.Numbers.TakeFloat(NaN)");
  EXPECT_TRUE(std::isnan(Numbers::lastFloat));
  // A float result widens exactly.
  EXPECT_EQ(Js("return Vesko.Numbers.GiveTenth() === Math.fround(0.1)"), "true");
  // An empty optional arrives as null and not as undefined.
  EXPECT_EQ(Js("return Vesko.Numbers.GiveNone()"), "null");
}

TEST_F(ValuesTest, TextNumberAndTruthReadings) {
  // Stays open for the whole test, because the lambda below returns Local handles that are used
  // after it returns.
  ScriptEnvironment::Scope scope(*env);
  v8::Isolate* iso = env->isolate();
  // Object literals are written in parentheses because the source is run as a script, where a
  // leading brace would open a block.
  auto value = [&](const char* src) { return env->Evaluate(src, "test.js"); };
  EXPECT_EQ(ScriptValueApi::TextOf(iso, value("'abc'")), "abc");
  EXPECT_EQ(ScriptValueApi::TextOf(iso, value("'ünï 字'")), "ünï 字");
  EXPECT_EQ(ScriptValueApi::TextOf(iso, value("''")), "");
  EXPECT_EQ(ScriptValueApi::TextOf(iso, value("12.5")), "12.5");
  EXPECT_EQ(ScriptValueApi::TextOf(iso, value("true")), "true");
  // null and undefined have no text, so they differ from the empty string and never read as "null"
  // or "undefined".
  EXPECT_EQ(ScriptValueApi::TextOf(iso, value("null")), std::nullopt);
  EXPECT_EQ(ScriptValueApi::TextOf(iso, value("undefined")), std::nullopt);
  EXPECT_EQ(ScriptValueApi::TextOf(iso, value("({ toString() { throw 1; } })")), std::nullopt);
  EXPECT_EQ(ScriptValueApi::NumberOf(iso, value("-2.5")), -2.5);
  EXPECT_EQ(ScriptValueApi::NumberOf(iso, value("' 5 '")), 5);
  EXPECT_EQ(ScriptValueApi::NumberOf(iso, value("false")), 0);
  // A conversion that throws reads as 0, but one that works and finds no number, as with 'five',
  // keeps its NaN. The integer rule turns NaN into 0 later.
  EXPECT_EQ(ScriptValueApi::NumberOf(iso, value("({ valueOf() { throw 1; } })")), 0);
  EXPECT_TRUE(std::isnan(ScriptValueApi::NumberOf(iso, value("'five'"))));
  EXPECT_FALSE(ScriptValueApi::TruthOf(iso, value("''")));
  EXPECT_TRUE(ScriptValueApi::TruthOf(iso, value("'0'")));
  EXPECT_FALSE(ScriptValueApi::TruthOf(iso, value("NaN")));
  EXPECT_TRUE(ScriptValueApi::TruthOf(iso, value("({})")));
}

// The text mask accepts null and undefined besides strings, the number mask just numbers. The
// callback mask takes functions, null, undefined and host objects of the given type or one derived
// from it; a FakeHub is refused although it shares the SceneComponent base.
TEST_F(ValuesTest, KindsMatchMasks) {
  ScriptEnvironment::Scope scope(*env);
  v8::Isolate* iso = env->isolate();
  const TypeInfo* component = TypeOf<FakeComponent>();
  struct Case {
    const char* script;
    bool text, number, callback;
  } cases[] = {
      {"null", true, false, true},
      {"undefined", true, false, true},
      {"3", false, true, false},
      {"'s'", true, false, false},
      {"(() => 1)", false, false, true},
      {"new Vesko.FakeComponent()", false, false, true},
      {"new Vesko.Nested.FakeDerivedComponent()", false, false, true},
      {"new Vesko.FakeHub()", false, false, false},
      {"({})", false, false, false},
      {"true", false, false, false},
  };
  for (const Case& c : cases) {
    v8::Local<v8::Value> v = env->Evaluate(c.script, "test.js");
    EXPECT_EQ(ScriptValueApi::KindsMatch(iso, v, kMaskText), c.text) << c.script;
    EXPECT_EQ(ScriptValueApi::KindsMatch(iso, v, kMaskNumber), c.number) << c.script;
    // Starts as null for each case, so a record left from the previous case can't pass for this
    // one.
    detail::HostRecord* kept = nullptr;
    EXPECT_EQ(ScriptValueApi::KindsMatch(iso, v, kMaskCallback, component, &kept), c.callback) << c.script;
    // A record is handed back just when the value was accepted and is a host object. null and
    // functions are accepted without one, and the refused FakeHub must not leave its record
    // behind.
    EXPECT_EQ(kept != nullptr, c.callback && detail::RecordOf(v) != nullptr) << c.script;
  }
}

TEST_F(ValuesTest, OptionalArgumentsPickTheirFormByCountAndKinds) {
  const std::string invalid = "try { %s; return 'ran'; } catch (e) { return e.message; }";
  auto attempt = [&](const std::string& call) {
    // Works on a fresh copy of the template, since replacing %s uses it up.
    std::string src = invalid;
    src.replace(src.find("%s"), 2, call);
    return Js(src);
  };
  EXPECT_EQ(attempt("Vesko.Numbers.Send('a')"), "ran");
  // An explicit null counts as an argument, so this picks Send2 with an empty callback where the
  // call above picked Send1.
  EXPECT_EQ(attempt("Vesko.Numbers.Send('b', null)"), "ran");
  // undefined is allowed as text and arrives as an empty string, which gives the entry "2::cb".
  // Send2 then calls the function with true, and global.got keeps the answer for the next check.
  EXPECT_EQ(attempt("Vesko.Numbers.Send(undefined, (ok) => { global.got = ok; })"), "ran");
  EXPECT_EQ(Js("return global.got"), "true");
  EXPECT_EQ(attempt("Vesko.Numbers.Send('a', 'b', 'c')"), "invalid arguments to Send");
  EXPECT_EQ(attempt("Vesko.Numbers.Send()"), "invalid arguments to Send");
  EXPECT_EQ(attempt("Vesko.Numbers.Send(5)"), "invalid arguments to Send");
  EXPECT_EQ(attempt("Vesko.Numbers.Send('a', 5)"), "invalid arguments to Send");
  // KindsMatch can accept a component in a callback position when it is given that type, but Send2
  // takes a plain BoolCallback, so here the object is refused.
  EXPECT_EQ(attempt("Vesko.Numbers.Send('a', new Vesko.FakeComponent())"), "invalid arguments to Send");
  EXPECT_EQ(attempt("Vesko.Numbers.Connect('ws://x', 2.5)"), "ran");
  EXPECT_EQ(attempt("Vesko.Numbers.Connect('ws://x', '2')"), "invalid arguments to Connect");
  EXPECT_EQ(attempt("Vesko.Numbers.Disconnect(5)"), "invalid arguments to Disconnect");
  EXPECT_EQ(attempt("Vesko.Numbers.Disconnect(null)"), "ran");
  EXPECT_EQ(attempt("Vesko.Numbers.Disconnect()"), "ran");
  // Holds just the calls that ran, in order. A refused call that had reached its function would
  // show up as an extra entry.
  EXPECT_EQ(Numbers::sent, (std::vector<std::string>{"1:a", "2:b:none", "2::cb", "c:ws://x:2", "d1:none", "d0"}));
}

TEST_F(ValuesTest, AHostFailureBecomesAScriptExceptionWithPrefixAndHostStack) {
  std::string message = Js("try { Vesko.FakeHub.LoadModule('missing'); } catch (e) { return e.message; }");
  // The message is built as prefix, exception text, ",stack:" and then numbered frames on lines of
  // their own. Other tests cut it at ",stack:" because the frames vary.
  const std::string head = "[host] no module named missing,stack:";
  ASSERT_EQ(message.substr(0, head.size()), head) << message;
  EXPECT_NE(message.find("\n  0# "), std::string::npos) << message;
  // Looks for a symbol name within the trace, so the test binary has to keep names that the stack
  // walk can resolve.
  EXPECT_NE(message.find("engine::script::"), std::string::npos) << message;
  EXPECT_EQ(Js("try { Vesko.Numbers.Fail('bad input'); } catch (e) { return e instanceof Error && "
               "e.message.split(',stack:')[0]; }"),
            "[host] bad input");
  // A good call after the two failures shows that the environment is still usable.
  EXPECT_EQ(Js("Vesko.FakeHub.LoadModule('fine'); return 'ok'"), "ok");
  EXPECT_EQ(FakeHub::lastModule, "fine");
}

TEST_F(ValuesTest, AFailingConstructorRaisesThroughTheCatchAllAndMakesNothing) {
  // Taken before the failing calls, so the later comparison catches a host object that stayed
  // registered after its factory threw.
  const std::size_t before = LiveHostObjects(*env);
  EXPECT_EQ(Js("try { new Vesko.Refuser(-3); return 'made'; } catch (e) { return e.message.split(',stack:')[0]; }"),
            "[host] refused -3");
  EXPECT_NE(Js("try { new Vesko.Refuser(-3); } catch (e) { return e.message; }").find(",stack:"), std::string::npos);
  EXPECT_EQ(LiveHostObjects(*env), before);
  EXPECT_EQ(Js("const r = new Vesko.Refuser(4); return (r instanceof Vesko.Refuser) + ' ' + r.code"), "true 4");
}

TEST_F(ValuesTest, AReceiverOfAnotherClassIsANullReferenceBeforeTheMemberRuns) {
  // The callback leaves a mark in global.ran. If TriggerCustomMessage ran in spite of a wrong
  // receiver, the mark would be there at the check after the loop.
  Js("Vesko.FakeHub.RegisterCustomMessage(() => { global.ran = true; })");
  ASSERT_TRUE(FakeHub::customMessage);
  // The list covers a host object of another class, a plain object, no object, and the class
  // function itself, which isn't an instance. The braces need no parentheses here, since they
  // stand in an argument list.
  for (const char* receiver : {"new Vesko.FakeComponent()", "{}", "null", "undefined", "Vesko.FakeHub"}) {
    std::string message = Js(std::string("try { Vesko.FakeHub.prototype.TriggerCustomMessage.call(") + receiver +
                             ", 'x'); return 'ran'; } catch (e) { return e.message.split(',stack:')[0]; }");
    EXPECT_EQ(message, "[host] Object reference not set to an instance of Vesko.FakeHub") << receiver;
  }
  EXPECT_EQ(Js("return typeof global.ran"), "undefined");
  // A derived object is a valid receiver of its base's members.
  auto c = ComponentOf("const d = new Vesko.Nested.FakeDerivedComponent(); d.OnCustomEvent(4); d.data = 'q'; d");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->events, std::vector<int>{4});
  EXPECT_EQ(c->data, "q");
}

TEST_F(ValuesTest, ByteBuffersCrossAsArrayBufferCopies) {
  // Prints the input array after the result: it still reads 1,2,3,250, so the reversal didn't
  // touch the script's memory.
  EXPECT_EQ(Js("const a = new Uint8Array([1, 2, 3, 250]); const r = Vesko.Numbers.Reversed(a.buffer);"
               "return (r instanceof ArrayBuffer) + ' ' + Array.from(new Uint8Array(r)).join(',') + ' ' + a.join(',')"),
            "true 250,3,2,1 1,2,3,250");
  // A view passes just its own window: subarray(1, 3) of 9,8,7,6 covers 8,7, which comes back as
  // 7,8. Ignoring the offset would give other bytes.
  EXPECT_EQ(Js("const a = new Uint8Array([9, 8, 7, 6]); return Array.from(new Uint8Array("
               "Vesko.Numbers.Reversed(a.subarray(1, 3)))).join(',')"),
            "7,8");
  // Anything that isn't a buffer is read as an empty one and raises no error.
  EXPECT_EQ(Js("return Vesko.Numbers.Reversed(5).byteLength + ' ' + Vesko.Numbers.Reversed(null).byteLength"), "0 0");
}

TEST_F(ValuesTest, ValueTypesCrossAsCopiesAndAnythingElseIsAllZero) {
  EXPECT_EQ(Js("const v = new Engine.Vec3f(1, 2, 3); const w = Vesko.Numbers.Scaled(v, 2);"
               "return [v.x, v.y, v.z, w.x, w.y, w.z].join(',')"),
            "1,2,3,2,4,6");
  EXPECT_EQ(Js("const w = Vesko.Numbers.Scaled(5, 2); return [w.x, w.y, w.z].join(',')"), "0,0,0");
  // The fallback is all zero, so w is 0 here and not the 1 of an identity rotation.
  EXPECT_EQ(Js("return Vesko.Numbers.QuatW(null)"), "0");
  // Reading the property makes a new object each time. Setting a.x changes that copy alone, so a
  // script has to assign the whole vector back to change the C++ value.
  EXPECT_EQ(Js("const a = Vesko.Numbers.stored; a.x = 9; const b = Vesko.Numbers.stored;"
               "return (a !== b) + ' ' + a.x + ' ' + b.x"),
            "true 9 1");
  EXPECT_EQ(Numbers::stored.x, 1.0f);
  // The assignment copies too: z is stored as 30, and the later change to 31 stays in the script.
  EXPECT_EQ(Js("const v = Vesko.Numbers.stored; v.z = 30; Vesko.Numbers.stored = v; v.z = 31; return 1"), "1");
  EXPECT_EQ(Numbers::stored.z, 30.0f);
  EXPECT_EQ(Js("const v = new Engine.Vec3f(); return [v.x, v.y, v.z].join(',')"), "0,0,0");
  // Restores the shared value for later tests. The checks above are EXPECTs, which carry on after
  // a failure, so this line is still reached.
  Numbers::stored = {1, 2, 3};
}

}  // namespace
}  // namespace vesko::test
