// The global hub and the script component as the script sees them: their
// member tables, wrappers, conversions and failures, through the real V8.
#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

#include "host_test_support.h"
#include "shell/boot/BootWrappers.h"
#include "shell/boot/binding/ScriptBindingRegistry.h"

namespace {

using engine::script::MemberKind;
using StaticWrappers::ScriptBindingRegistry;
using StaticWrappers::Vesko_GlobalGame_Wrap;
using StaticWrappers::Vesko_JSComponent_Wrap;
using vesko::test::HostTest;

using vesko::test::ExpectMemberTable;

// Each row holds the table key, the script name, the static flag, the kind, then method, getter
// and setter. Static members carry a "_static" suffix in the key but not in the script name, as
// with "Quit_static" and "Quit". There are 18 rows; the constructor, passed separately, makes
// nineteen.
TEST(HostTables, GlobalGameHasItsNineteenEntriesInOrder) {
  using W = Vesko_GlobalGame_Wrap;
  constexpr auto M = MemberKind::Method;
  constexpr auto P = MemberKind::Property;
  // A method row fills just the function column, and a property row just the accessor columns. A
  // null setter, as for Instance, ClientVersion and ScriptStorageKey, makes the property read-only
  // for the script.
  ExpectMemberTable(
      ScriptBindingRegistry::GetMemberTable_Vesko_GlobalGame_Wrap(), W::Constructor,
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

// Three rows and the constructor make four. moduleName has a getter but no setter, so a script can
// read it without being able to change it.
TEST(HostTables, JSComponentHasItsFourEntriesInOrder) {
  using W = Vesko_JSComponent_Wrap;
  ExpectMemberTable(
      ScriptBindingRegistry::GetMemberTable_Vesko_JSComponent_Wrap(), W::Constructor,
      {
          {"OnCustomEvent", "OnCustomEvent", false, MemberKind::Method, W::M_OnCustomEvent, nullptr, nullptr},
          {"moduleName", "moduleName", false, MemberKind::Property, nullptr, W::G_moduleName, nullptr},
          {"data", "data", false, MemberKind::Property, nullptr, W::G_data, W::S_data},
      });
}

// The hub's statics are shared by the whole test process, so this fixture takes a snapshot before
// each test and writes it back afterwards. Tests built on it may change the statics freely.
class HubTest : public HostTest {
 protected:
  void SetUp() override {
    // The base fixture goes first, so the snapshot holds the values as they are when the test body
    // begins.
    HostTest::SetUp();
    savedUrl_ = vesko::GlobalGame::scriptUrl;
    savedState_ = {vesko::GlobalGame::appState, vesko::GlobalGame::tempState};
    savedFlags_ = {vesko::GlobalGame::isAutoRefresh, vesko::GlobalGame::isDebugMode, vesko::GlobalGame::enableSteam};
  }
  void TearDown() override {
    // The base fixture is torn down before the values are restored, so anything written to the
    // statics during that teardown is overwritten as well.
    HostTest::TearDown();
    vesko::GlobalGame::scriptUrl = savedUrl_;
    // std::tie builds a tuple of references, so assigning the saved pair writes straight into the
    // two statics.
    std::tie(vesko::GlobalGame::appState, vesko::GlobalGame::tempState) = savedState_;
    std::tie(vesko::GlobalGame::isAutoRefresh, vesko::GlobalGame::isDebugMode, vesko::GlobalGame::enableSteam) =
        savedFlags_;
  }

 private:
  // The three snapshots are filled in SetUp and read in TearDown; a test has no need to touch
  // them.
  std::string savedUrl_;
  std::pair<std::string, std::string> savedState_;
  std::tuple<bool, bool, bool> savedFlags_;
};

// Checks member placement, read-only members and conversions from the script, then compares the
// results with the C++ statics themselves.
TEST_F(HubTest, ScriptReachesTheHubStaticsUnderTheirNames) {
  auto host = StartedHost();
  // Static members sit on the class, instance members on its objects, each
  // under its plain name.
  EXPECT_EQ(Js(*host,
               "const G = Vesko.GlobalGame, g = new G(), names = ['Quit', 'Reboot', 'LoadModule',"
               "'RegisterUpdateEvent', 'RegisterLateUpdateEvent', 'RegisterGlobalEvent', 'RegisterComponentEvent',"
               "'RegisterCustomMessage'];"
               "return names.map(n => typeof G[n] + '/' + typeof g[n]).join() + ';' +"
               "typeof G.TriggerCustomMessage + '/' + typeof g.TriggerCustomMessage + ';' +"
               "typeof G.Quit_static + ',' + ('scriptUrl' in G) + ',' + ('scriptUrl' in g)"),
            "function/undefined,function/undefined,function/undefined,function/undefined,function/undefined,"
            "function/undefined,function/undefined,function/undefined;undefined/function;undefined,true,false");
  // The reverse of the hub's statics: every member of this class belongs to the objects, and the
  // class itself shows none of them.
  EXPECT_EQ(Js(*host,
               "const C = Vesko.JSComponent, c = new C();"
               "return [typeof c.OnCustomEvent, 'data' in c, 'moduleName' in c, typeof C.OnCustomEvent,"
               "'data' in C].join()"),
            "function,true,true,undefined,false");
  EXPECT_EQ(Js(*host, "return Vesko.GlobalGame.ClientVersion"), "1");
  EXPECT_EQ(Js(*host, "return Vesko.GlobalGame.ScriptStorageKey"), "$SCRIPT_URL");
  // These are the flags' values before any script has assigned them.
  EXPECT_EQ(Js(*host,
               "return Vesko.GlobalGame.isDebugMode + ',' + Vesko.GlobalGame.isAutoRefresh + ',' + "
               "Vesko.GlobalGame.enableSteam"),
            "true,false,false");

  // Constants and Instance have no setter: assigning fails and changes nothing.
  for (const char* member : {"ClientVersion", "ScriptStorageKey", "Instance"}) {
    SCOPED_TRACE(member);
    // The outcome is carried back as text: an assignment that went through would return 'assigned'
    // and fail the comparison.
    EXPECT_EQ(Js(*host, std::string("try { Vesko.GlobalGame.") + member +
                            " = 5; return 'assigned' } catch (e) { return 'refused' }"),
              "refused");
  }
  // Shows that the refused assignment of 5 left the value alone.
  EXPECT_EQ(Js(*host, "return Vesko.GlobalGame.ClientVersion"), "1");

  // Flags follow JavaScript truthiness: 1 and 'yes' become true, 0 becomes false. The Chinese text
  // checks that characters outside ASCII survive the way there and back.
  EXPECT_EQ(Js(*host,
               "const G = Vesko.GlobalGame; G.scriptUrl = 'https://x/a.js'; G.appState = '状态'; "
               "G.tempState = 't'; G.isAutoRefresh = 1; G.isDebugMode = 0; G.enableSteam = 'yes'; "
               "return [G.scriptUrl, G.appState, G.tempState, G.isAutoRefresh, G.isDebugMode, G.enableSteam].join()"),
            "https://x/a.js,状态,t,true,false,true");
  // The same values are read on the C++ side, which shows that the setters write to the statics
  // and not to properties of the script class.
  EXPECT_EQ(vesko::GlobalGame::scriptUrl, "https://x/a.js");
  EXPECT_EQ(vesko::GlobalGame::appState, "状态");
  EXPECT_EQ(vesko::GlobalGame::tempState, "t");
  EXPECT_TRUE(vesko::GlobalGame::isAutoRefresh);
  EXPECT_FALSE(vesko::GlobalGame::isDebugMode);
  EXPECT_TRUE(vesko::GlobalGame::enableSteam);
  // A change made in C++ is visible to the script at once, because the getter reads the static on
  // every access.
  vesko::GlobalGame::appState = "from host";
  EXPECT_EQ(Js(*host, "return Vesko.GlobalGame.appState"), "from host");
}

// A hub becomes Instance by waking on a scene object. One made with new in the script is a proper
// object of the class but never wakes, so it leaves Instance as it was.
TEST_F(HubTest, InstanceIsTheHubThatWokeLastAndNewDoesNotChangeIt) {
  auto host = StartedHost();
  EXPECT_EQ(Js(*host, "return Vesko.GlobalGame.Instance"), "null");
  EXPECT_EQ(Js(*host,
               "const g = new Vesko.GlobalGame(); "
               "return (g instanceof Vesko.GlobalGame) + ',' + Vesko.GlobalGame.Instance"),
            "true,null");
  EXPECT_EQ(vesko::GlobalGame::Instance(), nullptr);

  auto first = engine::SceneObject::Create("Hub1")->AddComponent<vesko::GlobalGame>();
  auto second = engine::SceneObject::Create("Hub2")->AddComponent<vesko::GlobalGame>();
  // The later hub replaces the earlier one as Instance without destroying it; the next line
  // confirms that the first is still alive.
  EXPECT_EQ(vesko::GlobalGame::Instance(), second);
  EXPECT_TRUE(first->IsAlive());
  // The wrapper is kept in a global so that the next script can compare it by identity. Getting
  // === there means that the same C++ object comes back as the same script object.
  EXPECT_EQ(Js(*host, "global.hub = Vesko.GlobalGame.Instance; return hub.sceneObject.name"), "Hub2");
  EXPECT_EQ(
      Js(*host, "const g = new Vesko.GlobalGame(); return (g !== hub) + ',' + (Vesko.GlobalGame.Instance === hub)"),
      "true,true");
  EXPECT_EQ(vesko::GlobalGame::Instance(), second);

  // Hubs survive single-mode scene loads; a destroyed hub stays Instance,
  // reaches the script as itself and reads as absent.
  engine::SceneManager::RegisterScene("Next", [](engine::Scene&) {});
  engine::SceneManager::LoadScene("Next");
  EXPECT_TRUE(second->IsAlive());
  EXPECT_TRUE(first->IsAlive());
  // Destroys the whole scene object of the current Instance, to show that Instance is not cleared
  // and does not fall back to the first hub.
  engine::DestroyImmediate(*second->sceneObject());
  EXPECT_EQ(vesko::GlobalGame::Instance(), second);
  // Being non-null is therefore no proof of life: code that uses Instance has to ask IsAlive as
  // well.
  EXPECT_FALSE(engine::IsAlive(vesko::GlobalGame::Instance()));
  EXPECT_EQ(Js(*host, "const h = Vesko.GlobalGame.Instance; return (h !== null) + ',' + h.isAlive"), "true,false");
}

// Script numbers are doubles while the identifier is a 32-bit integer, so this pins the conversion
// for fractions, values out of range and values that are not numbers.
TEST_F(HubTest, OnCustomEventReadsItsIdentifierByTheNumberRule) {
  auto host = StartedHost(
      "global.seen = []; global.comp = new Vesko.JSComponent();"
      "Vesko.GlobalGame.RegisterComponentEvent((c, id) => seen.push((c === comp) + ':' + id));");
  // Fractions are cut toward zero: 20.9 gives 20 and -1.5 gives -1. NaN and the text 'x' give 0.
  // Finite values out of range stop at the nearest limit, so 1e10 gives 2147483647, but positive
  // Infinity gives the minimum, -2147483648, just as negative Infinity does.
  EXPECT_EQ(Js(*host,
               "for (const x of [20.9, -1.5, NaN, Infinity, -Infinity, 1e10, -1e10, 2.9, -2.9, 7, 'x']) "
               "comp.OnCustomEvent(x); return seen.join(' ')"),
            "true:20 true:-1 true:0 true:-2147483648 true:-2147483648 true:2147483647 true:-2147483648 true:2 "
            "true:-2 true:7 true:0");
  // A component made by the script reports no lifecycle event of its own,
  // and its texts are its own.
  EXPECT_EQ(Js(*host,
               "seen.length = 0; const c = new Vesko.JSComponent(); c.data = 'd1'; "
               "return seen.length + ',' + c.data + ',' + JSON.stringify(c.moduleName)"),
            "0,d1,\"\"");
  // The assignment must throw, and the text read in the handler shows that moduleName is still
  // empty.
  EXPECT_EQ(Js(*host,
               "const c = new Vesko.JSComponent(); try { c.moduleName = 'm'; return 'assigned' } "
               "catch (e) { return 'refused:' + JSON.stringify(c.moduleName) }"),
            "refused:\"\"");
}

// Passing anything that is not a function is the way to unregister. It raises no error, whether
// the argument is null, a number, an object or left out.
TEST_F(HubTest, RegistrationsWithoutAFunctionClearTheirSlot) {
  auto host = StartedHost("global.calls = 0; global.ticks = 0;");
  // The empty string makes the call RegisterUpdateEvent() with no argument at all.
  const char* values[] = {"", "null", "undefined", "42", "'text'", "new Vesko.JSComponent()", "({})"};
  for (const char* value : values) {
    SCOPED_TRACE(value);
    // Every round starts from a filled slot; otherwise an empty slot after the call would prove
    // nothing.
    ASSERT_EQ(Js(*host, "Vesko.GlobalGame.RegisterUpdateEvent(dt => calls++); return 'ok'"), "ok");
    ASSERT_TRUE(static_cast<bool>(host->jsUpdate));
    // Runs the callback once while it is registered. The next script sets calls back to 0, so
    // whatever is counted after that would come from a slot that was not cleared.
    Frames(1);
    EXPECT_EQ(Js(*host, std::string("calls = 0; Vesko.GlobalGame.RegisterUpdateEvent(") + value + "); return 'ok'"),
              "ok");
    EXPECT_FALSE(static_cast<bool>(host->jsUpdate));
    // Two frames give a leftover callback the chance to run and raise the count.
    Frames(2);
    EXPECT_EQ(Js(*host, "return calls"), "0");
  }
  // The environment is still ticked every frame.
  EXPECT_EQ(Js(*host, "setTimeout(() => ticks++, 0); return 'ok'"), "ok");
  // Frames are run until the timer has fired, because even a delay of 0 need not be due in the
  // very next frame.
  EXPECT_TRUE(FramesUntil([&] { return Js(*host, "return ticks") == "1"; }));

  // The other registrations behave the same.
  EXPECT_EQ(Js(*host,
               "const G = Vesko.GlobalGame, f = () => {};"
               "G.RegisterLateUpdateEvent(f); G.RegisterGlobalEvent(f); G.RegisterComponentEvent(f);"
               "G.RegisterCustomMessage(f); return 'ok'"),
            "ok");
  EXPECT_TRUE(host->jsLateUpdate && host->jsGlobalAction && host->jsAction && host->jsCustomMessage);
  // Each slot gets a different kind of non-function: a number, a text, null and no argument.
  EXPECT_EQ(Js(*host,
               "const G = Vesko.GlobalGame; G.RegisterLateUpdateEvent(1); G.RegisterGlobalEvent('f');"
               "G.RegisterComponentEvent(null); G.RegisterCustomMessage(); return 'ok'"),
            "ok");
  EXPECT_FALSE(host->jsLateUpdate || host->jsGlobalAction || host->jsAction || host->jsCustomMessage);
}

// A method taken from the prototype can be called on any value. When the receiver is not a hub,
// the call has to fail with an error the script can catch, before a message is delivered.
TEST_F(HubTest, TriggerCustomMessageOnAnotherReceiverIsANullReference) {
  auto host = StartedHost("global.got = []; Vesko.GlobalGame.RegisterCustomMessage(m => got.push(m));");
  EXPECT_EQ(Js(*host, "new Vesko.GlobalGame().TriggerCustomMessage('直接'); return got.join()"), "直接");
  // The receivers are a plain object, an object of another wrapped class, null, and the hub class
  // itself, which is not one of its own instances.
  for (const char* receiver : {"{}", "new Vesko.JSComponent()", "null", "Vesko.GlobalGame"}) {
    SCOPED_TRACE(receiver);
    std::string result =
        Js(*host, std::string("try { Vesko.GlobalGame.prototype.TriggerCustomMessage.call(") + receiver +
                      ", 'x'); return 'called' } catch (e) { return 'caught:' + e.message }");
    EXPECT_EQ(result.rfind("caught:[host] ", 0), 0u) << result;
    EXPECT_NE(result.find("GlobalGame"), std::string::npos) << result;
  }
  // The list still holds the one message sent through a real hub, so none of the failed calls
  // reached the callback.
  EXPECT_EQ(Js(*host, "return got.join()"), "直接");
}

// The exception crosses two borders: from the callback into C++, and from there back into the
// script that sent the message. Its text has to survive both.
TEST_F(HubTest, AThrowingCustomMessageCallbackReachesTheCallerWithItsText) {
  auto host = StartedHost("Vesko.GlobalGame.RegisterCustomMessage(m => { throw new Error('first failure ' + m) });");
  std::string result = Js(*host,
                          "try { new Vesko.GlobalGame().TriggerCustomMessage('m1'); return 'no throw' }"
                          "catch (e) { return e.message }");
  EXPECT_EQ(result.rfind("[host] ", 0), 0u) << result;
  // The position of the original message is kept so that the next search begins there, which
  // proves that the stack part follows the message.
  const size_t first = result.find("first failure m1");
  ASSERT_NE(first, std::string::npos) << result;
  EXPECT_NE(result.find(",stack:", first), std::string::npos) << result;

  // From the host side the same failure arrives as a callback error.
  auto hub = engine::SceneObject::Create("Hub")->AddComponent<vesko::GlobalGame>();
  try {
    // The failure is caught by hand because its text is checked too. If the call returns normally,
    // the next line records a failure; an exception of another type would leave the test body and
    // fail it.
    hub->TriggerCustomMessage("m2");
    ADD_FAILURE() << "no throw";
  } catch (const engine::script::ScriptCallbackError& e) {
    EXPECT_NE(std::string(e.what()).find("first failure m2"), std::string::npos) << e.what();
  }
}

// Covers the state in which a script still runs but no host is the instance. Registering, loading
// modules and sending messages then fail, while component events are dropped without an error.
TEST_F(HubTest, OperationsThatNeedAHostFailWithoutOne) {
  auto host = StartedHost("global.events = []; Vesko.GlobalGame.RegisterComponentEvent((c, id) => events.push(id));");
  // Destroying any host clears the instance, also when another host woke
  // later: this host's script then runs without a host.
  auto other = MakeHost();
  EXPECT_EQ(vesko::JsBridge::instance(), other);
  // The instance becomes null and does not go back to the earlier host, although that one is still
  // alive, as the assertion below confirms.
  other->Dispose();
  EXPECT_EQ(vesko::JsBridge::instance(), nullptr);
  ASSERT_TRUE(host->IsAlive());
  // One call is taken from each group that needs the host: a registration, a module load and a
  // custom message.
  for (const char* call : {"Vesko.GlobalGame.RegisterUpdateEvent(() => {})", "Vesko.GlobalGame.LoadModule('m')",
                           "new Vesko.GlobalGame().TriggerCustomMessage('x')"}) {
    SCOPED_TRACE(call);
    std::string result =
        Js(*host, std::string("try { ") + call + "; return 'no throw' } catch (e) { return e.message }");
    EXPECT_EQ(result.rfind("[host] ", 0), 0u) << result;
    // All of them give the same reason, so a script can recognise the cause from the text.
    EXPECT_NE(result.find("there is no script host"), std::string::npos) << result;
  }
  // Called directly from C++, the same failure arrives as std::logic_error; the "[host] " text
  // appears when it passes through a wrapper into the script.
  EXPECT_THROW(vesko::GlobalGame::RegisterUpdateEvent({}), std::logic_error);
  // This hub was never put on a scene object. The call fails for lack of a host, not because the
  // hub did not wake.
  EXPECT_THROW(std::make_shared<vesko::GlobalGame>()->TriggerCustomMessage("x"), std::logic_error);
  // Component events without a host are dropped.
  auto component = engine::SceneObject::Create("C")->AddComponent<vesko::JSComponent>();
  EXPECT_NO_THROW(component->OnCustomEvent(5));
  // Events from a component made in the script are dropped as well. The callback registered at the
  // start is still in place, yet the array stays empty.
  EXPECT_EQ(Js(*host, "new Vesko.JSComponent().OnCustomEvent(6); return events.length"), "0");
}

TEST_F(HubTest, QuitIgnoresExtraArgumentsAndRebootLoadsTheBootScene) {
  auto host = StartedHost();
  // The wrapper takes no notice of surplus arguments, as is usual for JavaScript functions, so the
  // request to quit still goes through.
  EXPECT_EQ(Js(*host, "Vesko.GlobalGame.Quit(1, 2, 3); return 'ok'"), "ok");
  EXPECT_TRUE(engine::Application::isQuitRequested());

  engine::Engine::Reset();
  // The active scene starts under another name, so finding "BootScene" at the end shows a real
  // change of scene.
  engine::SceneManager::SetActiveScene(engine::SceneManager::CreateScene("game"));
  bool built = false;
  // The builder does nothing but set the flag, which proves that the scene was built and not
  // merely named.
  engine::SceneManager::RegisterScene("BootScene", [&](engine::Scene&) { built = true; });
  auto hub = engine::SceneObject::Create("Hub")->AddComponent<vesko::GlobalGame>();
  auto plain = engine::SceneObject::Create("Plain");
  // Reboot is called from inside the update callback, so the scene changes while the host's own
  // script is running.
  host = StartedHost("Vesko.GlobalGame.RegisterUpdateEvent(() => Vesko.GlobalGame.Reboot());");
  Frames(1);
  EXPECT_TRUE(built);
  EXPECT_EQ(engine::SceneManager::GetActiveScene().name(), "BootScene");
  // The hub and the host are persistent; other objects went with the load.
  EXPECT_TRUE(hub->IsAlive());
  EXPECT_TRUE(host->IsAlive());
  EXPECT_FALSE(plain->IsAlive());
}

}  // namespace
