// Shared set-up of the boot-flow tests: a real HTTPS loopback content server
// serving packages built by vesko-pack, an application with its own folders,
// and helpers that run the boot frame by frame.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/core.h"
#include "platform/net/net.h"
#include "platform/packages/packages.h"
#include "shell/boot/BootLoader.h"
#include "shell/boot/GlobalGame.h"
#include "shell/boot/JsBridge.h"
#include "shell/boot/PackageServices.h"
#include "shell/boot/RedirectBootScene.h"
#include "support/test_server.h"
#include "tools/pack/pack.h"

namespace vesko::test {

namespace fs = std::filesystem;
using engine::LogLevel;
using vesko::test::TempDir;
using vesko::test::TestServer;

inline constexpr const char* kPackage = "DefaultPackage";

// The built-in script says which one ran and which source map came with it.
inline const std::string kBuiltInScript =
    "console.log('builtin script ran, map=' + (typeof cacheSourceMap === 'undefined' ? 'none' : "
    "JSON.stringify(cacheSourceMap)));";

inline std::string ScriptLogging(const std::string& who) {
  return "console.log('" + who +
         " script ran, map=' + (typeof cacheSourceMap === 'undefined' ? 'none' : "
         "JSON.stringify(cacheSourceMap)));";
}

class BootTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new TestServer();
    content_ = new TempDir("vesko-boot-server");
    server_->ServeDirectory(content_->path());
  }
  static void TearDownTestSuite() {
    delete server_;
    delete content_;
    server_ = nullptr;
    content_ = nullptr;
  }

  void SetUp() override {
    static int counter = 0;
    prefix_ = "/t" + std::to_string(++counter);
    NewProcess();
    engine::PlayerPrefs::DeleteAll();
    engine::net::HttpClient::Instance().SetCaBundle(server_->ca_file());
    src_.Write("Assets/Res/JS/bundle.txt", kBuiltInScript);
    src_.Write("Assets/Res/Text/hello.txt", "hello");
  }

  void TearDown() override {
    engine::Engine::Reset();
    engine::AssetPackageManager::Shutdown();
    engine::net::HttpClient::Instance().AbortAll();
    vesko::PackageServices::StreamingAssetsHelper::Reset();
    engine::Resources::UnloadUnusedAssetsNow();
  }

  // What a process restart resets; files on disk and the server stay.
  void NewProcess(bool editor = false) {
    engine::Engine::Reset();
    engine::AssetPackageManager::Shutdown();
    engine::net::HttpClient::Instance().AbortAll();
    vesko::PackageServices::StreamingAssetsHelper::Reset();
    engine::Resources::UnloadUnusedAssetsNow();
    vesko::RedirectBootScene::isLoadBoot = false;
    vesko::GlobalGame::scriptUrl.clear();
    vesko::GlobalGame::appState.clear();
    vesko::GlobalGame::tempState.clear();
    vesko::GlobalGame::isAutoRefresh = false;
    vesko::GlobalGame::isDebugMode = true;
    vesko::GlobalGame::enableSteam = false;
    Configure(editor);
  }

  void Configure(bool editor, bool withDataFolder = true) {
    engine::ApplicationSettings s;
    s.isEditor = editor;
    s.platform = editor ? engine::RuntimePlatform::LinuxEditor : engine::RuntimePlatform::LinuxPlayer;
    if (withDataFolder) s.persistentDataPath = app_ / "data";
    s.streamingAssetsPath = app_ / "StreamingAssets";
    s.resourcesPath = app_ / "Resources";
    engine::Application::Configure(s);
  }

  // The package onto the server under this test's prefix; with `builtin`
  // also into the application's built-in folder and list.
  vesko::pack::Result Pack(const std::string& version, bool builtin = false) {
    vesko::pack::Options o;
    o.source = src_.path();
    o.package = kPackage;
    o.version = version;
    o.out = content_->path() / prefix_.substr(1);
    if (builtin) {
      o.builtin = app_ / "StreamingAssets";
      o.resources = app_ / "Resources";
    }
    return vesko::pack::BuildPackage(o);
  }

  // A file on the content server under this test's prefix.
  std::string Serve(const std::string& rel, const std::string& body) {
    content_->Write(prefix_.substr(1) + "/" + rel, body);
    return ServedUrl(rel);
  }
  std::string ServedUrl(const std::string& rel) const { return server_->url(prefix_ + "/" + rel); }
  std::string ServedPath(const std::string& rel) const { return prefix_ + "/" + rel; }
  fs::path ServedFile(const std::string& rel) const { return content_->path() / prefix_.substr(1) / rel; }
  std::string HostBase() const { return server_->url(prefix_); }

  fs::path CacheBundles() const { return app_ / "data" / "packages" / kPackage / "bundles"; }

  // "BootScene" with one boot component whose designer fields are `fields`
  // (JSON), as the scene file gives them.
  static void RegisterBootScene(const std::string& fields) {
    const std::string scene = R"({"format": "vesko-scene", "version": 1, "objects": [{"name": "Boot", "id": "1",
        "components": [{"type": "Vesko.BootLoader", "fields": )" +
                              fields + "}]}]}";
    engine::SceneManager::RegisterScene(
        "BootScene", [scene](engine::Scene& s) { engine::SceneFile::LoadText(s, scene, "BootScene"); });
  }

  std::string OfflineFields() const { return R"({"playMode": 1})"; }
  std::string HostFields() const { return R"({"playMode": 2, "resHostServer": ")" + HostBase() + "\"}"; }

  // Loads "BootScene" and returns its boot component (not started yet).
  static std::shared_ptr<vesko::BootLoader> StartBoot(const std::string& fields) {
    RegisterBootScene(fields);
    engine::SceneManager::LoadScene("BootScene");
    return engine::FindObjectOfType<vesko::BootLoader>();
  }

  // Runs frames until `done` holds; the limit only guards against a hang.
  static bool RunUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) {
        ADD_FAILURE() << "condition not reached in time";
        return false;
      }
      engine::Engine::RunFrame(0.02f);
      engine::net::HttpClient::Instance().Poll(1);
    }
    return true;
  }
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      engine::Engine::RunFrame(0.02f);
      engine::net::HttpClient::Instance().Poll(0);
    }
  }

  static bool HostAlive() { return engine::IsAlive(vesko::JsBridge::instance()); }

  // The exact line of this level.
  static bool HasLine(const engine::LogCapture& log, LogLevel level, const std::string& line) {
    for (const auto& [l, text] : log.lines())
      if (l == level && text == line) return true;
    return false;
  }
  static std::string FirstLineStarting(const engine::LogCapture& log, LogLevel level, const std::string& prefix) {
    for (const auto& [l, text] : log.lines())
      if (l == level && text.starts_with(prefix)) return text;
    return {};
  }
  static size_t LinesStarting(const engine::LogCapture& log, const std::string& prefix) {
    size_t n = 0;
    for (const auto& [l, text] : log.lines())
      if (text.starts_with(prefix)) ++n;
    return n;
  }

  static inline TestServer* server_ = nullptr;
  static inline TempDir* content_ = nullptr;
  std::string prefix_;
  TempDir app_{"vesko-boot-app"};
  TempDir src_{"vesko-boot-src"};
};

}  // namespace vesko::test
