// The boot chain end to end: package start, version, manifest, download and
// clean-up against a real HTTPS content server, the script address, the
// script and source-map fetches, and the script host it ends with.
#include <fstream>
#include <optional>

#include "boot_test_support.h"
#include "platform/script/script.h"

namespace vesko::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Collects what the boot passes to OnError, through a real script function.
class ErrorCatcher {
 public:
  ErrorCatcher() {
    env_ = engine::script::ScriptEnvironment::Create(
        std::make_shared<engine::script::DefaultModuleLoader>(std::vector<fs::path>{}), -1);
    engine::script::ScriptEnvironment::Scope scope(*env_);
    auto fn = env_->Evaluate("globalThis.errors = []; (m) => { errors.push(m); }", "catcher");
    callback_ = engine::script::detail::Conv<engine::script::TextCallback>::From(env_->isolate(), fn, env_->index());
  }
  const engine::script::TextCallback& callback() const { return callback_; }
  std::string Received() {
    engine::script::ScriptEnvironment::Scope scope(*env_);
    v8::String::Utf8Value text(env_->isolate(), env_->Evaluate("errors.join('|')", "catcher"));
    return *text ? std::string(*text, static_cast<size_t>(text.length())) : std::string();
  }

 private:
  std::unique_ptr<engine::script::ScriptEnvironment> env_;
  engine::script::TextCallback callback_;
};

// ---------------------------------------------------------------- host mode

TEST_F(BootTest, HostModeBootDownloadsCleansUpAndRunsTheBuiltInScript) {
  auto built = Pack("v1");
  int64_t bytes = 0;
  for (const auto& b : built.manifest.bundles) bytes += static_cast<int64_t>(b.size);
  // A file of an older version in the cache: only a download clears it.
  fs::create_directories(CacheBundles());
  { std::ofstream(CacheBundles() / "old_version.bundle") << "old"; }

  {
    engine::LogCapture log;
    StartBoot(HostFields());
    ASSERT_TRUE(RunUntil([&] { return log.Contains(LogLevel::Info, "builtin script ran"); }));
    EXPECT_TRUE(HostAlive());
    EXPECT_TRUE(HasLine(log, LogLevel::Info, "totalDownloadCount" + std::to_string(built.manifest.bundles.size())));
    EXPECT_TRUE(HasLine(log, LogLevel::Info, "totalDownloadSize" + std::to_string(bytes)));
    EXPECT_TRUE(HasLine(log, LogLevel::Info, "加载脚本地址"));
    EXPECT_TRUE(HasLine(log, LogLevel::Info, "加载内置脚本"));
    EXPECT_TRUE(HasLine(log, LogLevel::Info, "builtin script ran, map=none"));
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
    // The version request is time-stamped; the files came from the platform folder.
    auto version = server_->last_request(ServedPath("pc/DefaultPackage.version"));
    ASSERT_TRUE(version);
    EXPECT_TRUE(version->query.count("t"));
    for (const auto& b : built.manifest.bundles) {
      EXPECT_EQ(server_->hits(ServedPath("pc/" + b.name)), 1) << b.name;
      EXPECT_TRUE(fs::exists(CacheBundles() / b.name));
    }
    EXPECT_FALSE(fs::exists(CacheBundles() / "old_version.bundle"));
    // Off the editor the debug flag is off, whatever the designer set.
    EXPECT_FALSE(vesko::GlobalGame::isDebugMode);
    EXPECT_FALSE(vesko::GlobalGame::isAutoRefresh);
    EXPECT_EQ(vesko::GlobalGame::scriptUrl, "");
    // The host outlives scene loads.
    auto host = vesko::JsBridge::instance();
    engine::SceneManager::LoadScene("Elsewhere", [](engine::Scene&) {});
    EXPECT_TRUE(engine::IsAlive(host));
    EXPECT_EQ(host->sceneObject()->Name(), "[JsBridge]");
  }

  // The next process finds everything cached: nothing to download, no
  // clean-up (a stray file stays).
  NewProcess();
  server_->ResetHits();
  { std::ofstream(CacheBundles() / "old_version.bundle") << "old"; }
  engine::LogCapture log;
  StartBoot(HostFields());
  ASSERT_TRUE(RunUntil([&] { return log.Contains(LogLevel::Info, "builtin script ran"); }));
  EXPECT_EQ(LinesStarting(log, "totalDownloadCount"), 0u);
  EXPECT_EQ(LinesStarting(log, "totalDownloadSize"), 0u);
  for (const auto& b : built.manifest.bundles) EXPECT_EQ(server_->hits(ServedPath("pc/" + b.name)), 0);
  EXPECT_TRUE(fs::exists(CacheBundles() / "old_version.bundle"));
  EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

TEST_F(BootTest, AFileFailingTwiceArrivesOnTheThirdTryAndTheBootGoesOn) {
  auto built = Pack("v1");
  const std::string name = built.manifest.bundles.front().name;
  server_->FailTimes(ServedPath("pc/" + name), 2, 503);
  engine::LogCapture log;
  StartBoot(HostFields());
  ASSERT_TRUE(RunUntil([&] { return log.Contains(LogLevel::Info, "builtin script ran"); }));
  EXPECT_EQ(server_->hits(ServedPath("pc/" + name)), 3);
  EXPECT_EQ(LinesStarting(log, "Update Fails Error:"), 0u);
}

// ---------------------------------------------------------------- failed steps

TEST_F(BootTest, EveryFailedPackageStepReportsItsPrefixAndEndsTheBoot) {
  struct Case {
    const char* prefix;
    std::function<std::string()> prepare;  // returns the designer fields
    std::string detail;                    // part of the manager's text
  };
  std::string neverArrives;  // its path on the server
  const std::vector<Case> cases = {
      {"Init Error:", [&] { return OfflineFields(); }, "built-in package version file not found"},
      {"Update Ver Error:", [&] { return HostFields(); }, ""},
      {"Update Manifest Error:",
       [&] {
         Pack("v1");
         fs::remove(ServedFile("pc/" + engine::PackageManifest::ManifestFileName(kPackage, "v1")));
         return HostFields();
       },
       ""},
      {"Update Fails Error:",
       [&] {
         auto built = Pack("v1");
         const std::string name = built.manifest.bundles.back().name;
         neverArrives = ServedPath("pc/" + name);
         fs::remove(ServedFile("pc/" + name));
         return HostFields();
       },
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefix);
    prefix_ += "x";  // a fresh, empty server folder per case
    NewProcess();
    std::error_code ec;
    fs::remove_all(app_ / "data", ec);
    const std::string fields = c.prepare();
    ErrorCatcher catcher;
    engine::LogCapture log;
    auto boot = StartBoot(fields);
    ASSERT_TRUE(boot);
    boot->OnError = catcher.callback();
    ASSERT_TRUE(RunUntil([&] { return !FirstLineStarting(log, LogLevel::Info, c.prefix).empty(); }));
    const std::string line = FirstLineStarting(log, LogLevel::Info, c.prefix);
    EXPECT_GT(line.size(), std::string(c.prefix).size()) << "the manager's text follows the prefix";
    if (!c.detail.empty()) {
      EXPECT_THAT(line, HasSubstr(c.detail));
    }
    EXPECT_EQ(catcher.Received(), line);
    // The chain ended there.
    Frames(30);
    EXPECT_FALSE(log.Contains(LogLevel::Info, "加载脚本地址"));
    EXPECT_FALSE(HostAlive());
    EXPECT_EQ(catcher.Received(), line);
  }
  // The file that never arrived was tried once and retried three times.
  EXPECT_EQ(server_->hits(neverArrives), 4);
}

TEST_F(BootTest, StartsTheManagerRefusesEndTheBootWithoutAMessage) {
  struct Case {
    const char* name;
    std::string fields;
  };
  const std::vector<Case> cases = {
      {"editor simulation outside the editor", R"({"playMode": 0})"},
      {"web mode outside the web player", R"({"playMode": 3, "resHostServer": "https://127.0.0.1:1"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NewProcess();
    ErrorCatcher catcher;
    engine::LogCapture log;
    auto boot = StartBoot(c.fields);
    boot->OnError = catcher.callback();
    ASSERT_TRUE(RunUntil([&] { return log.Count(LogLevel::Error) > 0; }));
    Frames(10);
    EXPECT_EQ(LinesStarting(log, "Init Error:"), 0u);
    EXPECT_EQ(catcher.Received(), "");
    EXPECT_FALSE(HostAlive());
    EXPECT_TRUE(engine::AssetPackageManager::IsInitialized());
    EXPECT_TRUE(engine::AssetPackageManager::ContainsPackage(kPackage));
  }
}

// ---------------------------------------------------------------- the script address

TEST_F(BootTest, StoredAddressAndDebugAddressCases) {
  Pack("v1", /*builtin=*/true);
  const std::string game = Serve("js/game.js", ScriptLogging("fetched"));
  Serve("js/game.js.map", R"({"version":3,"file":"game.js"})");
  const std::string debug = Serve("js/debug.js", ScriptLogging("debug"));
  const std::string gameInner = ServedUrl("js/[1]game.js");

  struct Case {
    const char* name;
    bool editor;
    bool debugField;
    std::string debugUrl;
    std::optional<std::string> stored;  // nothing: no stored value
    std::string address;                // chosen address ("" none)
    std::string ran;                    // "fetched", "debug" or "builtin"
    std::optional<std::string> storedAfter;
    bool debugFlag;
  };
  const std::string tagged = "[1]" + game;
  const std::vector<Case> cases = {
      {"first run", false, false, "", std::nullopt, "", "builtin", std::nullopt, false},
      {"tagged with spaces and quotes around", false, false, "", "  \"\"" + tagged + "\"  ", game, "fetched",
       "  \"\"" + tagged + "\"  ", false},
      {"space between the quote and the tag", false, false, "", "\" " + tagged + "\"", "", "builtin", std::nullopt,
       false},
      {"another client version", false, false, "", "[2]" + game, "", "builtin", std::nullopt, false},
      {"no tag at all", false, false, "", game, "", "builtin", std::nullopt, false},
      {"the tag alone", false, false, "", "[1]", "", "builtin", "[1]", false},
      {"the tag inside the address too", false, false, "", "[1]" + gameInner, game, "fetched", "[1]" + gameInner,
       false},
      {"device build with the debug flag left on", false, true, debug, tagged, game, "fetched", tagged, false},
      {"editor with the debug flag and a debug address", true, true, debug, "untagged", debug, "debug", "untagged",
       true},
      {"editor with the debug flag and no debug address", true, true, "", tagged, game, "fetched", tagged, true},
      {"editor without the debug flag", true, false, debug, tagged, game, "fetched", tagged, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NewProcess(c.editor);
    engine::PlayerPrefs::DeleteAll();
    if (c.stored) engine::PlayerPrefs::SetString("$SCRIPT_URL", *c.stored);
    std::vector<int> ports;
    int hook = engine::script::ScriptEnvironment::AddCreationHook(
        [&](engine::script::ScriptEnvironment& env) { ports.push_back(env.debugPort()); });
    server_->ResetHits();
    engine::LogCapture log;
    nlohmann::json fields = {{"playMode", 1}, {"isDebugMode", c.debugField}, {"debugScriptUrl", c.debugUrl}};
    StartBoot(fields.dump());
    const bool done = RunUntil([&] { return log.Contains(LogLevel::Info, c.ran + " script ran"); });
    engine::script::ScriptEnvironment::RemoveHook(hook);
    ASSERT_TRUE(done);
    EXPECT_TRUE(HasLine(log, LogLevel::Info, "加载脚本地址" + c.address));
    EXPECT_EQ(vesko::GlobalGame::scriptUrl, c.address);
    EXPECT_EQ(vesko::GlobalGame::isDebugMode, c.debugFlag);
    EXPECT_EQ(vesko::GlobalGame::isAutoRefresh, c.debugFlag);
    EXPECT_EQ(engine::PlayerPrefs::HasKey("$SCRIPT_URL"), c.storedAfter.has_value());
    if (c.storedAfter) {
      EXPECT_EQ(engine::PlayerPrefs::GetString("$SCRIPT_URL"), *c.storedAfter);
    }
    // Only the chosen address (and its source map) was asked for.
    EXPECT_EQ(server_->hits(ServedPath("js/game.js")), c.address == game ? 1 : 0);
    EXPECT_EQ(server_->hits(ServedPath("js/game.js.map")), c.address == game ? 1 : 0);
    EXPECT_EQ(server_->hits(ServedPath("js/debug.js")), c.address == debug ? 1 : 0);
    EXPECT_EQ(server_->hits(ServedPath("js/[1]game.js")), 0);
    if (c.address == game) {
      EXPECT_TRUE(HasLine(log, LogLevel::Info, R"(fetched script ran, map={"version":3,"file":"game.js"})"));
    }
    // debug.js has no source map on the server.
    EXPECT_EQ(FirstLineStarting(log, LogLevel::Info, "sourcemap not found:").empty(), c.address != debug);
    if (c.address.empty()) {
      EXPECT_EQ(server_->total_hits(), 0);
      EXPECT_TRUE(HasLine(log, LogLevel::Info, "加载内置脚本"));
    }
    // The debugger port is asked for exactly when the flag is on (it may
    // be taken on this machine, which the environment reports).
    ASSERT_EQ(ports.size(), 1u);
    if (c.debugFlag) {
      EXPECT_TRUE(ports[0] == 9222 || log.Contains(LogLevel::Error, "could not listen on 127.0.0.1:9222"));
    } else {
      EXPECT_EQ(ports[0], -1);
      EXPECT_FALSE(log.Contains(LogLevel::Error, "could not listen"));
    }
  }
}

// ---------------------------------------------------------------- fetches

TEST_F(BootTest, AMissingScriptRunsTheBuiltInBundleWithTheFetchedSourceMap) {
  Pack("v1", true);
  const std::string missing = ServedUrl("js/missing.js");
  Serve("js/missing.js.map", R"({"version":3,"file":"missing.js"})");
  engine::PlayerPrefs::SetString("$SCRIPT_URL", "[1]" + missing);
  engine::LogCapture log;
  StartBoot(OfflineFields());
  ASSERT_TRUE(RunUntil([&] { return log.Contains(LogLevel::Info, "builtin script ran"); }));
  const std::string line = FirstLineStarting(log, LogLevel::Error, "check script error:");
  EXPECT_THAT(line, StartsWith("check script error:"));
  EXPECT_TRUE(line.ends_with(missing)) << line;
  EXPECT_GT(line.size(), std::string("check script error:").size() + missing.size()) << "the reason comes first";
  EXPECT_TRUE(HasLine(log, LogLevel::Info, "加载内置脚本"));
  EXPECT_TRUE(HasLine(log, LogLevel::Info, R"(builtin script ran, map={"version":3,"file":"missing.js"})"));
  EXPECT_EQ(vesko::GlobalGame::scriptUrl, missing);
  EXPECT_EQ(log.Count(LogLevel::Error), 1u);
}

TEST_F(BootTest, ASourceMapThatIsNotAJsonObjectIsNeverEvaluated) {
  Pack("v1", true);
  const std::string missing = ServedUrl("js/missing.js");
  const std::vector<std::string> maps = {"0; console.log('injected')", "[1, 2]", "{\"version\": 3} trailing",
                                         "\"text\""};
  for (const auto& map : maps) {
    SCOPED_TRACE(map);
    NewProcess();
    Serve("js/missing.js.map", map);
    engine::PlayerPrefs::SetString("$SCRIPT_URL", "[1]" + missing);
    engine::LogCapture log;
    StartBoot(OfflineFields());
    ASSERT_TRUE(RunUntil([&] { return log.Contains(LogLevel::Info, "builtin script ran"); }));
    EXPECT_TRUE(HasLine(log, LogLevel::Info, "builtin script ran, map=none"));
    EXPECT_TRUE(HasLine(log, LogLevel::Info, "sourcemap not found:the source map is not a JSON object"));
    EXPECT_FALSE(log.Contains(LogLevel::Info, "injected"));
    EXPECT_FALSE(log.Contains(LogLevel::Error, "JSBridge:"));
  }
}

TEST_F(BootTest, AnEmptyScriptBodyOrAMissingMapFallsBackQuietly) {
  Pack("v1", true);
  const std::string empty = Serve("js/empty.js", "");
  engine::PlayerPrefs::SetString("$SCRIPT_URL", "[1]" + empty);
  engine::LogCapture log;
  StartBoot(OfflineFields());
  ASSERT_TRUE(RunUntil([&] { return log.Contains(LogLevel::Info, "builtin script ran"); }));
  EXPECT_TRUE(HasLine(log, LogLevel::Info, "builtin script ran, map=none"));
  // A missing source map is information, not an error.
  EXPECT_FALSE(FirstLineStarting(log, LogLevel::Info, "sourcemap not found:").empty());
  EXPECT_EQ(log.Count(LogLevel::Error), 0u);
  EXPECT_EQ(server_->hits(ServedPath("js/empty.js")), 1);
}

TEST_F(BootTest, AnAddressWithoutHttpsIsNeverRequested) {
  Pack("v1", true);
  TestServer plain(vesko::test::TestServerOptions{.tls = false, .certificate = std::nullopt});
  TempDir served("vesko-boot-plain");
  served.Write("js/game.js", ScriptLogging("plain"));
  served.Write("js/game.js.map", "{}");
  plain.ServeDirectory(served.path());
  struct Case {
    std::string address;
  };
  const std::vector<Case> cases = {{plain.url("/js/game.js")}, {"ftp://127.0.0.1/js/game.js"}, {"game.js"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    NewProcess();
    engine::PlayerPrefs::SetString("$SCRIPT_URL", "[1]" + c.address);
    engine::LogCapture log;
    StartBoot(OfflineFields());
    ASSERT_TRUE(RunUntil([&] { return log.Contains(LogLevel::Info, "builtin script ran"); }));
    const std::string reason = vesko::BootLoader::RefusedAddressReason(c.address);
    ASSERT_FALSE(reason.empty());
    EXPECT_THAT(reason, HasSubstr("https"));
    EXPECT_TRUE(HasLine(log, LogLevel::Error, "check script error:" + reason + c.address));
    EXPECT_TRUE(HasLine(log, LogLevel::Info, "sourcemap not found:" + reason));
    EXPECT_EQ(vesko::GlobalGame::scriptUrl, c.address);
  }
  // An https address that redirects to plain http is not followed there.
  server_->Handle(ServedPath("js/redirect.js"), [&](const vesko::test::TestRequest&) {
    vesko::test::TestResponse r;
    r.status = 302;
    r.headers = {{"Location", plain.url("/js/game.js")}};
    return r;
  });
  NewProcess();
  const std::string redirecting = ServedUrl("js/redirect.js");
  engine::PlayerPrefs::SetString("$SCRIPT_URL", "[1]" + redirecting);
  engine::LogCapture log;
  StartBoot(OfflineFields());
  ASSERT_TRUE(RunUntil([&] { return log.Contains(LogLevel::Info, "builtin script ran"); }));
  const std::string line = FirstLineStarting(log, LogLevel::Error, "check script error:");
  EXPECT_TRUE(line.ends_with(redirecting)) << line;
  EXPECT_EQ(server_->hits(ServedPath("js/redirect.js")), 1);
  EXPECT_EQ(plain.total_hits(), 0);
  // Upper-case schemes are https too.
  EXPECT_EQ(vesko::BootLoader::RefusedAddressReason("HTTPS://example.com/a.js"), "");
}

TEST_F(BootTest, AnEmptyOrMissingBuiltInScriptEndsTheBootWithoutAHost) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    bool errorLogged;
  };
  const std::vector<Case> cases = {
      {"empty text", [&] { src_.Write("Assets/Res/JS/bundle.txt", ""); }, false},
      {"no such asset", [&] { fs::remove(src_ / "Assets/Res/JS/bundle.txt"); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NewProcess();
    std::error_code ec;
    fs::remove_all(app_ / "StreamingAssets", ec);
    fs::remove_all(app_ / "Resources", ec);
    c.prepare();
    Pack("v1", true);
    engine::LogCapture log;
    StartBoot(OfflineFields());
    ASSERT_TRUE(RunUntil([&] { return log.Contains(LogLevel::Info, "加载内置脚本"); }));
    Frames(30);
    EXPECT_FALSE(HostAlive());
    EXPECT_EQ(engine::SceneObject::Find("[JsBridge]"), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error) > 0, c.errorLogged);
  }
}

// ---------------------------------------------------------------- designer fields

TEST_F(BootTest, TheBootSceneFileSetsTheDesignerFields) {
  auto boot = StartBoot(R"({"debugScriptUrl": "https://d/x.js", "isDebugMode": true,
                           "resHostServer": "https://cdn", "playMode": "HostPlayMode"})");
  ASSERT_TRUE(boot);
  const auto fields = nlohmann::json::parse(engine::ComponentRegistry::Instance().ReadFields(*boot));
  EXPECT_EQ(fields["debugScriptUrl"], "https://d/x.js");
  EXPECT_EQ(fields["isDebugMode"], true);
  EXPECT_EQ(fields["resHostServer"], "https://cdn");
  EXPECT_EQ(fields["playMode"], "HostPlayMode");
  EXPECT_FALSE(fields.contains("packageName"));
  EXPECT_EQ(boot->packageName(), "DefaultPackage");
  const auto& headings = vesko::BootLoader::InspectorHeadings();
  ASSERT_EQ(headings.size(), 4u);
  EXPECT_EQ(headings[0], (std::pair<std::string, std::string>{"debugScriptUrl", "调试脚本地址"}));
  EXPECT_EQ(headings[1], (std::pair<std::string, std::string>{"isDebugMode", "开启调试模式"}));
  EXPECT_EQ(headings[2], (std::pair<std::string, std::string>{"resHostServer", "资源服务器地址"}));
  EXPECT_EQ(headings[3], (std::pair<std::string, std::string>{"playMode", "资源加载方式"}));
  const auto* info = engine::ComponentRegistry::Instance().Find("Vesko.BootLoader");
  ASSERT_NE(info, nullptr);
  for (const auto& [field, heading] : headings) EXPECT_NE(info->FindField(field), nullptr) << field;
}

TEST(StoredAddress, TrimmingAndTagRemoval) {
  struct Case {
    std::string stored;
    bool tagged;
    std::string address;
  };
  const std::vector<Case> cases = {
      {"", false, ""},
      {"[1]https://a/b.js", true, "https://a/b.js"},
      {" \t\n[1]https://a/b.js \r\n", true, "https://a/b.js"},
      {"\"\"\"[1]https://a/b.js\"", true, "https://a/b.js"},
      {"\" [1]https://a/b.js\"", false, ""},
      {"\"[1] https://a/b.js \"", true, " https://a/b.js "},
      {" \" [1]x\" ", false, ""},
      {"\"  [1]x\"", false, ""},
      {"[1]", true, ""},
      {"[1][1][1]", true, ""},
      {"[1]https://a/[1]b[1].js", true, "https://a/b.js"},
      {"[10]https://a", false, ""},
      {"[2]https://a", false, ""},
      {"x[1]https://a", false, ""},
      {"\"", false, ""},
      // White space beyond ASCII: no-break, ideographic, line separator.
      {"\u3000\u00A0[1]https://a/b.js\u2028 \u3000", true, "https://a/b.js"},
      {"\u3000\"\"[1]https://a/b.js\"\u00A0", true, "https://a/b.js"},
      {"\"\u3000[1]x\"", false, ""},
      {"[1]https://a/\u00A0b.js\u00A0\"\u3000\"", true, "https://a/\u00A0b.js\u00A0\"\u3000"},
  };
  for (const auto& c : cases) {
    bool tagged = !c.tagged;
    EXPECT_EQ(vesko::BootLoader::AddressFromStoredValue(c.stored, &tagged), c.address) << c.stored;
    EXPECT_EQ(tagged, c.tagged) << c.stored;
  }
}

}  // namespace
}  // namespace vesko::test
