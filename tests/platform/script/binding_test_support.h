// Fake shell classes shaped like the real ones, and helpers to run scripts
// against them through the real V8.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/script/binding.h"
#include "platform/script/script.h"
#include "tests/support/script_test_support.h"

namespace vesko::test {

using namespace engine::script;

// The loader gets an empty list of paths, so tests built on this environment hand over their
// source text directly and reach C++ through the classes they register.
inline std::unique_ptr<ScriptEnvironment> MakeEnv() {
  return ScriptEnvironment::Create(std::make_shared<DefaultModuleLoader>(std::vector<std::filesystem::path>{}), -1);
}

// String(value of `source`); a throw comes back as "throw:" + message.
inline std::string RunJs(ScriptEnvironment& env, std::string_view source) {
  // Sources given to this helper use a top-level return, so they run as a function body. That
  // differs from env->Evaluate, which the values tests use when they want the completion value of
  // a plain script.
  return vesko::test::RunScript(env, source);
}

// Everything a test class counts, reset per test.
struct Counters {
  // Raised when the FakeHub table getter runs, which lets a test see when and how often that table
  // is built.
  static inline int hubGetterCalls = 0;
  static inline int componentGetterCalls = 0;
  // Follows the constructors and destructors of FakeHub and FakeComponent; a derived component
  // counts once, through its base. Reset leaves this count alone, because an object that outlives
  // a reset to zero would later take it to -1.
  static inline int alive = 0;
  static void Reset() {
    hubGetterCalls = 0;
    componentGetterCalls = 0;
  }
};

// Shaped like the global hub: statics of the process plus one instance method.
class FakeHub : public engine::SceneComponent {
 public:
  FakeHub() { ++Counters::alive; }
  ~FakeHub() override { --Counters::alive; }

  static constexpr int ClientVersion = 1;
  static constexpr const char* ScriptStorageKey = "$SCRIPT_URL";
  // Statics live as long as the process, so a value written by one test would still be there in
  // the next. A new mutable static in this class needs a line in ResetStatics as well.
  static inline std::string scriptUrl;
  static inline std::string appState;
  static inline std::string tempState;
  static inline bool isAutoRefresh = false;
  static inline bool isDebugMode = true;
  static inline bool enableSteam = false;
  // Empty until a test fills it. While set, it owns a share of the hub, so the object stays alive
  // and counted until ResetStatics lets go of it.
  static inline std::shared_ptr<FakeHub> instance;
  static inline int quits = 0;
  static inline int reboots = 0;
  static inline std::string lastModule;
  // Callbacks registered by scripts stay in these statics after the registering call returns, so
  // they have to be dropped before the environment whose functions they call is disposed.
  static inline FloatCallback update;
  static inline VoidCallback lateUpdate;
  static inline IntCallback globalAction;
  static inline Delegate<void(std::shared_ptr<engine::SceneComponent>, int)> componentAction;
  static inline TextCallback customMessage;

  static std::shared_ptr<FakeHub> Instance() { return instance; }
  static void Quit() { ++quits; }
  static void Reboot() { ++reboots; }
  static void LoadModule(std::string name) {
    // The name "missing" is the failure path. It throws before the assignment, so lastModule keeps
    // the name of the last load that succeeded.
    if (name == "missing") throw std::runtime_error("no module named " + name);
    lastModule = std::move(name);
  }
  static void RegisterUpdateEvent(FloatCallback cb) { update = std::move(cb); }
  static void RegisterLateUpdateEvent(VoidCallback cb) { lateUpdate = std::move(cb); }
  static void RegisterGlobalEvent(IntCallback cb) { globalAction = std::move(cb); }
  static void RegisterComponentEvent(Delegate<void(std::shared_ptr<engine::SceneComponent>, int)> cb) {
    componentAction = std::move(cb);
  }
  static void RegisterCustomMessage(TextCallback cb) { customMessage = std::move(cb); }
  void TriggerCustomMessage(std::string data) {
    // Counted before the callback is checked, so a call still shows when no callback is
    // registered.
    ++triggers;
    if (customMessage) customMessage(data);
  }
  // Puts back the initial values, including true for isDebugMode, and empties the callbacks.
  // Dropping instance can destroy the hub and so lower Counters::alive.
  static void ResetStatics() {
    scriptUrl.clear();
    appState.clear();
    tempState.clear();
    isAutoRefresh = false;
    isDebugMode = true;
    enableSteam = false;
    instance.reset();
    quits = reboots = 0;
    lastModule.clear();
    update = {};
    lateUpdate = {};
    globalAction = {};
    componentAction = {};
    customMessage = {};
  }
  int triggers = 0;
};

// Shaped like the script component: a method, a read-only and a read-write property.
class FakeComponent : public engine::SceneComponent {
 public:
  FakeComponent() { ++Counters::alive; }
  ~FakeComponent() override { --Counters::alive; }
  // Records the integer after conversion and in call order, so a test can compare what reached C++
  // with what the script passed.
  void OnCustomEvent(int eventId) { events.push_back(eventId); }
  const std::string& moduleName() const { return moduleName_; }
  std::string data;
  std::vector<int> events;
  std::string moduleName_ = "fake/module";
};

// Adds no members, so whatever a script uses on it beyond construction has to be found through
// FakeComponent.
class FakeDerivedComponent : public FakeComponent {};

// Scripts may not construct it: no ".ctor" entry.
struct FakeHelper {
  static int Twice(int x) { return 2 * x; }
};

}  // namespace vesko::test

// The macros stand at global scope with qualified names, after the types are complete and before
// the wrapper templates below are instantiated for them. The third argument names the base, which
// is how a FakeDerivedComponent can stand in for a FakeComponent. Dots in the script name make
// nested objects, as in Vesko.Nested.FakeDerivedComponent.
ENGINE_SCRIPT_CLASS(vesko::test::FakeHub, "Vesko.FakeHub", engine::SceneComponent)
ENGINE_SCRIPT_CLASS(vesko::test::FakeComponent, "Vesko.FakeComponent", engine::SceneComponent)
ENGINE_SCRIPT_CLASS(vesko::test::FakeDerivedComponent, "Vesko.Nested.FakeDerivedComponent", vesko::test::FakeComponent)
ENGINE_SCRIPT_STATIC(vesko::test::FakeHelper, "Vesko.FakeHelper")

namespace vesko::test {

// The wrapper classes, written the way the shell writes them.
struct Vesko_FakeHub_Wrap {
  // The member pointer is a template argument, so functions with different signatures all end up
  // behind the one WrapperCallback type. The prefixes separate instance methods (M_), static
  // functions (F_), getters (G_) and setters (S_).
  static constexpr ConstructorWrapperCallback Constructor = Ctor<FakeHub>;
  static constexpr WrapperCallback M_TriggerCustomMessage = Method<&FakeHub::TriggerCustomMessage>;
  static constexpr WrapperCallback F_Quit = Static<&FakeHub::Quit>;
  static constexpr WrapperCallback F_Reboot = Static<&FakeHub::Reboot>;
  static constexpr WrapperCallback F_LoadModule = Static<&FakeHub::LoadModule>;
  static constexpr WrapperCallback F_RegisterUpdateEvent = Static<&FakeHub::RegisterUpdateEvent>;
  static constexpr WrapperCallback F_RegisterLateUpdateEvent = Static<&FakeHub::RegisterLateUpdateEvent>;
  static constexpr WrapperCallback F_RegisterGlobalEvent = Static<&FakeHub::RegisterGlobalEvent>;
  static constexpr WrapperCallback F_RegisterComponentEvent = Static<&FakeHub::RegisterComponentEvent>;
  static constexpr WrapperCallback F_RegisterCustomMessage = Static<&FakeHub::RegisterCustomMessage>;
  // Getter takes a function here but a variable for most of the others. Reading the property calls
  // Instance(), so a script sees the hub that is current at that moment, or none.
  static constexpr WrapperCallback G_Instance = Getter<&FakeHub::Instance>;
  static constexpr WrapperCallback G_ClientVersion = Getter<&FakeHub::ClientVersion>;
  static constexpr WrapperCallback G_ScriptStorageKey = Getter<&FakeHub::ScriptStorageKey>;
  static constexpr WrapperCallback G_scriptUrl = Getter<&FakeHub::scriptUrl>;
  static constexpr WrapperCallback S_scriptUrl = Setter<&FakeHub::scriptUrl>;
  static constexpr WrapperCallback G_appState = Getter<&FakeHub::appState>;
  static constexpr WrapperCallback S_appState = Setter<&FakeHub::appState>;
  static constexpr WrapperCallback G_tempState = Getter<&FakeHub::tempState>;
  static constexpr WrapperCallback S_tempState = Setter<&FakeHub::tempState>;
  static constexpr WrapperCallback G_isAutoRefresh = Getter<&FakeHub::isAutoRefresh>;
  static constexpr WrapperCallback S_isAutoRefresh = Setter<&FakeHub::isAutoRefresh>;
  static constexpr WrapperCallback G_isDebugMode = Getter<&FakeHub::isDebugMode>;
  static constexpr WrapperCallback S_isDebugMode = Setter<&FakeHub::isDebugMode>;
  static constexpr WrapperCallback G_enableSteam = Getter<&FakeHub::enableSteam>;
  static constexpr WrapperCallback S_enableSteam = Setter<&FakeHub::enableSteam>;
};

inline MemberTable GetMemberTable_Vesko_FakeHub_Wrap() {
  // Counted inside the getter, so the number tells how often the table was built and not how often
  // the class was used.
  ++Counters::hubGetterCalls;
  using W = Vesko_FakeHub_Wrap;
  MemberTable t;
  // The strings are the names scripts see and need not match the C++ ones. A property given a
  // getter alone, such as Instance or ClientVersion, has no setter and is read-only.
  t.AddConstructor(W::Constructor)
      .AddMethod("TriggerCustomMessage", W::M_TriggerCustomMessage)
      .AddStaticMethod("Quit", W::F_Quit)
      .AddStaticMethod("Reboot", W::F_Reboot)
      .AddStaticMethod("LoadModule", W::F_LoadModule)
      .AddStaticMethod("RegisterUpdateEvent", W::F_RegisterUpdateEvent)
      .AddStaticMethod("RegisterLateUpdateEvent", W::F_RegisterLateUpdateEvent)
      .AddStaticMethod("RegisterGlobalEvent", W::F_RegisterGlobalEvent)
      .AddStaticMethod("RegisterComponentEvent", W::F_RegisterComponentEvent)
      .AddStaticMethod("RegisterCustomMessage", W::F_RegisterCustomMessage)
      .AddStaticProperty("Instance", W::G_Instance)
      .AddStaticProperty("ClientVersion", W::G_ClientVersion)
      .AddStaticProperty("ScriptStorageKey", W::G_ScriptStorageKey)
      .AddStaticProperty("scriptUrl", W::G_scriptUrl, W::S_scriptUrl)
      .AddStaticProperty("appState", W::G_appState, W::S_appState)
      .AddStaticProperty("tempState", W::G_tempState, W::S_tempState)
      .AddStaticProperty("isAutoRefresh", W::G_isAutoRefresh, W::S_isAutoRefresh)
      .AddStaticProperty("isDebugMode", W::G_isDebugMode, W::S_isDebugMode)
      .AddStaticProperty("enableSteam", W::G_enableSteam, W::S_enableSteam);
  return t;
}

struct Vesko_FakeComponent_Wrap {
  static constexpr ConstructorWrapperCallback Constructor = Ctor<FakeComponent>;
  static constexpr WrapperCallback M_OnCustomEvent = Method<&FakeComponent::OnCustomEvent>;
  // Reads through the accessor method, while data below is bound as a plain field. Without a
  // setter, scripts can't change the name, though C++ tests can through moduleName_.
  static constexpr WrapperCallback G_moduleName = Getter<&FakeComponent::moduleName>;
  static constexpr WrapperCallback G_data = Getter<&FakeComponent::data>;
  static constexpr WrapperCallback S_data = Setter<&FakeComponent::data>;
};

inline MemberTable GetMemberTable_Vesko_FakeComponent_Wrap() {
  ++Counters::componentGetterCalls;
  using W = Vesko_FakeComponent_Wrap;
  MemberTable t;
  t.AddConstructor(W::Constructor)
      .AddMethod("OnCustomEvent", W::M_OnCustomEvent)
      .AddProperty("moduleName", W::G_moduleName)
      .AddProperty("data", W::G_data, W::S_data);
  return t;
}

// Holds just the constructor: OnCustomEvent, moduleName and data come from the base class's table.
// Its builds aren't counted, unlike those of the hub and the component.
inline MemberTable GetMemberTable_Vesko_FakeDerivedComponent_Wrap() {
  MemberTable t;
  t.AddConstructor(Ctor<FakeDerivedComponent>);
  return t;
}

inline MemberTable GetMemberTable_Vesko_FakeHelper_Wrap() {
  MemberTable t;
  t.AddStaticMethod("Twice", Static<&FakeHelper::Twice>);
  return t;
}

// Passes the address of each getter and not a finished table, so the environment decides when a
// table is built. The counters in the first two getters make that moment visible to tests.
inline void RegisterFakes(ScriptEnvironment& env) {
  RegisterTableGetter<FakeHub>(env, &GetMemberTable_Vesko_FakeHub_Wrap);
  RegisterTableGetter<FakeComponent>(env, &GetMemberTable_Vesko_FakeComponent_Wrap);
  RegisterTableGetter<FakeDerivedComponent>(env, &GetMemberTable_Vesko_FakeDerivedComponent_Wrap);
  RegisterTableGetter<FakeHelper>(env, &GetMemberTable_Vesko_FakeHelper_Wrap);
}

// A fresh environment with the fakes registered, engine state reset.
class BindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::Reset();
    // The counters are cleared before the environment exists, so getter calls made during or after
    // registration count from zero.
    Counters::Reset();
    FakeHub::ResetStatics();
    env = MakeEnv();
    RegisterFakes(*env);
  }
  void TearDown() override {
    // The statics go first because their callbacks belong to scripts of this environment and must
    // be released while it still exists. The null check allows for a test that has already dropped
    // env itself.
    FakeHub::ResetStatics();
    if (env) env->Dispose();
    env.reset();
    engine::Engine::Reset();
  }
  // Dereferences env, so it can't be used once a test has reset the pointer.
  std::string Js(std::string_view source) { return RunJs(*env, source); }

  std::unique_ptr<ScriptEnvironment> env;
};

}  // namespace vesko::test
