// Host objects: identity, liveness, class hierarchy, lifetime, containers.
#include "binding_test_support.h"

namespace vesko::test {
namespace {

// A component deriving from a bound class without being bound itself.
class UnboundComponent : public FakeComponent {};

// One field for each container shape, and methods that take or return them by value, const
// reference and mutable reference, because each of these crosses to scripts differently.
struct Bag {
  std::vector<uint8_t> bytes{1, 2, 3};
  std::vector<int32_t> numbers{10, 20};
  std::vector<std::shared_ptr<FakeComponent>> components;
  std::map<std::string, std::shared_ptr<FakeComponent>> refs;
  // Returns by value, so the script gets an array detached from `bytes`, unlike the one the
  // `bytes` property gives.
  std::vector<uint8_t> Copy() const { return bytes; }
  int Sum(const std::vector<int32_t>& values) const {
    int s = 0;
    for (int v : values) s += v;
    return s;
  }
  void Append(std::vector<int32_t>& values, int v) { values.push_back(v); }
  static inline std::shared_ptr<Bag> shared = std::make_shared<Bag>();
  static std::shared_ptr<Bag> Get() { return shared; }
};

}  // namespace
}  // namespace vesko::test

ENGINE_SCRIPT_CLASS(vesko::test::Bag, "Vesko.Bag", void)

namespace vesko::test {
namespace {

// `bytes`, `components` and `refs` have no setter, which only stops a script from replacing the
// container; it can still change the contents. `shared` is read through the function `Get`, not
// straight from the static.
MemberTable BagTable() {
  MemberTable t;
  t.AddMethod("Copy", Method<&Bag::Copy>)
      .AddMethod("Sum", Method<&Bag::Sum>)
      .AddMethod("Append", Method<&Bag::Append>)
      .AddProperty("bytes", Getter<&Bag::bytes>)
      .AddProperty("numbers", Getter<&Bag::numbers>, Setter<&Bag::numbers>)
      .AddProperty("components", Getter<&Bag::components>)
      .AddProperty("refs", Getter<&Bag::refs>)
      .AddStaticProperty("shared", Getter<&Bag::Get>);
  return t;
}

class ObjectsTest : public BindingTest {
 protected:
  // Starts each test with a fresh bag, so its bytes are 1, 2, 3 and its numbers 10, 20 whatever an
  // earlier test did to them.
  void SetUp() override {
    BindingTest::SetUp();
    Bag::shared = std::make_shared<Bag>();
    RegisterTableGetter<Bag>(*env, &BagTable);
  }
  // Replaces the bag once more after the base teardown, so the components a test stored in it are
  // not kept alive into other tests.
  void TearDown() override {
    BindingTest::TearDown();
    Bag::shared = std::make_shared<Bag>();
  }
  // Makes `value` the script's global `name`.
  template <class T>
  void Hand(const char* name, const T& value) {
    // The static type `T` is the declared type the value crosses with, which the identity tests
    // vary on purpose. A failed ASSERT leaves only this helper, not the calling test.
    ScriptEnvironment::Scope scope(*env);
    v8::Local<v8::Context> ctx = env->context();
    v8::Local<v8::Value> v = detail::ToScript(env->isolate(), value, env->index());
    ASSERT_TRUE(ctx->Global()->Set(ctx, detail::MakeString(env->isolate(), name), v).FromJust());
  }
  // The inner block closes the scope before the environment ticks. LowMemoryNotification makes V8
  // collect unreachable objects; tests that expect a host object to be gone check only after both
  // steps.
  void CollectGarbage() {
    {
      ScriptEnvironment::Scope scope(*env);
      env->isolate()->LowMemoryNotification();
    }
    env->Tick();
  }
};

TEST_F(ObjectsTest, OneScriptObjectPerHostObjectBothWays) {
  FakeHub::instance = std::make_shared<FakeHub>();
  EXPECT_EQ(Js("return Vesko.FakeHub.Instance === Vesko.FakeHub.Instance"), "true");
  EXPECT_EQ(Js("global.kept = Vesko.FakeHub.Instance; kept.TriggerCustomMessage('a'); return kept === "
               "Vesko.FakeHub.Instance"),
            "true");
  // The call made through the kept script object reached the real instance, and did so once.
  EXPECT_EQ(FakeHub::instance->triggers, 1);

  // The same object under different declared types is still one script object.
  auto component = std::make_shared<FakeComponent>();
  Hand("asComponent", component);
  Hand("asBase", std::shared_ptr<engine::SceneComponent>(component));
  Hand("asRoot", std::shared_ptr<engine::EngineObject>(component));
  EXPECT_EQ(Js("return asComponent === asBase && asBase === asRoot"), "true");
  {
    ScriptEnvironment::Scope scope(*env);
    v8::Local<v8::Value> back = env->Evaluate("asRoot", "test.js");
    // The object was last handed over as an EngineObject, yet it converts back to its actual
    // class. Asking for an unrelated class gives null instead of a wrongly typed pointer.
    EXPECT_EQ(ScriptValueApi::ConvertArgument<std::shared_ptr<FakeComponent>>(env->isolate(), back, env->index()),
              component);
    EXPECT_EQ(ScriptValueApi::ConvertArgument<std::shared_ptr<FakeHub>>(env->isolate(), back, env->index()), nullptr);
    EXPECT_EQ(ScriptValueApi::ConvertArgument<FakeComponent*>(env->isolate(), back, env->index()), component);
  }
}

TEST_F(ObjectsTest, AnObjectGetsItsMostDerivedBoundClass) {
  auto derived = std::make_shared<FakeDerivedComponent>();
  // Handed over as the root type, so the class the script sees must come from the object itself
  // and not from the declared type.
  Hand("d", std::shared_ptr<engine::EngineObject>(derived));
  EXPECT_EQ(
      Js("return (d instanceof Vesko.Nested.FakeDerivedComponent) + ' ' + (d instanceof Vesko.FakeComponent) + ' ' +"
         "(Object.getPrototypeOf(d) === Vesko.Nested.FakeDerivedComponent.prototype)"),
      "true true true");
  EXPECT_EQ(Js("d.OnCustomEvent(8); d.data = 'x'; return d.moduleName"), "fake/module");
  EXPECT_EQ(derived->events, std::vector<int>{8});

  // This class has no registration of its own, so its script object takes the prototype of the
  // nearest bound base, FakeComponent.
  auto unbound = std::make_shared<UnboundComponent>();
  Hand("u", std::shared_ptr<engine::SceneComponent>(unbound));
  EXPECT_EQ(Js("return Object.getPrototypeOf(u) === Vesko.FakeComponent.prototype"), "true");
}

TEST_F(ObjectsTest, ADestroyedEngineObjectCrossesAsItselfAndFailsAsDestroyed) {
  auto scene = &engine::SceneManager::CreateScene("objects");
  engine::SceneManager::SetActiveScene(*scene);
  auto holder = engine::SceneObject::Create("hub");
  // The static shared_ptr keeps the component's memory after the engine destroys it, which lets
  // the test tell a destroyed object from a freed one.
  FakeHub::instance = holder->AddComponent<FakeHub>();
  std::weak_ptr<FakeHub> weak = FakeHub::instance;
  EXPECT_EQ(Js("global.hub = Vesko.FakeHub.Instance; return hub === null"), "false");
  // Ends the component's life in the engine along with its holder. `FakeHub::instance` still
  // points at valid memory but reports that it is not alive.
  engine::DestroyImmediate(*holder);
  EXPECT_FALSE(FakeHub::instance->IsAlive());
  // The script's own object where it holds one, a new one of the class
  // otherwise; never null.
  EXPECT_EQ(Js("return Vesko.FakeHub.Instance === hub"), "true");
  const std::string destroyed =
      "[host] The object of type Vesko.FakeHub has been destroyed but you are still trying to access it.";
  // Tries both the reference the script kept and one freshly read from the property, since both
  // must fail with the same text.
  for (const char* call : {"hub.TriggerCustomMessage('x')", "Vesko.FakeHub.Instance.TriggerCustomMessage('x')"}) {
    SCOPED_TRACE(call);
    std::string failure = Js(std::string("try { ") + call + "; return 'ran'; } catch (e) { return e.message; }");
    EXPECT_EQ(failure.substr(0, failure.find(",stack:")), destroyed);
  }
  // Gives up the script object so that the next read of `Instance` has none to reuse and must make
  // a new one for a host object that is already destroyed.
  Js("global.hub = null");
  CollectGarbage();
  EXPECT_EQ(Js("const h = Vesko.FakeHub.Instance; return (h !== null) + ' ' + (h instanceof Vesko.FakeHub)"),
            "true true");
  std::string failure =
      Js("try { Vesko.FakeHub.Instance.TriggerCustomMessage('x'); return 'ran'; } catch (e) { return e.message; }");
  EXPECT_EQ(failure.substr(0, failure.find(",stack:")), destroyed);
  // The failing calls were stopped before the host method ran, so its counter never moved.
  EXPECT_EQ(FakeHub::instance->triggers, 0);
  Js("global.hub = Vesko.FakeHub.Instance");
  // Memory never dangles: the script still holds the object.
  FakeHub::instance.reset();
  holder.reset();
  EXPECT_FALSE(weak.expired());
  Js("global.hub = null");
  CollectGarbage();
  EXPECT_TRUE(weak.expired());
}

TEST_F(ObjectsTest, TheHostsHoldEndsWhenTheScriptObjectIsCollected) {
  auto component = std::make_shared<FakeComponent>();
  std::weak_ptr<FakeComponent> weak = component;
  // Taken as a baseline because only the difference matters: handing over one object adds one
  // record, and collecting it must remove that record again.
  const std::size_t before = LiveHostObjects(*env);
  Hand("c", component);
  EXPECT_EQ(LiveHostObjects(*env), before + 1);
  // From here the script object is the only thing keeping the component alive, so `weak` shows
  // exactly when that hold ends.
  component.reset();
  CollectGarbage();
  EXPECT_FALSE(weak.expired()) << "a referenced script object keeps its host object";
  // Adds a hundred objects that nothing refers to, so the counts below also cover host objects
  // created by the script and not just the one handed over.
  Js("global.c = undefined; for (let i = 0; i < 100; ++i) new Vesko.FakeComponent();");
  CollectGarbage();
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(LiveHostObjects(*env), before);
  EXPECT_EQ(Counters::alive, 0);
  // A new script object stands for a host object handed over again.
  auto again = std::make_shared<FakeComponent>();
  Hand("c", again);
  EXPECT_EQ(Js("return c.moduleName"), "fake/module");
}

TEST_F(ObjectsTest, ByteArraysListsAndMapsCrossLive) {
  auto a = std::make_shared<FakeComponent>();
  auto b = std::make_shared<FakeComponent>();
  Bag::shared->refs["a"] = a;
  Bag::shared->components = {a};
  // Writing 300 to a byte stores 255, the nearest value that fits, and reading past the end gives
  // undefined. Reading the property twice yields the same script object, and the host vector below
  // shows the writes.
  EXPECT_EQ(Js("const bytes = Vesko.Bag.shared.bytes; bytes[1] = 200; bytes[2] = 300;"
               "return bytes.length + ' ' + bytes[0] + ' ' + bytes[1] + ' ' + bytes[2] + ' ' + bytes[3] + ' ' +"
               "(Vesko.Bag.shared.bytes === bytes) + ' ' + Object.keys(bytes).join('')"),
            "3 1 200 255 undefined true 012");
  EXPECT_EQ(Bag::shared->bytes, (std::vector<uint8_t>{1, 200, 255}));
  // Index 3 is one past the last of three bytes. A write there raises instead of growing the
  // vector, although a read at the same index just gives undefined.
  EXPECT_EQ(Js("try { Vesko.Bag.shared.bytes[3] = 1; } catch (e) { return e.message.split(',stack:')[0]; }"),
            "[host] index 3 is out of range (count 3)");
  EXPECT_EQ(Js("const copy = Vesko.Bag.shared.Copy(); copy[0] = 9; return copy[0] + ' ' + Vesko.Bag.shared.bytes[0]"),
            "9 1");

  // From 10, 20: Add gives 10, 20, 30; Insert puts 5 in front; RemoveAt(1) takes out the 10. That
  // leaves 5, 20, 30, whose sum is 55.
  EXPECT_EQ(Js("const n = Vesko.Bag.shared.numbers; n.Add(30); n.Insert(0, 5); n.RemoveAt(1);"
               "return n.Count + ':' + n.ToArray().join(',') + ':' + Vesko.Bag.shared.Sum(n)"),
            "3:5,20,30:55");
  EXPECT_EQ(Bag::shared->numbers, (std::vector<int32_t>{5, 20, 30}));
  EXPECT_EQ(Js("Vesko.Bag.shared.Append(Vesko.Bag.shared.numbers, 1); return Vesko.Bag.shared.numbers.length"), "4");
  // For a const reference, an argument that is not a list counts as an empty one, so both sums are
  // 0. `Append` refuses null because its change would have nowhere to go.
  EXPECT_EQ(Js("return Vesko.Bag.shared.Sum(5) + ' ' + Vesko.Bag.shared.Sum(null)"), "0 0");
  EXPECT_EQ(Js("try { Vesko.Bag.shared.Append(null, 1); } catch (e) { return e.message.split(',stack:')[0]; }"),
            "[host] Object reference not set to an instance of Engine.List<int>");

  EXPECT_EQ(Js("return Vesko.Bag.shared.components.get_Item(0) === Vesko.Bag.shared.refs.Get('a')"), "true");
  const std::string read =
      "const r = Vesko.Bag.shared.refs;"
      "return r.Count + ' ' + r.Keys.join(',') + ' ' + r.ContainsKey('b') + ' ' + (r.Get('zz') === null)";
  // The same script text runs again after the host inserts "b", which shows that the map is read
  // live. The keys come out in order because std::map is sorted.
  EXPECT_EQ(Js(read), "1 a false true");
  Bag::shared->refs["b"] = b;
  EXPECT_EQ(Js(read), "2 a,b true true");
  // After adding "c" and removing "b" the keys are a and c, both holding the same component, so
  // the second value is identical to the one under "a".
  EXPECT_EQ(Js("const r = Vesko.Bag.shared.refs; r.set_Item('c', r.Get('a')); r.Remove('b');"
               "return r.Values.length + ' ' + (r.Values[1] === r.get_Item('a'))"),
            "2 true");
  EXPECT_EQ(Bag::shared->refs.size(), 2u);
  EXPECT_EQ(Bag::shared->refs.at("c"), a);
  // `get_Item` raises for a missing key, whereas `Get` above answers null.
  EXPECT_EQ(Js("try { Vesko.Bag.shared.refs.get_Item('nope'); } catch (e) { return e.message.split(',stack:')[0]; }"),
            "[host] the key \"nope\" is not in the map");
}

TEST(BindingLifetime, RepeatedEnvironmentsLeaveNothingBehind) {
  engine::Engine::Reset();
  // Both baselines are read before `kept` is made, so later counts of living components include it
  // as one.
  const std::size_t recordsBefore = LiveHostObjectsInProcess();
  const int aliveBefore = Counters::alive;
  auto kept = std::make_shared<FakeComponent>();
  for (int round = 0; round < 4; ++round) {
    auto env = MakeEnv();
    RegisterFakes(*env);
    {
      ScriptEnvironment::Scope scope(*env);
      v8::Local<v8::Context> ctx = env->context();
      v8::Local<v8::Value> v = detail::ToScript(env->isolate(), kept, env->index());
      ASSERT_TRUE(ctx->Global()->Set(ctx, detail::MakeString(env->isolate(), "kept"), v).FromJust());
    }
    // The function stored in the static `update` captures `kept`. That gives the environment a
    // callback held from outside, which must not stop Dispose from releasing everything.
    EXPECT_EQ(RunJs(*env,
                    "global.made = []; for (let i = 0; i < 50; ++i) made.push(new Vesko.FakeComponent());"
                    "Vesko.FakeHub.RegisterUpdateEvent((dt) => made.push(kept)); return made.length"),
              "50");
    // 50 made by the script plus `kept` gives 51.
    EXPECT_EQ(Counters::alive, aliveBefore + 51);
    EXPECT_GT(kept.use_count(), 1);
    env->Dispose();
    // The script's 50 must be gone as soon as Dispose returns, without waiting for a collection.
    // `kept` survives because this test owns it, and its use count falls back to 1.
    EXPECT_EQ(Counters::alive, aliveBefore + 1);
    EXPECT_EQ(kept.use_count(), 1);
    EXPECT_EQ(LiveHostObjectsInProcess(), recordsBefore);
    EXPECT_FALSE(static_cast<bool>(FakeHub::update));
    FakeHub::update(0.5f);  // its environment is gone: nothing happens
    // The dead delegate is still stored in the static, so it is cleared before the next round
    // registers its own.
    FakeHub::ResetStatics();
  }
}

}  // namespace
}  // namespace vesko::test
