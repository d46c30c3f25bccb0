// Shared fixture of the package component and resource manager tests: a
// fresh engine in the editor, the package manager started, and a real
// "DefaultPackage" read straight from a source folder with one asset of
// every kind. Scripts run in a real script host.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/assets.h"
#include "platform/assets/codec.h"
#include "platform/core/core.h"
#include "platform/packages/packages.h"
#include "platform/script/script.h"
#include "shell/boot/JsBridge.h"
#include "shell/resources/Mod.h"
#include "shell/resources/ResManager.h"
#include "support/test_server.h"
#include "tests/support/script_test_support.h"

namespace vesko::test {

// The name serves twice: as the package the manager binds in its wake, and as the folder under the
// source root that WriteSource fills.
inline constexpr const char* kPkg = "DefaultPackage";

// One asset of every kind, by address.
namespace addr {
inline constexpr const char* kText = "Assets/Res/Text/hello.txt";
inline constexpr const char* kTexture2D = "Assets/Res/Img/logo.png";
inline constexpr const char* kRenderTexture = "Assets/Res/Img/target.rendertexture";
inline constexpr const char* kCubemap = "Assets/Res/Img/sky.cubemap";
inline constexpr const char* kTexture3D = "Assets/Res/Img/volume.texture3d";
inline constexpr const char* kTextureArray = "Assets/Res/Img/layers.texarray";
inline constexpr const char* kSprite = "Assets/Res/Img/logo.sprite";
inline constexpr const char* kAudio = "Assets/Res/Audio/beep.wav";
inline constexpr const char* kVideo = "Assets/Res/Video/intro.mp4";
inline constexpr const char* kMaterial = "Assets/Res/Mat/base.mat";
inline constexpr const char* kMaterialVariant = "Assets/Res/Mat/red.mat";
inline constexpr const char* kShader = "Assets/Res/Shaders/plain.shader";
inline constexpr const char* kMesh = "Assets/Res/Mesh/tri.mesh";
inline constexpr const char* kPrefab = "Assets/Res/Prefabs/Hero.prefab";
inline constexpr const char* kScene = "Assets/Scenes/Level.scene";
inline constexpr const char* kData = "Assets/Res/Data/config.asset";
}  // namespace addr

inline std::string WavBytes() {
  // RIFF WAVE, PCM 16-bit mono, 8000 Hz, four samples.
  const int16_t samples[4] = {0, 1000, -1000, 0};
  // Both helpers write the lowest byte first, as RIFF requires: 8000 is 0x1F40 and becomes 40 1F
  // 00 00.
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  std::string data(reinterpret_cast<const char*>(samples), sizeof samples);
  // Four samples of two bytes make 8 data bytes, so the RIFF size is 36 + 8 = 44. The byte rate is
  // 8000 samples times 2 bytes, 16000. Changing the samples' type or the channel count means
  // changing these fields too.
  return "RIFF" + u32(36 + static_cast<uint32_t>(data.size())) + "WAVE" + "fmt " + u32(16) + u16(1) + u16(1) +
         u32(8000) + u32(16000) + u16(2) + u16(16) + "data" + u32(static_cast<uint32_t>(data.size())) + data;
}

class ResTest : public ::testing::Test {
 protected:
  // Hooks, engine, package manager and module loader hold state shared by the whole process, so
  // they are cleared before the new settings go in.
  void SetUp() override {
    vesko::SetResourceHooks({});
    engine::Engine::Reset();
    // The package manager is left stopped on purpose: tests that wake a manager too early depend
    // on it, and StartDefaultPackage starts it when needed.
    engine::AssetPackageManager::Shutdown();
    engine::ApplicationSettings s;
    s.isEditor = true;
    s.platform = engine::RuntimePlatform::LinuxEditor;
    s.persistentDataPath = app_.path() / "data";
    s.streamingAssetsPath = app_.path() / "StreamingAssets";
    s.resourcesPath = app_.path() / "Resources";
    engine::Application::Configure(s);
    engine::SceneManager::SetActiveScene(engine::SceneManager::CreateScene("res-test"));
    engine::script::DefaultModuleLoader::SetHostRoots({});
    engine::script::DefaultModuleLoader::SetHostExtraSource({});
    WriteSource();
    engine::EditorSimulateModeHelper::SetSourceRoot(sources_.path());
  }
  // The source root names a folder that goes away with the fixture, and hooks may refer to a
  // test's local variables, so neither may reach the next test.
  void TearDown() override {
    engine::Engine::Reset();
    engine::AssetPackageManager::Shutdown();
    engine::EditorSimulateModeHelper::SetSourceRoot({});
    vesko::SetResourceHooks({});
  }

  void WriteSource() {
    // An address becomes a path below the package's folder, for example
    // DefaultPackage/Assets/Res/Text/hello.txt.
    auto put = [&](std::string_view address, std::string_view content) {
      sources_.Write(std::string(kPkg) + "/" + std::string(address), content);
    };
    put(addr::kText, "Hello from the package.");
    // The picture is 4 by 2 pixels with four bytes each, which gives the 32 bytes of the vector.
    engine::assetcodec::Image img{4, 2, std::vector<uint8_t>(32, 200)};
    auto png = engine::assetcodec::EncodePng(img);
    put(addr::kTexture2D, std::string(png.begin(), png.end()));
    put(addr::kRenderTexture, R"({"width": 64, "height": 32, "depth": 24})");
    put(addr::kCubemap, R"({"size": 16})");
    put(addr::kTexture3D, R"({"width": 4, "height": 4, "depth": 4})");
    put(addr::kTextureArray, R"({"width": 4, "height": 4, "layers": 3})");
    // This picture has no constant because only the sprite below refers to it, by a name relative
    // to its own folder. The sprite's 2 by 2 rectangle has to fit into the 4 by 2 picture.
    put("Assets/Res/Img/sheet.png", std::string(png.begin(), png.end()));
    put(addr::kSprite, R"({"image": "sheet.png", "rect": [0, 0, 2, 2], "pivot": [0.5, 0.5]})");
    put(addr::kAudio, WavBytes());
    put(addr::kVideo, "not really a video");
    put(addr::kMaterial, R"({"shader": "Sprites/Default", "floats": {"_Glossiness": 0.5}})");
    // The parent entry is what sets this material apart from the base, and scripts receive it as a
    // MaterialVariant. The path repeats the value of kMaterial and must change with it.
    put(addr::kMaterialVariant, R"({"shader": "Sprites/Default", "parent": "Assets/Res/Mat/base.mat"})");
    put(addr::kShader, "Shader \"Custom/Plain\" { }");
    put(addr::kMesh, R"({"vertices": [[0,0,0],[1,0,0],[0,1,0]], "triangles": [0,1,2]})");
    put(addr::kPrefab, R"({"format":"vesko-template","version":1,"object":{"name":"Hero"}})");
    // The content gives no scene name; the tests expect "Level", as in the file name, and look for
    // LevelRoot after the load.
    put(addr::kScene, R"({"format":"vesko-scene","version":1,"objects":[{"name":"LevelRoot"}]})");
    put(addr::kData, R"({"type": "TestConfig", "data": {"speed": 3}})");
  }

  // The manager started and "DefaultPackage" started and up to date, as the
  // boot leaves them.
  static std::shared_ptr<engine::AssetPackage> StartDefaultPackage() {
    // A test may have started the manager already, so it is started only when it is not running.
    if (!engine::AssetPackageManager::IsInitialized()) engine::AssetPackageManager::Initialize();
    auto p = engine::AssetPackageManager::CreatePackage(kPkg);
    engine::AssetPackageManager::SetDefaultPackage(p);
    engine::EditorSimulateModeParameters params;
    params.simulateManifestPath = engine::EditorSimulateModeHelper::SimulateBuild(kPkg);
    auto init = p->InitializeAsync(params);
    // The three operations run strictly one after another: the manifest update needs the version
    // that the request before it delivers.
    Await(init);
    EXPECT_EQ(init->Status(), engine::OperationStatus::Succeeded) << init->Error();
    auto ver = p->RequestPackageVersionAsync(true, 60);
    Await(ver);
    auto man = p->UpdatePackageManifestAsync(ver->PackageVersion(), true, 60);
    Await(man);
    EXPECT_EQ(man->Status(), engine::OperationStatus::Succeeded) << man->Error();
    return p;
  }

  // A resource manager on its own persistent object, woken.
  static std::shared_ptr<vesko::ResManager> MakeManager(const std::string& name = "ResManager") {
    // The object is made persistent so that a single-mode scene load spares it and the components
    // parented to it. AddComponent runs the wake before it returns, so callers can check its
    // effects at once.
    auto object = engine::SceneObject::Create(name);
    engine::DontDestroyOnLoad(*object);
    return object->AddComponent<vesko::ResManager>();
  }

  // Runs frames until `done` holds (the limit only guards against a hang).
  static bool RunUntil(const std::function<bool()>& done, int maxFrames = 600) {
    // The condition is tested before the first frame, so one that already holds costs no frame.
    // The test after the loop covers the last frame.
    for (int i = 0; i < maxFrames; ++i) {
      if (done()) return true;
      engine::Engine::RunFrame(0.016f);
    }
    return done();
  }
  template <class Op>
  static void Await(const std::shared_ptr<Op>& op) {
    // A failed ASSERT leaves only this helper; the calling test goes on after the failure is
    // recorded.
    ASSERT_TRUE(RunUntil([&] { return op->IsDone(); }));
  }
  template <class T>
  static void AwaitTask(const engine::Task<T>& task) {
    ASSERT_TRUE(RunUntil([&] { return task.IsCompleted(); }));
  }
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) engine::Engine::RunFrame(0.016f);
  }

  // ------------------------------------------------------------ scripts

  // A started script host (ticked every frame).
  std::shared_ptr<vesko::JsBridge> Host() {
    // The host is created on the first use and kept, so tests without scripts start none, and
    // globals set by one snippet are there for the next.
    if (!host_) {
      auto object = engine::SceneObject::Create("[JsBridge]");
      engine::DontDestroyOnLoad(*object);
      host_ = object->AddComponent<vesko::JsBridge>();
      host_->InitScript("globalThis.out = [];", "", "chunk", -1);
    }
    return host_;
  }
  // String(result) of the function body `source`; "throw:" + message when
  // it throws.
  std::string Js(std::string_view source) {
    engine::script::ScriptEnvironment* env = Host()->environment();
    // Without an environment the caller gets a readable text that fails its comparison, not a null
    // access.
    return env == nullptr ? "no environment" : vesko::test::RunScript(*env, source);
  }
  // Runs frames until the script expression `condition` is true.
  bool JsUntil(const std::string& condition, int maxFrames = 600) {
    // The condition must be a single expression and is evaluated again before each frame. One that
    // throws yields a "throw:" text, which counts as not yet true.
    return RunUntil([&] { return Js("return !!(" + condition + ");") == "true"; }, maxFrames);
  }

  // GoogleTest builds a new fixture for each test, so tests share no folders. As members, the
  // folders still exist while TearDown resets the engine.
  vesko::test::TempDir app_{"vesko-res-app"};
  vesko::test::TempDir sources_{"vesko-res-src"};
  std::shared_ptr<vesko::JsBridge> host_;
};

}  // namespace vesko::test
