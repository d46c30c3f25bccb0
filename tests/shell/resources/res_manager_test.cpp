// The resource manager: its wake, the registry of package components, the
// engine-wide unload, and where its components live.
#include "resources_test_support.h"

namespace {

using engine::AssetPackageManager;
using engine::LogLevel;
using ::testing::HasSubstr;
using vesko::Mod;
using vesko::ResManager;
using vesko::test::kPkg;
using vesko::test::ResTest;
namespace addr = vesko::test::addr;

class ResManagerTest : public ResTest {
 protected:
  static size_t ModObjects(const std::string& packageName) {
    size_t n = 0;
    for (const auto& m : engine::FindObjectsOfType<Mod>(true))
      if (m->sceneObject()->Name() == "Mod_" + packageName) ++n;
    return n;
  }
};

TEST_F(ResManagerTest, WakeMakesTheDefaultComponentUnderItsObject) {
  auto package = StartDefaultPackage();
  auto rm = MakeManager();
  EXPECT_EQ(ResManager::Instance(), rm);
  auto main = ResManager::Main();
  ASSERT_TRUE(engine::IsAlive(main));
  EXPECT_EQ(main->sceneObject()->Name(), "Mod_DefaultPackage");
  EXPECT_EQ(main->transform()->parent(), rm->transform());
  EXPECT_EQ(main->packageName(), kPkg);
  EXPECT_EQ(main->package(), package);
  EXPECT_EQ(rm->GetMod(kPkg), main);
  ASSERT_NE(rm->ModList(), nullptr);
  EXPECT_EQ(rm->ModList()->size(), 1u);
  EXPECT_TRUE(main->AssetExist(addr::kPrefab));
  EXPECT_EQ(rm->GetMod("Unknown"), nullptr);
  EXPECT_ANY_THROW(rm->GetMod(std::nullopt));
  EXPECT_ANY_THROW(rm->DestoryMod(std::nullopt));
}

// Before the manager is started the wake ends with its error: Instance and
// an empty ModList are set, Main stays, no object is left.
TEST_F(ResManagerTest, WakeBeforeThePackageManagerStartedLogsAndLeavesMain) {
  const auto mainBefore = ResManager::Main();
  engine::LogCapture log;
  auto rm = MakeManager();
  EXPECT_TRUE(log.Contains(LogLevel::Error, "not initialized")) << "the manager's error reaches the log";
  EXPECT_EQ(ResManager::Instance(), rm);
  ASSERT_NE(rm->ModList(), nullptr);
  EXPECT_TRUE(rm->ModList()->empty());
  EXPECT_EQ(ResManager::Main(), mainBefore);
  EXPECT_EQ(ModObjects(kPkg), 0u);
}

// Started, but "DefaultPackage" is not registered: a fresh one that is not
// started is bound, silently, and loads through Main fail.
TEST_F(ResManagerTest, WakeWithoutTheDefaultPackageBindsAnUnstartedOne) {
  AssetPackageManager::Initialize();
  engine::LogCapture log;
  auto rm = MakeManager();
  EXPECT_EQ(log.Count(LogLevel::Error), 0u);
  ASSERT_TRUE(engine::IsAlive(ResManager::Main()));
  EXPECT_FALSE(ResManager::Main()->package()->IsInitialized());
  EXPECT_TRUE(ResManager::Main()->LoadTexture(addr::kTexture2D).IsFaulted());
}

// A second manager waking while the first lives cannot take the default
// package: its wake fails (logged), Main stays the first one's.
TEST_F(ResManagerTest, SecondManagerFailsItsWakeAndLeavesMain) {
  StartDefaultPackage();
  auto first = MakeManager("First");
  auto main = ResManager::Main();
  engine::LogCapture log;
  auto second = MakeManager("Second");
  EXPECT_TRUE(log.Contains(LogLevel::Error, "held by another package component on 'Mod_DefaultPackage'"));
  EXPECT_EQ(ResManager::Instance(), second);
  EXPECT_EQ(ResManager::Main(), main);
  EXPECT_TRUE(second->ModList()->empty());
  EXPECT_EQ(ModObjects(kPkg), 1u);
  EXPECT_TRUE(main->AssetExist(addr::kText));
}

TEST_F(ResManagerTest, CreateModFailuresLeaveNothing) {
  StartDefaultPackage();
  auto rm = MakeManager();
  auto main = ResManager::Main();
  struct Case {
    const char* what;
    std::optional<std::string> name;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"duplicate", std::string(kPkg), "same key has already been added. Key: DefaultPackage"},
      {"empty", std::string(), "name"},
      {"absent", std::nullopt, "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      rm->CreateMod(c.name);
      ADD_FAILURE() << "created";
    } catch (const std::exception& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.error));
    }
    EXPECT_EQ(rm->ModList()->size(), 1u);
    EXPECT_EQ(rm->GetMod(kPkg), main);
    EXPECT_EQ(ModObjects(kPkg), 1u);
    EXPECT_EQ(ModObjects(""), 0u);
    EXPECT_EQ(rm->transform()->childCount(), 1);
  }
  EXPECT_TRUE(main->package()->IsInitialized()) << "the registered package stays untouched";

  // A manager made without an object never woke: it has no ModList.
  auto loose = std::make_shared<ResManager>();
  EXPECT_EQ(loose->ModList(), nullptr);
  EXPECT_ANY_THROW(loose->CreateMod("X"));
  EXPECT_ANY_THROW(loose->GetMod("X"));
  EXPECT_ANY_THROW(loose->DestoryMod("X"));
  EXPECT_FALSE(AssetPackageManager::ContainsPackage("X"));
}

TEST_F(ResManagerTest, CreateAndDestroyAModOfItsOwn) {
  StartDefaultPackage();
  auto rm = MakeManager();
  auto extra = rm->CreateMod("Extra");
  ASSERT_TRUE(engine::IsAlive(extra));
  EXPECT_EQ(extra->sceneObject()->Name(), "Mod_Extra");
  EXPECT_EQ(extra->transform()->parent(), rm->transform());
  EXPECT_TRUE(AssetPackageManager::ContainsPackage("Extra"));
  EXPECT_FALSE(extra->package()->IsInitialized());
  EXPECT_TRUE(extra->LoadText(addr::kText).IsFaulted());

  rm->DestoryMod("Extra");
  rm->DestoryMod("Extra");  // twice in one frame: the object goes once
  rm->DestoryMod("Never registered");
  EXPECT_EQ(rm->GetMod("Extra"), nullptr) << "removed at once";
  EXPECT_TRUE(extra->IsAlive()) << "destroyed at the end of the frame";
  // Until then the package is still the leaving component's, which ends it
  // at the end of the frame: a new component may not bind it meanwhile.
  EXPECT_THROW(rm->CreateMod("Extra"), std::runtime_error);
  EXPECT_EQ(rm->GetMod("Extra"), nullptr);
  engine::LogCapture log;
  Frames(1);
  EXPECT_FALSE(extra->IsAlive());
  EXPECT_FALSE(AssetPackageManager::ContainsPackage("Extra"));
  EXPECT_EQ(log.Count(LogLevel::Error), 0u);
  EXPECT_EQ(rm->ModList()->size(), 1u);
  auto again = rm->CreateMod("Extra");
  EXPECT_TRUE(again->package()->IsValid());
  EXPECT_NE(again->package(), nullptr);
}

TEST_F(ResManagerTest, DestroyingTheDefaultComponentLeavesMainDestroyed) {
  StartDefaultPackage();
  auto rm = MakeManager();
  auto main = ResManager::Main();
  rm->DestoryMod(kPkg);
  Frames(1);
  EXPECT_EQ(ResManager::Main(), main);
  EXPECT_FALSE(engine::IsAlive(ResManager::Main()));
  EXPECT_FALSE(AssetPackageManager::ContainsPackage(kPkg));
  auto fresh = rm->CreateMod(kPkg);
  EXPECT_FALSE(fresh->package()->IsInitialized());
  EXPECT_EQ(ResManager::Main(), main);
}

// An entry whose component was destroyed by other means stays: GetMod
// gives the destroyed component, CreateMod refuses the name, DestoryMod
// does nothing.
TEST_F(ResManagerTest, EntryOfAComponentDestroyedElsewhereStays) {
  StartDefaultPackage();
  auto rm = MakeManager();
  auto extra = rm->CreateMod("Extra");
  engine::DestroyImmediate(*extra->sceneObject());
  EXPECT_EQ(rm->GetMod("Extra"), extra);
  EXPECT_FALSE(rm->GetMod("Extra")->IsAlive());
  EXPECT_THROW(rm->CreateMod("Extra"), std::invalid_argument);
  rm->DestoryMod("Extra");
  EXPECT_EQ(rm->ModList()->count("Extra"), 1u);
}

TEST_F(ResManagerTest, ReParentingKeepsTheWorldPosition) {
  StartDefaultPackage();
  auto object = engine::SceneObject::Create("Placed");
  object->transform().SetPosition({5, 2, -1});
  object->transform().SetRotation(engine::Quatf::Euler(0, 90, 0));
  object->transform().SetLocalScale({2, 2, 2});
  auto rm = object->AddComponent<ResManager>();
  for (const auto& mod : {ResManager::Main(), rm->CreateMod("Extra")}) {
    SCOPED_TRACE(mod->sceneObject()->Name());
    EXPECT_EQ(mod->transform()->parent(), &object->transform());
    const engine::Vec3f p = mod->transform()->position();
    EXPECT_NEAR(p.x, 0, 1e-5);
    EXPECT_NEAR(p.y, 0, 1e-5);
    EXPECT_NEAR(p.z, 0, 1e-5);
    const engine::Vec3f local = mod->transform()->localPosition();
    const engine::Vec3f expected = object->transform().InverseTransformPoint({0, 0, 0});
    EXPECT_LT(engine::Vec3f::Distance(local, expected), 1e-5f);
    EXPECT_GT(local.magnitude(), 1.0f) << "the local position compensates the parent";
  }
}

// The components are children of the manager's persistent object, so a
// single-mode scene load through Main keeps them (and their package).
TEST_F(ResManagerTest, ComponentsSurviveTheSceneLoadTheyMake) {
  StartDefaultPackage();
  auto rm = MakeManager();
  auto main = ResManager::Main();
  main->LoadScene(addr::kScene, {});
  ASSERT_TRUE(RunUntil([] { return engine::SceneManager::GetActiveScene().name() == "Level"; }));
  Frames(2);
  EXPECT_TRUE(engine::IsAlive(rm));
  EXPECT_TRUE(engine::IsAlive(main));
  EXPECT_TRUE(main->package()->IsValid());
  EXPECT_NE(engine::SceneObject::Find("LevelRoot"), nullptr);
  EXPECT_TRUE(main->AssetExist(addr::kText));
}

// The engine-wide unload, scripted: complete before the call returns when
// done at the first test, else after the turn that first sees it done.
TEST_F(ResManagerTest, UnloadAssetsPollsOncePerTurn) {
  auto rm = MakeManager();  // never started manager: the unload needs none
  std::shared_ptr<engine::ManualAsyncOperation> op;
  int starts = 0;
  vesko::ResourceHooks hooks;
  hooks.unloadUnusedAssets = [&] {
    ++starts;
    return op;
  };
  vesko::SetResourceHooks(hooks);
  for (int doneAfter : {0, 1, 3}) {
    SCOPED_TRACE(doneAfter);
    op = std::make_shared<engine::ManualAsyncOperation>();
    if (doneAfter == 0) op->MarkDone();
    auto task = rm->UnloadAssets();
    EXPECT_EQ(task.IsCompleted(), doneAfter == 0);
    for (int turn = 1; turn <= doneAfter; ++turn) {
      engine::TaskContext::RunTurn();
      EXPECT_FALSE(task.IsCompleted()) << "turn " << turn;
      if (turn == doneAfter) op->MarkDone();
    }
    if (doneAfter > 0) {
      engine::TaskContext::RunTurn();
      EXPECT_TRUE(task.IsCompleted());
    }
    EXPECT_FALSE(task.IsFaulted());
  }
  EXPECT_EQ(starts, 3);

  // Failures fault the task; nothing reaches the caller.
  hooks.unloadUnusedAssets = []() -> std::shared_ptr<engine::AsyncOperation> {
    throw std::runtime_error("unload refused");
  };
  vesko::SetResourceHooks(hooks);
  auto failed = rm->UnloadAssets();
  ASSERT_TRUE(failed.IsFaulted());

  // A manager made without an object unloads too.
  vesko::SetResourceHooks({});
  auto loose = std::make_shared<ResManager>();
  auto real = loose->UnloadAssets();
  AwaitTask(real);
  EXPECT_FALSE(real.IsFaulted());
}

// The real unload frees what nothing holds any more, in every package.
TEST_F(ResManagerTest, UnloadAssetsFreesUnusedAssets) {
  StartDefaultPackage();
  auto rm = MakeManager();
  auto kept = ResManager::Main()->LoadTexture(addr::kTexture2D);
  auto dropped = ResManager::Main()->LoadMesh(addr::kMesh);
  AwaitTask(kept);
  AwaitTask(dropped);
  std::shared_ptr<engine::Texture> texture = kept.Result();
  std::weak_ptr<engine::Mesh> mesh = dropped.Result();
  dropped = {};
  auto task = rm->UnloadAssets();
  AwaitTask(task);
  EXPECT_FALSE(task.IsFaulted());
  EXPECT_TRUE(texture->IsAlive());
  EXPECT_FALSE(engine::IsAlive(mesh.lock()));
}

}  // namespace
