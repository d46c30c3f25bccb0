// The splash countdown, the redirect to "BootScene" and a second boot in the
// same process.
#include "boot_test_support.h"
#include "shell/boot/LogoScene.h"

namespace vesko::test {
namespace {

// Counts the loads of one scene.
class LoadCounter {
 public:
  explicit LoadCounter(std::string scene) : scene_(std::move(scene)) {
    id_ = engine::SceneManager::AddSceneLoadedListener([this](engine::Scene& s) {
      if (s.name() == scene_) ++count_;
    });
  }
  ~LoadCounter() { engine::SceneManager::RemoveSceneLoadedListener(id_); }
  int count() const { return count_; }

 private:
  std::string scene_;
  int id_ = 0;
  int count_ = 0;
};

// Sits on the hub's object and notes whether the script host was still
// there when it went: the hub's components must end before the host does.
class HostSeenAtDestroy : public engine::SceneComponent {
 public:
  static inline int destroyed = 0;
  static inline bool hostAlive = false;

 protected:
  void OnDestroy() override {
    ++destroyed;
    hostAlive = engine::IsAlive(vesko::JsBridge::instance());
  }
};

TEST_F(BootTest, SplashLoadsTheBootSceneOnTheFrameTheDelayReachesZero) {
  struct Case {
    float delta;
    int frames;  // the frame that loads "BootScene"
  };
  // Deltas whose repeated subtraction from 2 hits 0 exactly, and one that
  // passes below it.
  const std::vector<Case> cases = {{0.5f, 4}, {0.25f, 8}, {0.125f, 16}, {2.0f, 1}, {0.3f, 7}, {5.0f, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.delta);
    NewProcess();
    engine::SceneManager::RegisterScene("BootScene", [](engine::Scene&) {});
    engine::SceneManager::RegisterScene(
        "Splash", [](engine::Scene&) { engine::SceneObject::Create("Logo")->AddComponent<vesko::LogoScene>(); });
    engine::SceneManager::LoadScene("Splash");
    auto logo = engine::FindObjectOfType<vesko::LogoScene>();
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->delay, 2.0f);
    LoadCounter boots("BootScene");
    for (int frame = 1; frame < c.frames; ++frame) {
      engine::Engine::RunFrame(c.delta);
      ASSERT_EQ(boots.count(), 0) << "frame " << frame << ", delay " << logo->delay;
      EXPECT_GT(logo->delay, 0.0f);
    }
    engine::Engine::RunFrame(c.delta);
    EXPECT_EQ(boots.count(), 1);
    EXPECT_LE(logo->delay, 0.0f);
    if (c.delta == 0.5f) {
      EXPECT_EQ(logo->delay, 0.0f);
    }
    EXPECT_FALSE(engine::IsAlive(logo));
    EXPECT_EQ(engine::SceneManager::GetActiveScene().name(), "BootScene");
  }
}

TEST_F(BootTest, SplashCountsScaledFrameTime) {
  engine::SceneManager::RegisterScene("BootScene", [](engine::Scene&) {});
  engine::SceneObject::Create("Logo")->AddComponent<vesko::LogoScene>();
  LoadCounter boots("BootScene");
  engine::Time::SetTimeScale(0.5f);
  for (int i = 0; i < 7; ++i) engine::Engine::RunFrame(0.5f);
  EXPECT_EQ(boots.count(), 0);
  engine::Engine::RunFrame(0.5f);
  EXPECT_EQ(boots.count(), 1);
}

TEST_F(BootTest, OnlyTheFirstRedirectWithoutAHubReloadsTheBootScene) {
  LoadCounter boots("BootScene");
  engine::SceneManager::RegisterScene("BootScene", [](engine::Scene&) {});
  engine::SceneManager::RegisterScene("Game", [](engine::Scene&) {
    engine::SceneObject::Create("A")->AddComponent<vesko::RedirectBootScene>();
    engine::SceneObject::Create("B")->AddComponent<vesko::RedirectBootScene>();
  });
  engine::SceneManager::LoadScene("Game");
  Frames(3);
  EXPECT_EQ(boots.count(), 1);
  EXPECT_TRUE(vesko::RedirectBootScene::isLoadBoot);
  // Later redirects in the same process do nothing.
  engine::SceneManager::LoadScene("Game");
  Frames(3);
  EXPECT_EQ(boots.count(), 1);
  EXPECT_TRUE(vesko::RedirectBootScene::isLoadBoot);
}

TEST_F(BootTest, ALiveHubKeepsTheRedirectQuiet) {
  LoadCounter boots("BootScene");
  engine::SceneManager::RegisterScene("BootScene", [](engine::Scene&) {});
  engine::SceneObject::Create("Hub")->AddComponent<vesko::GlobalGame>();
  ASSERT_TRUE(engine::IsAlive(vesko::GlobalGame::Instance()));
  engine::SceneObject::Create("Redirect")->AddComponent<vesko::RedirectBootScene>();
  Frames(3);
  EXPECT_EQ(boots.count(), 0);
  EXPECT_FALSE(vesko::RedirectBootScene::isLoadBoot);
}

TEST_F(BootTest, ARebootDestroysHubAndHostAndNeedsThePackageGoneToComplete) {
  Pack("v1", true);
  RegisterBootScene(OfflineFields());
  engine::LogCapture log;
  engine::SceneManager::LoadScene("BootScene");
  ASSERT_TRUE(RunUntil([&] { return log.Contains(LogLevel::Info, "builtin script ran"); }));
  auto firstHost = vesko::JsBridge::instance();
  ASSERT_TRUE(engine::IsAlive(firstHost));

  // The game brings a hub; the script keeps a value in the hub's statics.
  engine::SceneManager::LoadScene("Game", [](engine::Scene&) {
    auto hub = engine::SceneObject::Create("Hub");
    hub->AddComponent<vesko::GlobalGame>();
    hub->AddComponent<HostSeenAtDestroy>();
    engine::SceneObject::Create("Child", &hub->transform());
  });
  HostSeenAtDestroy::destroyed = 0;
  auto hub = vesko::GlobalGame::Instance();
  ASSERT_TRUE(engine::IsAlive(hub));
  auto hubObject = hub->sceneObjectPtr();
  vesko::GlobalGame::appState = "kept";
  Frames(2);

  // The default package is still started: the second pass ends at its start.
  log.Clear();
  vesko::GlobalGame::Reboot();
  ASSERT_TRUE(RunUntil([&] { return log.Count(LogLevel::Error) > 0; }));
  Frames(5);
  EXPECT_FALSE(engine::IsAlive(hub));
  EXPECT_FALSE(engine::IsAlive(hubObject));
  EXPECT_FALSE(engine::IsAlive(firstHost));
  // The hub's whole object went first, while the old host still lived.
  EXPECT_EQ(HostSeenAtDestroy::destroyed, 1);
  EXPECT_TRUE(HostSeenAtDestroy::hostAlive);
  EXPECT_TRUE(log.Contains(LogLevel::Info, "JSBridge Destroyed"));
  EXPECT_FALSE(HostAlive());
  EXPECT_EQ(LinesStarting(log, "Init Error:"), 0u);
  EXPECT_EQ(vesko::GlobalGame::appState, "kept");

  // With the package gone the next pass completes, taking the address the
  // script stored before rebooting.
  const std::string script = Serve("js/next.js", ScriptLogging("next"));
  engine::PlayerPrefs::SetString("$SCRIPT_URL", "[1]" + script);
  engine::AssetPackageManager::DestroyPackage(kPackage);
  log.Clear();
  vesko::GlobalGame::Reboot();
  ASSERT_TRUE(RunUntil([&] { return log.Contains(LogLevel::Info, "next script ran"); }));
  EXPECT_TRUE(HostAlive());
  EXPECT_NE(vesko::JsBridge::instance(), firstHost);
  EXPECT_EQ(vesko::GlobalGame::scriptUrl, script);
  EXPECT_EQ(LinesStarting(log, "totalDownloadCount"), 0u);
  EXPECT_EQ(vesko::GlobalGame::appState, "kept");
}

TEST_F(BootTest, ReplacingTheBootSceneEndsTheChainAndDropsItsRequest) {
  Pack("v1", true);
  server_->Hold(ServedPath("js/slow.js"));
  engine::PlayerPrefs::SetString("$SCRIPT_URL", "[1]" + ServedUrl("js/slow.js"));
  engine::LogCapture log;
  StartBoot(OfflineFields());
  ASSERT_TRUE(RunUntil([&] { return server_->hits(ServedPath("js/slow.js")) == 1; }));
  engine::SceneManager::LoadScene("Elsewhere", [](engine::Scene&) {});
  EXPECT_EQ(engine::FindObjectOfType<vesko::BootLoader>(), nullptr);
  server_->ReleaseHeld();
  Frames(30);
  EXPECT_FALSE(HostAlive());
  EXPECT_FALSE(log.Contains(LogLevel::Info, "sourcemap not found:"));
  EXPECT_FALSE(log.Contains(LogLevel::Info, "加载内置脚本"));
}

}  // namespace
}  // namespace vesko::test
