// Member tables, registration and how classes reach scripts.
#include "binding_test_support.h"

namespace vesko::test {
namespace {

using vesko::test::ExpectMemberTable;

// The key of a static member ends in "_static" while its visible name does not. The last three
// columns are the method, getter and setter callbacks; a property with a null setter is read-only
// to scripts.
TEST(MemberTable, HubShapedTableHasTheWorkedKeysNamesKindsAndCallbacks) {
  using W = Vesko_FakeHub_Wrap;
  constexpr auto M = MemberKind::Method;
  constexpr auto P = MemberKind::Property;
  ExpectMemberTable(
      GetMemberTable_Vesko_FakeHub_Wrap(), W::Constructor,
      {
          {"TriggerCustomMessage", "TriggerCustomMessage", false, M, W::M_TriggerCustomMessage, nullptr, nullptr},
          {"Quit_static", "Quit", true, M, W::F_Quit, nullptr, nullptr},
          {"Reboot_static", "Reboot", true, M, W::F_Reboot, nullptr, nullptr},
          {"LoadModule_static", "LoadModule", true, M, W::F_LoadModule, nullptr, nullptr},
          {"RegisterUpdateEvent_static", "RegisterUpdateEvent", true, M, W::F_RegisterUpdateEvent, nullptr, nullptr},
          {"RegisterLateUpdateEvent_static", "RegisterLateUpdateEvent", true, M, W::F_RegisterLateUpdateEvent, nullptr,
           nullptr},
          {"RegisterGlobalEvent_static", "RegisterGlobalEvent", true, M, W::F_RegisterGlobalEvent, nullptr, nullptr},
          {"RegisterComponentEvent_static", "RegisterComponentEvent", true, M, W::F_RegisterComponentEvent, nullptr,
           nullptr},
          {"RegisterCustomMessage_static", "RegisterCustomMessage", true, M, W::F_RegisterCustomMessage, nullptr,
           nullptr},
          {"Instance_static", "Instance", true, P, nullptr, W::G_Instance, nullptr},
          {"ClientVersion_static", "ClientVersion", true, P, nullptr, W::G_ClientVersion, nullptr},
          {"ScriptStorageKey_static", "ScriptStorageKey", true, P, nullptr, W::G_ScriptStorageKey, nullptr},
          {"scriptUrl_static", "scriptUrl", true, P, nullptr, W::G_scriptUrl, W::S_scriptUrl},
          {"appState_static", "appState", true, P, nullptr, W::G_appState, W::S_appState},
          {"tempState_static", "tempState", true, P, nullptr, W::G_tempState, W::S_tempState},
          {"isAutoRefresh_static", "isAutoRefresh", true, P, nullptr, W::G_isAutoRefresh, W::S_isAutoRefresh},
          {"isDebugMode_static", "isDebugMode", true, P, nullptr, W::G_isDebugMode, W::S_isDebugMode},
          {"enableSteam_static", "enableSteam", true, P, nullptr, W::G_enableSteam, W::S_enableSteam},
      });
}

// The instance-side counterpart of the test above: no member here is static, so key and visible
// name are the same.
TEST(MemberTable, ComponentShapedTableHasTheWorkedKeysNamesKindsAndCallbacks) {
  using W = Vesko_FakeComponent_Wrap;
  ExpectMemberTable(
      GetMemberTable_Vesko_FakeComponent_Wrap(), W::Constructor,
      {
          {"OnCustomEvent", "OnCustomEvent", false, MemberKind::Method, W::M_OnCustomEvent, nullptr, nullptr},
          {"moduleName", "moduleName", false, MemberKind::Property, nullptr, W::G_moduleName, nullptr},
          {"data", "data", false, MemberKind::Property, nullptr, W::G_data, W::S_data},
      });
}

TEST(MemberTable, KeysAreExactAndAddedOnce) {
  MemberTable t;
  // One name may serve both an instance and a static member, because the suffix gives them
  // different keys.
  t.AddMethod("Send", Static<&FakeHelper::Twice>).AddStaticMethod("Send", Static<&FakeHelper::Twice>);
  EXPECT_NE(t.entries.Find("Send"), nullptr);
  EXPECT_NE(t.entries.Find("Send_static"), nullptr);
  EXPECT_EQ(t.entries.Find("send"), nullptr);
  EXPECT_EQ(t.entries.Find("Send "), nullptr);
  EXPECT_EQ(t.entries.Find("Send_static")->entryName, "Send");
  // Adding the same key again throws instead of replacing the entry, and a property must have a
  // getter. The size checked at the end proves that neither failed call left an entry behind.
  EXPECT_THROW(t.AddMethod("Send", Static<&FakeHelper::Twice>), std::logic_error);
  EXPECT_THROW(t.AddProperty("x", nullptr), std::invalid_argument);
  EXPECT_EQ(t.entries.size(), 2u);
}

TEST_F(BindingTest, StaticMembersLiveOnTheClassAndInstanceMembersOnItsPrototype) {
  EXPECT_EQ(Js("return typeof Vesko.FakeHub.Quit"), "function");
  EXPECT_EQ(Js("return typeof Vesko.FakeHub.TriggerCustomMessage"), "undefined");
  EXPECT_EQ(Js("return typeof Vesko.FakeHub.prototype.TriggerCustomMessage"), "function");
  EXPECT_EQ(Js("return 'Quit' in Vesko.FakeHub.prototype"), "false");
  EXPECT_EQ(Js("return Vesko.FakeHub.ClientVersion + ' ' + Vesko.FakeHub.ScriptStorageKey"), "1 $SCRIPT_URL");
  // 0 is converted to false on its way into the bool, so the script reads back false and not the
  // number it assigned.
  EXPECT_EQ(Js("Vesko.FakeHub.scriptUrl = 'https://x/b.js'; Vesko.FakeHub.isDebugMode = 0;"
               "return Vesko.FakeHub.scriptUrl + ' ' + Vesko.FakeHub.isDebugMode"),
            "https://x/b.js false");
  EXPECT_EQ(FakeHub::scriptUrl, "https://x/b.js");
  EXPECT_FALSE(FakeHub::isDebugMode);
  // Surplus arguments are ignored, and the function reports a length of 0.
  EXPECT_EQ(Js("Vesko.FakeHub.Quit(1, 2, 3); Vesko.FakeHub.Reboot(); return Vesko.FakeHub.Quit.length"), "0");
  EXPECT_EQ(FakeHub::quits, 1);
  EXPECT_EQ(FakeHub::reboots, 1);
  // An instance has no own keys, even after `data` was assigned, because members are accessors on
  // the prototype and the value lives in the host object.
  EXPECT_EQ(Js("const c = new Vesko.FakeComponent(); c.data = 'd1';"
               "return c.data + ' ' + c.moduleName + ' ' + Object.keys(c).length"),
            "d1 fake/module 0");
}

TEST_F(BindingTest, AGetterRunsOnlyAtFirstUseAndOncePerEnvironment) {
  EXPECT_EQ(Js("return 1 + 1"), "2");
  EXPECT_EQ(Counters::hubGetterCalls, 0);
  EXPECT_FALSE(IsClassBuilt(*env, TypeOf<FakeHub>()));
  // Touching the namespace alone must not run any table getter; only naming the class does.
  EXPECT_EQ(Js("return typeof Vesko"), "object");
  EXPECT_EQ(Counters::hubGetterCalls, 0);
  EXPECT_EQ(Js("return typeof Vesko.FakeHub"), "function");
  EXPECT_EQ(Js("return Vesko.FakeHub === Vesko.FakeHub && typeof new Vesko.FakeHub()"), "object");
  // Reading the class three times and constructing it still ran the getter only once.
  EXPECT_EQ(Counters::hubGetterCalls, 1);
  EXPECT_TRUE(IsClassBuilt(*env, TypeOf<FakeHub>()));
  EXPECT_EQ(Counters::componentGetterCalls, 0);

  // A second environment starts from its own registrations.
  auto second = MakeEnv();
  RegisterFakes(*second);
  EXPECT_EQ(RunJs(*second, "return typeof Vesko.FakeHub.Quit"), "function");
  EXPECT_EQ(Counters::hubGetterCalls, 2);
  second->Dispose();
}

TEST_F(BindingTest, AnObjectHandedToTheScriptBuildsItsClassOnce) {
  auto component = std::make_shared<FakeComponent>();
  {
    ScriptEnvironment::Scope scope(*env);
    v8::Local<v8::Context> ctx = env->context();
    v8::Local<v8::Value> v = detail::ToScript(env->isolate(), component, env->index());
    ASSERT_TRUE(ctx->Global()->Set(ctx, detail::MakeString(env->isolate(), "handed"), v).FromJust());
  }
  // Handing over an object builds its class before any script has named it, since the object needs
  // the prototype. The later use by name finds that class and does not build it again.
  EXPECT_EQ(Counters::componentGetterCalls, 1);
  EXPECT_EQ(Js("return handed instanceof Vesko.FakeComponent && handed.moduleName"), "fake/module");
  EXPECT_EQ(Counters::componentGetterCalls, 1);
}

TEST_F(BindingTest, TheFirstRegistrationOfATypeStands) {
  // Fails the test if it is ever run, so a replaced registration could not go unnoticed.
  auto other = []() -> MemberTable {
    ADD_FAILURE() << "a second registration must not be used";
    return {};
  };
  // The unary plus turns the captureless lambda into the plain function pointer that a table
  // getter is. The false result reports that the earlier registration was kept.
  EXPECT_FALSE(RegisterTableGetter<FakeHub>(*env, +other));
  EXPECT_TRUE(HasTableGetter(*env, TypeOf<FakeHub>()));
  EXPECT_EQ(Js("return typeof Vesko.FakeHub.Quit"), "function");
  // The refused attempt adds no fifth entry, and the types keep the order in which they were
  // registered.
  std::vector<const TypeInfo*> order = RegisteredTypes(*env);
  ASSERT_EQ(order.size(), 4u);
  EXPECT_EQ(order[0], TypeOf<FakeHub>());
  EXPECT_EQ(order[3], TypeOf<FakeHelper>());
}

TEST_F(BindingTest, NewOnAClassWithoutConstructorIsRefusedByTheBindingLayer) {
  EXPECT_EQ(Js("return Vesko.FakeHelper.Twice(21)"), "42");
  std::string refused = Js("try { new Vesko.FakeHelper(); return 'made'; } catch (e) { return e.message; }");
  // The prefix tells who refused: "[binding]" means the class has no constructor to call, while
  // "[host]" would mean that host code ran and failed.
  EXPECT_NE(refused.find("[binding]"), std::string::npos) << refused;
  EXPECT_NE(refused.find("Vesko.FakeHelper"), std::string::npos) << refused;
  EXPECT_EQ(refused.find("[host]"), std::string::npos) << refused;
  // Classes cannot be called without new, and bound methods cannot be used with it; both are plain
  // TypeErrors.
  EXPECT_EQ(Js("try { Vesko.FakeHub(); return 'called'; } catch (e) { return e.name; }"), "TypeError");
  EXPECT_EQ(Js("try { new Vesko.FakeHub.Quit(); return 'made'; } catch (e) { return e.name; }"), "TypeError");
}

TEST_F(BindingTest, AssigningAMemberWithoutSetterRaisesAndChangesNothing) {
  // Plain JavaScript ignores an assignment to an accessor without a setter in sloppy mode and
  // throws only in strict mode. The binding raises in both, so both are run.
  for (const char* mode : {"", "'use strict';"}) {
    SCOPED_TRACE(mode[0] ? "strict" : "sloppy");
    EXPECT_EQ(Js(std::string(mode) + "try { Vesko.FakeHub.ClientVersion = 5; return 'assigned'; } catch (e) { return "
                                     "e.name + ': ' + e.message; }"),
              "TypeError: [binding] Vesko.FakeHub.ClientVersion is read-only: it has no setter");
    // No hub instance is set in this test, so null is the unchanged value.
    EXPECT_EQ(Js(std::string(mode) + "try { Vesko.FakeHub.Instance = {}; } catch (e) {} return Vesko.FakeHub.Instance"),
              "null");
    EXPECT_EQ(Js(std::string(mode) + "const c = new Vesko.FakeComponent(); try { c.moduleName = 'x'; } catch (e) { "
                                     "return e.name + ' ' + c.moduleName; }"),
              "TypeError fake/module");
  }
  EXPECT_EQ(Js("return Vesko.FakeHub.ClientVersion"), "1");
}

TEST_F(BindingTest, NewGivesAHostObjectThatIsNotTheInstance) {
  FakeHub::instance = std::make_shared<FakeHub>();
  EXPECT_EQ(Js("global.made = new Vesko.FakeHub(); return (made instanceof Vesko.FakeHub) + ' ' +"
               "(made !== Vesko.FakeHub.Instance) + ' ' + (made.sceneObject === undefined)"),
            "true true true");
  // The two living objects are the hub set as `instance` and the one the script made, so `new`
  // really created a host object of its own.
  EXPECT_EQ(Counters::alive, 2);
  // A script class may extend a bound one. `this` then carries the host object, so the inherited
  // `moduleName` works from the subclass's own method.
  EXPECT_EQ(Js("class Mine extends Vesko.FakeComponent { hello() { return 'hi ' + this.moduleName; } }"
               "return new Mine().hello()"),
            "hi fake/module");
}

// Has no members of its own; it only gives the hand-built table below a type to be registered
// under.
struct Kinds {};

// Has the full callback signature so that it can be put directly into a member entry, and hands
// its result back through the call info instead of returning it.
void SlowPing(v8::Isolate*, const CallInfo& info, ObjectHandle, int, int) {
  ScriptValueApi::SetTextResult(info, "pong");
}

// Fills the entries by hand because the binding kind has to be chosen for each one. That also
// means the "_static" suffix has to be written out here.
MemberTable KindsTable() {
  MemberTable t;
  MemberEntry slow;
  slow.entryName = "Ping";
  slow.isStatic = true;
  slow.bindingKind = BindingKind::Slow;
  slow.methodCallback = &SlowPing;
  t.entries.Add("Ping_static", slow);
  // A copy of the working entry with only the name and kind changed, so if it is missing from the
  // script, the kind None is the reason and not an absent callback.
  MemberEntry hidden = slow;
  hidden.entryName = "Hidden";
  hidden.bindingKind = BindingKind::None;
  t.entries.Add("Hidden_static", hidden);
  return t;
}

}  // namespace
}  // namespace vesko::test

ENGINE_SCRIPT_STATIC(vesko::test::Kinds, "Vesko.Late.Kinds")

namespace vesko::test {
namespace {

TEST_F(BindingTest, SlowMembersWorkHiddenOnesAreAbsentAndLateNamesAppear) {
  EXPECT_EQ(Js("return Object.keys(Vesko).sort().join(',')"), "FakeComponent,FakeHelper,FakeHub,Nested");
  EXPECT_EQ(Js("return typeof Vesko.Nested.FakeDerivedComponent"), "function");
  // Registers after scripts have already run and the namespace has been listed, so the new nested
  // name must appear in a namespace object that exists already.
  EXPECT_TRUE(RegisterTableGetter<Kinds>(*env, &KindsTable));
  EXPECT_EQ(Js("return Vesko.Late.Kinds.Ping() + ' ' + typeof Vesko.Late.Kinds.Hidden"), "pong undefined");
}

// The registry is found by its full name; tests switch the one they register.
bool g_registryOn = false;
int g_registryCalls = 0;
// A registry stays registered once added, so it does nothing while the switch is off. Environments
// made by other tests then do not get the fakes from it, and only switched-on calls are counted.
void TestRegistry(ScriptEnvironment& env) {
  if (!g_registryOn) return;
  ++g_registryCalls;
  RegisterFakes(env);
}

TEST(BindingRegistry, EveryEnvironmentGetsTheRegistryFoundByName) {
  EXPECT_EQ(FindBindingRegistry("StaticWrappers.NoSuchRegistry"), nullptr);
  RegisterBindingRegistry(std::string(kBindingRegistryName), &TestRegistry);
  EXPECT_EQ(FindBindingRegistry(kBindingRegistryName), &TestRegistry);
  // The name is already taken, so the second registration is refused and the first function stays
  // in place.
  EXPECT_FALSE(RegisterBindingRegistry(
      std::string(kBindingRegistryName), +[](ScriptEnvironment&) {}));

  g_registryOn = false;
  {
    // The registry is in place but switched off, so this environment starts without any classes
    // and does not even have the namespace.
    auto bare = MakeEnv();
    EXPECT_FALSE(HasTableGetter(*bare, TypeOf<FakeHub>()));
    EXPECT_EQ(RunJs(*bare, "return typeof Vesko"), "undefined");
  }
  g_registryOn = true;
  // The getter counts checked in the loop start from zero, whatever earlier tests left in them.
  Counters::Reset();
  for (int round = 1; round <= 3; ++round) {
    auto env = MakeEnv();
    EXPECT_EQ(g_registryCalls, round);
    EXPECT_EQ(RegisteredTypes(*env).size(), 4u);
    // Making an environment registers the classes but builds none. The count stays at round - 1
    // until the script below names FakeHub, which brings it to round.
    EXPECT_EQ(Counters::hubGetterCalls, round - 1);
    // Twice(2) is the number 4, and adding the string from typeof joins the two into "4function".
    EXPECT_EQ(RunJs(*env, "return Vesko.FakeHelper.Twice(2) + typeof Vesko.FakeHub.Quit"), "4function");
    EXPECT_EQ(Counters::hubGetterCalls, round);
    env->Dispose();
  }
  // Switches the registry off again, since it remains registered for every environment made later
  // in this process.
  g_registryOn = false;
}

}  // namespace
}  // namespace vesko::test
