// The script host: InitScript, the per-frame dispatch, application events,
// script-component events, destruction and reboot, through the real V8.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>

#include "host_test_support.h"
#include "shell/boot/binding/ScriptBindingRegistry.h"

namespace {

using engine::LogCapture;
using engine::LogLevel;
using vesko::JsBridge;
using vesko::test::HostTest;

// Counts the lines logged at Error level and ignores their text; each comparison adds 0 or 1. An
// empty capture gives 0.
int ErrorCount(const LogCapture& log) {
  int n = 0;
  for (const auto& [level, text] : log.lines()) n += level == LogLevel::Error;
  return n;
}

// Pins how floats turn into text. Magnitude alone does not pick the form: 1e7f becomes "1E+07",
// yet 12345678.0f, of the same order, is written out in full because all its digits matter. At the
// small end 0.0001f stays plain while 1.5e-5f takes an exponent, which carries a sign and at least
// two digits.
TEST(HostFloatText, WritesTheShortestRoundTripForm) {
  const std::pair<float, const char*> cases[] = {
      {0.0123f, "0.0123"},
      {0.1f, "0.1"},
      {1.0f, "1"},
      {100.0f, "100"},
      {-2.5f, "-2.5"},
      {0.0f, "0"},
      {-0.0f, "-0"},
      {0.0001f, "0.0001"},
      {0.00012345f, "0.00012345"},
      {1.5e-5f, "1.5E-05"},
      {1e-5f, "1E-05"},
      {3.4028235e38f, "3.4028235E+38"},
      {1e7f, "1E+07"},
      {1234567.0f, "1234567"},
      {12345678.0f, "12345678"},
      {16777216.0f, "16777216"},
      {1.17549435e-38f, "1.1754944E-38"},
      {std::numeric_limits<float>::denorm_min(), "1E-45"},
      {1.0f / 3.0f, "0.33333334"},
      {std::numeric_limits<float>::quiet_NaN(), "NaN"},
      {std::numeric_limits<float>::infinity(), "Infinity"},
      {-std::numeric_limits<float>::infinity(), "-Infinity"},
  };
  // The comparison is on text, so rows that float equality cannot judge still count: NaN never
  // equals itself, and -0 equals 0. The streamed text names the row that failed.
  for (const auto& [value, text] : cases) EXPECT_EQ(vesko::FloatText(value), text) << text;
}

// Waking a host and starting its script are separate steps: until InitScript runs, the host has no
// environment and its loop is off.
TEST_F(HostTest, HostWakesWithItsLoopOffAndBecomesTheInstance) {
  EXPECT_EQ(JsBridge::instance(), nullptr);
  auto first = MakeHost();
  EXPECT_EQ(JsBridge::instance(), first);
  EXPECT_FALSE(first->enabled());
  EXPECT_EQ(first->environment(), nullptr);
  // The second host takes over as the instance while the first is still held here, so the last one
  // to wake wins.
  auto second = MakeHost();
  EXPECT_EQ(JsBridge::instance(), second);
}

// Covers the successful path of InitScript: environment created, script evaluated, loop enabled
// and the evaluation time logged.
TEST_F(HostTest, InitScriptEvaluatesGuardAndScriptAndSwitchesTheLoopOn) {
  auto host = MakeHost();
  LogCapture log;
  // The script records two things at once. typeof does not throw on an undeclared name, so a
  // missing source map reads "undefined", and the guard has already set require to null, which
  // joins as "null".
  host->InitScript("global.ran = typeof cacheSourceMap + ',' + require;", "", "chunk", -1);
  ASSERT_NE(host->environment(), nullptr);
  EXPECT_TRUE(host->enabled());
  // No source map: no "global.cacheSourceMap=" at all; the guard ran first.
  EXPECT_EQ(Js(*host, "return ran"), "undefined,null");
  EXPECT_EQ(ErrorCount(log), 0);
  // Stays false unless a timing line turns up; without it the checks inside the loop could be
  // skipped unnoticed.
  bool timed = false;
  for (const auto& [level, text] : log.lines()) {
    if (text.rfind("Eval Script Time:", 0) != 0) continue;
    timed = true;
    EXPECT_EQ(level, LogLevel::Info);
    // "Eval Script Time:" is 17 characters long, so the rest of the line is the bare number of
    // seconds.
    std::string seconds = text.substr(17);
    // A very short run may be written with a negative exponent, such as 5E-05, so the pattern
    // allows one. A positive exponent would mean an absurdly long evaluation and does not match.
    EXPECT_TRUE(std::regex_match(seconds, std::regex(R"(\d+(\.\d+)?(E-\d\d)?)"))) << text;
    float value = std::stof(seconds);
    // Parsing the text and formatting it again must give the same text, which shows that the log
    // uses the FloatText form.
    EXPECT_EQ(vesko::FloatText(value), seconds);
    EXPECT_GE(value, 0.0f);
  }
  EXPECT_TRUE(timed);
  // Every environment carries the registry's registrations before anything runs.
  EXPECT_TRUE(engine::script::HasTableGetter(*host->environment(), engine::script::TypeOf<vesko::GlobalGame>()));
  // Port -1 asks for no inspector, and the environment reports the same value back.
  EXPECT_EQ(host->environment()->debugPort(), -1);
}

// The source map text is evaluated as a JavaScript value, not kept as a string, so its members can
// be read directly.
TEST_F(HostTest, SourceMapBecomesAGlobalAndNamesTheScriptChunk) {
  auto host = MakeHost();
  host->InitScript("global.where = new Error('x').stack;", R"({"version":3,"sources":["game.ts"]})", "game-chunk", -1);
  EXPECT_TRUE(host->enabled());
  // Number plus string concatenates in JavaScript: version 3 and "game.ts" give "3game.ts".
  EXPECT_EQ(Js(*host, "return cacheSourceMap.version + cacheSourceMap.sources[0]"), "3game.ts");
  // The stack was taken while the script ran, so finding the chunk name in it shows that the name
  // was passed on to V8.
  EXPECT_NE(Js(*host, "return where").find("game-chunk"), std::string::npos);
}

// The steps of InitScript run in the order source map, guard, script, and a failure in the first
// skips the other two. The failure is logged instead of thrown to the caller.
TEST_F(HostTest, AFailingSourceMapStopsBeforeGuardAndScript) {
  auto host = MakeHost();
  LogCapture log;
  host->InitScript("global.ran = true;", "{not json", "chunk", -1);
  EXPECT_FALSE(host->enabled());
  // The environment outlives the failed start, which is what lets the next check look inside it.
  ASSERT_NE(host->environment(), nullptr);
  // "undefined" shows the script never set ran; "false" shows that require was not nulled, so the
  // guard did not run either.
  EXPECT_EQ(Js(*host, "return typeof ran + ',' + (global.require === null)"), "undefined,false");
  ASSERT_EQ(ErrorCount(log), 1);
  for (const auto& [level, text] : log.lines()) {
    if (level != LogLevel::Error) continue;
    // rfind with start position 0 can match only at the beginning, so this is a prefix test.
    EXPECT_EQ(text.rfind("JSBridge:SyntaxError", 0), 0u) << text;
  }
  // The timing line belongs to a completed evaluation and must not appear after a failure.
  EXPECT_FALSE(log.Contains(LogLevel::Info, "Eval Script Time:"));
}

// Registrations take effect as soon as the script makes them and are not rolled back by a later
// throw. What the failure changes is the loop, which stays disabled.
TEST_F(HostTest, AScriptThatThrowsAfterRegisteringKeepsTheLoopOffAndItsCallbacks) {
  auto host = MakeHost();
  LogCapture log;
  host->InitScript(
      "global.calls = [];"
      "const G = Vesko.GlobalGame;"
      "G.RegisterUpdateEvent(dt => calls.push('update'));"
      "G.RegisterLateUpdateEvent(() => calls.push('late'));"
      "G.RegisterGlobalEvent(id => calls.push('global ' + id));"
      "throw new Error('script failed');",
      "", "chunk", -1);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "JSBridge:Error: script failed"));
  EXPECT_FALSE(host->enabled());
  // The slots are tested for a callable value, which separates "registered but not called" from
  // "never registered".
  EXPECT_TRUE(static_cast<bool>(host->jsGlobalAction));
  EXPECT_TRUE(static_cast<bool>(host->jsUpdate));
  // Three frames pass with update and late-update callbacks in place, and calls stays empty
  // because a disabled host is not dispatched to.
  Frames(3);
  EXPECT_EQ(Js(*host, "return calls.join()"), "");
  // The callback stays callable by the host.
  host->jsGlobalAction(42);
  EXPECT_EQ(Js(*host, "return calls.join()"), "global 42");
}

// A repeated start must leave the first one untouched: same environment, same globals, loop still
// on.
TEST_F(HostTest, ASecondInitScriptOnlyLogs) {
  auto host = StartedHost("global.generation = 1;");
  engine::script::ScriptEnvironment* env = host->environment();
  LogCapture log;
  host->InitScript("global.generation = 2;", "{}", "chunk", -1);
  // Exactly one line means there is no timing entry either, so nothing was evaluated.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0], std::make_pair(LogLevel::Error, std::string("JSBridge:repeat init")));
  EXPECT_EQ(host->environment(), env);
  // generation would be 2 if the second script had run, and cacheSourceMap would be an object if
  // the "{}" map had been evaluated.
  EXPECT_EQ(Js(*host, "return generation + ',' + typeof cacheSourceMap"), "1,undefined");
  EXPECT_TRUE(host->enabled());
}

// Script errors are logged by InitScript, but a failure to create the environment is thrown to the
// caller. 70000 lies above 65535, the highest TCP port, so opening the inspector cannot succeed.
TEST_F(HostTest, EnvironmentCreationFailuresReachTheCaller) {
  auto host = MakeHost();
  EXPECT_THROW(host->InitScript("", "", "chunk", 70000), std::runtime_error);
  // The host is left as it was before the call, with neither an environment nor a running loop.
  EXPECT_EQ(host->environment(), nullptr);
  EXPECT_FALSE(host->enabled());
}

// Follows one host through the order of a frame: environment tick, update callback with the scaled
// delta, then late update.
TEST_F(HostTest, EveryFrameTicksThenUpdatesWithTheScaledDeltaThenLateUpdates) {
  auto host = StartedHost("global.log = []; setTimeout(() => log.push('timer'), 0);");
  // No update registered: the environment is ticked all the same, so its
  // timer fires once it is due.
  EXPECT_TRUE(FramesUntil([&] { return Js(*host, "return log.join()") == "timer"; }));
  // Each event has a single slot, so the second RegisterUpdateEvent replaces the first and 'first'
  // must never reach the log.
  EXPECT_EQ(Js(*host,
               "log.length = 0;"
               "Vesko.GlobalGame.RegisterUpdateEvent(dt => log.push('first'));"
               "Vesko.GlobalGame.RegisterUpdateEvent(dt => log.push('u' + dt));"
               "Vesko.GlobalGame.RegisterLateUpdateEvent(() => log.push('late'));"
               "return 'ok'"),
            "ok");
  engine::Time::SetTimeScale(0.5f);
  // A raw step of 0.1 at time scale 0.5 gives a delta of 0.05, and the script must receive that
  // scaled value.
  engine::Engine::RunFrame(0.1f);
  const double scaled = static_cast<double>(engine::Time::deltaTime());
  EXPECT_EQ(scaled, static_cast<double>(0.1f * 0.5f));
  // Two entries, the first starting with 'u' and the second being 'late', prove both the order and
  // that the replaced callback stayed silent.
  EXPECT_EQ(Js(*host, "return log.length + ',' + log[0][0] + ',' + log[1]"), "2,u,late");
  // The float is widened to a double for the script, and JavaScript prints enough digits to read
  // the same double back, so exact equality is right here.
  EXPECT_EQ(std::stod(Js(*host, "return log[0].slice(1)")), scaled);
  // Re-registering from inside the update callback takes effect next frame.
  EXPECT_EQ(Js(*host,
               "log.length = 0; Vesko.GlobalGame.RegisterUpdateEvent(dt => {"
               "  log.push('a'); Vesko.GlobalGame.RegisterUpdateEvent(dt => log.push('b')); });"
               "Vesko.GlobalGame.RegisterLateUpdateEvent(null); return 'ok'"),
            "ok");
  // Frame one logs 'a' and swaps the callback; frames two and three log 'b'. The late callback was
  // cleared with null, so no 'late' appears between them.
  Frames(3);
  EXPECT_EQ(Js(*host, "return log.join()"), "a,b,b");
}

// An exception in a callback neither stops the loop nor drops the registration.
TEST_F(HostTest, ACallbackThatThrowsIsLoggedAndTheNextFrameRuns) {
  auto host = StartedHost(
      "global.n = 0; Vesko.GlobalGame.RegisterUpdateEvent(dt => { n++; if (n === 1) throw new Error('frame boom') });");
  LogCapture log;
  Frames(2);
  // n is raised before the throw, so the failing frame counts 1 and the following frame counts 2.
  EXPECT_EQ(Js(*host, "return n"), "2");
  bool logged = false;
  for (const auto& [level, text] : log.lines())
    logged |= level == LogLevel::Error && text.find("frame boom") != std::string::npos;
  EXPECT_TRUE(logged);
}

// Pausing, resuming and quitting arrive as 10, 11 and 12.
TEST_F(HostTest, ApplicationEventsReachTheGlobalCallback) {
  auto host = StartedHost();
  // Nothing registered: nothing happens.
  engine::Application::Pause(true);
  // These first two events are not queued for a later listener: the list read at the end starts
  // with the 10 of the second pause.
  engine::Application::Pause(false);
  EXPECT_EQ(Js(*host, "global.ids = []; Vesko.GlobalGame.RegisterGlobalEvent(id => ids.push(id)); return 'ok'"), "ok");
  engine::Application::Pause(true);
  engine::Application::Pause(false);
  engine::Engine::Quit();
  EXPECT_EQ(Js(*host, "return ids.join()"), "10,11,12");
}

// After a failed evaluation the loop stays off: application events skip the
// host, while script-component events still reach the live host's callback.
TEST_F(HostTest, WithTheLoopOffApplicationEventsSkipTheHostButComponentEventsArrive) {
  auto host = MakeHost();
  host->InitScript(
      "global.ids = [];"
      "Vesko.GlobalGame.RegisterGlobalEvent(id => ids.push('g' + id));"
      "Vesko.GlobalGame.RegisterComponentEvent((c, id) => ids.push('c' + id));"
      "throw new Error('late failure');",
      "", "chunk", -1);
  // The rest of the test means something only if the loop is off and the callback did get
  // registered, so both are asserted.
  ASSERT_FALSE(host->enabled());
  ASSERT_TRUE(static_cast<bool>(host->jsGlobalAction));
  engine::Application::Pause(true);
  engine::Application::Pause(false);
  auto component = engine::SceneObject::Create("Actor")->AddComponent<vesko::JSComponent>();
  engine::Engine::Quit();
  // 20 and 23 come from waking and enabling the component. No 21 follows, since no frame ran to
  // start it, and there is no entry with 'g' for pause or quit.
  EXPECT_EQ(Js(*host, "return ids.join()"), "c20,c23");
}

// The identifiers seen here are 20 for waking, 23 for enabling, 21 for starting, 24 for disabling
// and 22 for destruction. The callback reads name and data at the moment of each event, so the
// strings also show what state the component was in.
TEST_F(HostTest, ScriptComponentsReportTheirLifecycle) {
  // Objects woken before the host exists report nothing.
  auto early = engine::SceneObject::Create("Early")->AddComponent<vesko::JSComponent>();
  auto host = StartedHost(
      "global.events = [];"
      "Vesko.GlobalGame.RegisterComponentEvent((c, id) => events.push(c.sceneObject.name + ':' + c.data + ':' + id));");
  engine::ComponentRegistry::Instance().WriteFields(*early, R"({"data": "e"})");
  // The host is looked up when the event fires, so a component older than the host can still
  // report once the host exists.
  early->OnCustomEvent(99);
  EXPECT_EQ(Js(*host, "const r = events.join(); events.length = 0; return r"), "Early:e:99");

  engine::SceneManager::RegisterScene("Level", [](engine::Scene&) {
    auto object = engine::SceneObject::Create("Actor");
    auto c = object->AddComponent<vesko::JSComponent>();
    // The fields are written after AddComponent, yet the wake event already shows "hero". Waking
    // therefore waits until the scene's builder has returned.
    engine::ComponentRegistry::Instance().WriteFields(*c, R"({"data": "hero", "m_moduleName": "actor"})");
  });
  EXPECT_EQ(Js(*host, "Engine.SceneManager.LoadScene('Level'); return 'ok'"), "ok");
  Frames(1);
  // The load took the early object along; the new scene's component woke
  // with its fields, was enabled and started.
  EXPECT_EQ(Js(*host, "const r = events.join(); events.length = 0; return r"),
            "Early:e:24,Early:e:22,Actor:hero:20,Actor:hero:23,Actor:hero:21");
  EXPECT_EQ(Js(*host, "return Engine.SceneObject.Find('Actor').GetComponent(Vesko.JSComponent).moduleName"), "actor");
  auto actor = engine::SceneObject::Find("Actor");
  ASSERT_NE(actor, nullptr);
  auto component = actor->GetComponent<vesko::JSComponent>();
  // Disabling and enabling again gives 24 and 23 but no second 21, because a component starts
  // once.
  component->SetEnabled(false);
  component->SetEnabled(true);
  // Destroying an enabled component first disables it, hence 24 before 22.
  engine::Destroy(*actor);
  Frames(1);
  EXPECT_EQ(Js(*host, "return events.join()"), "Actor:hero:24,Actor:hero:23,Actor:hero:24,Actor:hero:22");
  // The script's own identifiers pass unchanged.
  EXPECT_EQ(Js(*host,
               "events.length = 0; const c = new Vesko.JSComponent(); "
               "Vesko.GlobalGame.RegisterComponentEvent((s, id) => events.push((s === c) + ':' + id));"
               "c.OnCustomEvent(1234); return events.join()"),
            "true:1234");
}

// Disposing of the host takes down its whole scene object along with the environment, the instance
// and the stored callbacks.
TEST_F(HostTest, DestructionDisposesTheEnvironmentAndClearsTheInstance) {
  auto host = StartedHost(
      "global.events = [];"
      "Vesko.GlobalGame.RegisterComponentEvent((c, id) => events.push(id));");
  auto object = host->sceneObjectPtr();
  auto component = object->AddComponent<vesko::JSComponent>();
  // The index is kept because the environment can no longer be asked for it after Dispose; it is
  // used below to check that the lookup finds nothing.
  const int index = host->environment()->index();
  EXPECT_EQ(Js(*host, "return events.join()"), "20,23");
  LogCapture log;
  host->Dispose();
  // Components on the host's object report before the host goes.
  EXPECT_FALSE(host->IsAlive());
  EXPECT_FALSE(object->IsAlive());
  EXPECT_EQ(host->environment(), nullptr);
  EXPECT_EQ(engine::script::ScriptEnvironment::FromIndex(index), nullptr);
  EXPECT_EQ(JsBridge::instance(), nullptr);
  EXPECT_TRUE(log.Contains(LogLevel::Info, "JSBridge Destroyed"));
  // The slots must be emptied, since they hold script functions that belong to the disposed
  // environment.
  EXPECT_FALSE(host->jsAction || host->jsUpdate);

  // A host without environment is destroyed quietly.
  auto bare = MakeHost();
  LogCapture log2;
  bare->Dispose();
  // Comparing the complete log shows that the destruction message is the one and only line.
  EXPECT_EQ(log2.lines(), (std::vector<std::pair<LogLevel, std::string>>{{LogLevel::Info, "JSBridge Destroyed"}}));
}

// Here the host is destroyed by a callback running in its own environment. That environment has to
// last until the callback returns, because V8 is still executing code in it.
TEST_F(HostTest, AHostDestroyedFromInsideItsScriptEndsItsEnvironmentAfterwards) {
  auto host = StartedHost(
      "Vesko.GlobalGame.RegisterUpdateEvent(dt => {"
      "  Engine.EngineObject.DestroyImmediate(Engine.SceneObject.Find('[JsBridge]'));"
      "  global.after = 'still running';"
      "});");
  const int index = host->environment()->index();
  LogCapture log;
  Frames(1);
  EXPECT_FALSE(host->IsAlive());
  EXPECT_EQ(JsBridge::instance(), nullptr);
  EXPECT_TRUE(log.Contains(LogLevel::Info, "JSBridge Destroyed"));
  // The index lookup is checked after a further frame, which leaves room for the postponed
  // disposal of the environment.
  Frames(1);
  EXPECT_EQ(engine::script::ScriptEnvironment::FromIndex(index), nullptr);
}

TEST_F(HostTest, ARebootGivesANewEnvironmentWithEveryRegistrationAndKeepsTheHubStatics) {
  // The hub's statics live in the C++ process, not in an environment, which is why they survive a
  // reboot and why this test has to put them back.
  const std::string savedState = vesko::GlobalGame::appState;
  auto host = StartedHost("Vesko.GlobalGame.appState = 'saved before reboot'; Vesko.GlobalGame.tempState = 'temp';");
  const auto registered = engine::script::RegisteredTypes(*host->environment());
  const int firstIndex = host->environment()->index();
  // The hub and the script component follow the engine's types, in this order.
  const auto hub = std::find(registered.begin(), registered.end(), engine::script::TypeOf<vesko::GlobalGame>());
  // Both end checks are assertions because hub[1] below reads the element after the hub and must
  // not run past the list.
  ASSERT_NE(hub, registered.end());
  ASSERT_NE(hub + 1, registered.end());
  EXPECT_EQ(hub[1], engine::script::TypeOf<vesko::JSComponent>());
  for (auto t = registered.begin(); t != hub; ++t) EXPECT_EQ((*t)->fullName.rfind("Engine.", 0), 0u) << (*t)->fullName;
  EXPECT_EQ(Js(*host, "return Vesko.GlobalGame.ClientVersion"), "1");
  // Reading ClientVersion made the script use the class, and that use built it.
  EXPECT_TRUE(engine::script::IsClassBuilt(*host->environment(), engine::script::TypeOf<vesko::GlobalGame>()));

  host->Dispose();
  auto next = StartedHost("global.seen = Vesko.GlobalGame.appState + '|' + Vesko.GlobalGame.tempState;");
  ASSERT_NE(next->environment(), nullptr);
  // The new environment must not be mistaken for the old one by anyone who kept the old index.
  EXPECT_NE(next->environment()->index(), firstIndex);
  EXPECT_EQ(engine::script::RegisteredTypes(*next->environment()), registered);
  // Registration alone does not build a class: this script has touched GlobalGame but not
  // JSComponent.
  EXPECT_FALSE(engine::script::IsClassBuilt(*next->environment(), engine::script::TypeOf<vesko::JSComponent>()));
  EXPECT_EQ(Js(*next, "return seen"), "saved before reboot|temp");
  vesko::GlobalGame::appState = savedState;
  vesko::GlobalGame::tempState.clear();
}

TEST_F(HostTest, EvalAndLoadModuleRunInTheHostEnvironment) {
  namespace fs = std::filesystem;
  // The process id in the name keeps test processes that run at the same time out of each other's
  // directories.
  const fs::path root = fs::temp_directory_path() / ("vesko-host-modules-" + std::to_string(::getpid()));
  fs::create_directories(root / "game");
  // The module counts its own evaluations, so a second load that ran it again would show up as 2.
  // The stream is a temporary and is closed at the end of the statement, before anything reads the
  // file.
  std::ofstream(root / "game" / "index.js") << "global.loaded = (global.loaded || 0) + 1; module.exports = {};";
  engine::script::DefaultModuleLoader::SetHostRoots({root});
  // A second source for modules that are not on disk. It answers to "packaged.js" although the
  // script asks for 'packaged', so the loader has added the extension by then.
  engine::script::DefaultModuleLoader::SetHostExtraSource([](std::string_view path) -> std::optional<std::string> {
    if (path == "packaged.js") return "global.packaged = 'from the package';";
    return std::nullopt;
  });
  auto host = StartedHost();
  host->Eval("global.viaEval = 1;");
  EXPECT_EQ(Js(*host, "return viaEval"), "1");
  // Unlike InitScript, Eval hands a script error to its caller.
  EXPECT_THROW(host->Eval("throw new Error('eval failure')"), engine::script::ScriptError);
  EXPECT_EQ(Js(*host,
               "Vesko.GlobalGame.LoadModule('game'); Vesko.GlobalGame.LoadModule('game/index.js');"
               "Vesko.GlobalGame.LoadModule('packaged'); return loaded + ',' + packaged"),
            "1,from the package");
  std::string missing =
      Js(*host, "try { Vesko.GlobalGame.LoadModule('nowhere'); return 'found' } catch (e) { return e.message }");
  // The prefix marks an error raised in C++ and passed on to the script as a JavaScript exception.
  EXPECT_EQ(missing.rfind("[host] ", 0), 0u) << missing;
  EXPECT_NE(missing.find("nowhere"), std::string::npos) << missing;

  // Without InitScript there is no environment to run in, and both calls report that as a logic
  // error.
  auto bare = MakeHost();
  EXPECT_THROW(bare->Eval("1"), std::logic_error);
  EXPECT_THROW(bare->LoadModule("game"), std::logic_error);
  fs::remove_all(root);
}

// A plain HTTP GET on 127.0.0.1; the response head and body, "" when nothing answers.
std::string HttpGet(int port, const std::string& path) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return "";
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Limits each receive to ten seconds, so a server that accepts but stays silent ends the loop
  // instead of hanging the test.
  timeval timeout{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string response;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    if (::send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
      char buffer[4096];
      ssize_t n;
      // Reading ends when the peer closes (0), on an error or timeout (-1), or through the break
      // once the body is complete. The length check is needed because the server may keep the
      // connection open after answering.
      while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
        response.append(buffer, static_cast<size_t>(n));
        const size_t head = response.find("\r\n\r\n");
        const size_t field = response.find("Content-Length: ");
        // The field must lie before the blank line, so the same words in a body do not count. With
        // the head ending at 100 and a length of 50, the answer is complete at 100 + 4 + 50 = 154
        // bytes; 16 is the length of "Content-Length: ".
        if (head != std::string::npos && field != std::string::npos && field < head &&
            response.size() >= head + 4 + std::stoul(response.substr(field + 16))) {
          break;
        }
      }
    }
  }
  ::close(fd);
  return response;
}

TEST_F(HostTest, TheInspectorOpensOnlyWhenAPortIsGiven) {
  auto quiet = StartedHost();
  EXPECT_EQ(quiet->environment()->debugPort(), -1);
  quiet->Dispose();

  // Port 0 stands for a free port, so parallel test runs cannot clash on 9222.
  auto host = StartedHost("function visibleInDevTools() {}", 0);
  // The environment reports the port it was really given, not the 0 that was asked for.
  const int port = host->environment()->debugPort();
  ASSERT_GT(port, 0);
  const std::string list = HttpGet(port, "/json/list");
  EXPECT_NE(list.find("200 OK"), std::string::npos) << list;
  EXPECT_NE(list.find("webSocketDebuggerUrl"), std::string::npos) << list;
  host->Dispose();
  // Nothing listens any more after Dispose, so the connection fails and HttpGet returns an empty
  // string.
  EXPECT_EQ(HttpGet(port, "/json/list"), "");
}

}  // namespace
