// The package component against a real package read from a source folder
// with one asset of every kind, and against scripted load handles where the
// timing matters.
#include <map>
#include <optional>
#include <set>

#include "resources_test_support.h"

namespace {

using engine::AssetKind;
using engine::AssetLoadHandle;
using engine::AssetPackageManager;
using engine::LogLevel;
using ::testing::HasSubstr;
using vesko::Mod;
using vesko::test::kPkg;
using vesko::test::ResTest;
namespace addr = vesko::test::addr;

class ModTest : public ResTest {
 protected:
  // A component on its own active object.
  static std::shared_ptr<Mod> MakeMod(const std::string& objectName = "ModObject") {
    return engine::SceneObject::Create(objectName)->AddComponent<Mod>();
  }

  // Records every load handle the components obtain from their packages.
  void RecordHandles() {
    vesko::ResourceHooks hooks;
    hooks.loadAsset = [this](engine::AssetPackage& p, const std::string& path, AssetKind kind) {
      auto h = p.LoadAssetAsync(path, kind, 0);
      handles_.push_back(h);
      return h;
    };
    vesko::SetResourceHooks(std::move(hooks));
  }
  void ExpectEveryHandleReleasedOnce() {
    for (const auto& h : handles_) {
      EXPECT_EQ(h->ReleaseCallCount(), 1) << h->address();
      EXPECT_TRUE(h->IsReleased()) << h->address();
    }
  }

  std::vector<std::shared_ptr<AssetLoadHandle>> handles_;
};

// What a typed load ended with.
struct Outcome {
  bool faulted = false;
  std::string error;
  std::shared_ptr<engine::Asset> object;
  std::string text;
};
using Poll = std::function<std::optional<Outcome>()>;

template <class T>
Poll Watch(engine::Task<T> task) {
  return [task]() -> std::optional<Outcome> {
    if (!task.IsCompleted()) return std::nullopt;
    Outcome o;
    o.faulted = task.IsFaulted();
    if (o.faulted) {
      try {
        std::rethrow_exception(task.Exception());
      } catch (const std::exception& e) {
        o.error = e.what();
      }
    } else if constexpr (std::is_same_v<T, std::string>) {
      o.text = task.Result();
    } else {
      o.object = task.Result();
    }
    return o;
  };
}

struct LoadOp {
  const char* name;
  std::function<Poll(Mod&, const std::string&)> start;
  std::set<std::string> accepted;
};

std::vector<LoadOp> LoadOps() {
  return {
      {"LoadPrefab", [](Mod& m, const std::string& a) { return Watch(m.LoadPrefab(a)); }, {addr::kPrefab}},
      {"LoadShader", [](Mod& m, const std::string& a) { return Watch(m.LoadShader(a)); }, {addr::kShader}},
      {"LoadText", [](Mod& m, const std::string& a) { return Watch(m.LoadText(a)); }, {addr::kText}},
      {"LoadAudio", [](Mod& m, const std::string& a) { return Watch(m.LoadAudio(a)); }, {addr::kAudio}},
      {"LoadVideo", [](Mod& m, const std::string& a) { return Watch(m.LoadVideo(a)); }, {addr::kVideo}},
      {"LoadTexture",
       [](Mod& m, const std::string& a) { return Watch(m.LoadTexture(a)); },
       {addr::kTexture2D, addr::kRenderTexture, addr::kCubemap, addr::kTexture3D, addr::kTextureArray}},
      {"LoadSprite", [](Mod& m, const std::string& a) { return Watch(m.LoadSprite(a)); }, {addr::kSprite}},
      {"LoadMaterial",
       [](Mod& m, const std::string& a) { return Watch(m.LoadMaterial(a)); },
       {addr::kMaterial, addr::kMaterialVariant}},
      {"LoadMesh", [](Mod& m, const std::string& a) { return Watch(m.LoadMesh(a)); }, {addr::kMesh}},
  };
}

const std::vector<std::string>& AllAddresses() {
  static const std::vector<std::string> all = {addr::kText,
                                               addr::kTexture2D,
                                               addr::kRenderTexture,
                                               addr::kCubemap,
                                               addr::kTexture3D,
                                               addr::kTextureArray,
                                               addr::kSprite,
                                               addr::kAudio,
                                               addr::kVideo,
                                               addr::kMaterial,
                                               addr::kMaterialVariant,
                                               addr::kShader,
                                               addr::kMesh,
                                               addr::kPrefab,
                                               addr::kScene,
                                               addr::kData,
                                               "Assets/Res/Nowhere/missing.txt"};
  return all;
}

// Every typed load against one asset of every kind (and an unknown
// address): each accepts exactly its kinds and gives none for the rest
// (LoadText faults instead); every handle is released exactly once.
TEST_F(ModTest, KindTable) {
  auto package = StartDefaultPackage();
  RecordHandles();
  auto mod = MakeMod();
  mod->InitPackage(kPkg);
  struct Started {
    const LoadOp* op;
    std::string address;
    Poll poll;
  };
  const auto ops = LoadOps();
  std::vector<Started> started;
  for (const auto& op : ops)
    for (const auto& a : AllAddresses()) started.push_back({&op, a, op.start(*mod, a)});
  ASSERT_TRUE(RunUntil([&] {
    for (auto& s : started)
      if (!s.poll()) return false;
    return true;
  }));
  for (auto& s : started) {
    SCOPED_TRACE(std::string(s.op->name) + " " + s.address);
    const Outcome o = *s.poll();
    const bool accepted = s.op->accepted.count(s.address) > 0;
    if (std::string(s.op->name) == "LoadText") {
      EXPECT_EQ(o.faulted, !accepted) << o.error;
      if (accepted) {
        EXPECT_EQ(o.text, "Hello from the package.");
      } else {
        EXPECT_THAT(o.error, HasSubstr(s.address));
      }
      continue;
    }
    EXPECT_FALSE(o.faulted) << o.error;
    ASSERT_EQ(o.object != nullptr, accepted);
    if (accepted) {
      EXPECT_EQ(o.object->address(), s.address);
    }
  }
  EXPECT_EQ(handles_.size(), started.size());
  ExpectEveryHandleReleasedOnce();
  EXPECT_EQ(package->LiveHandleCount(), 0u);
}

// A handle already complete when it is obtained completes the task inside
// the call, released before the call returns.
TEST_F(ModTest, LoadOfALoadedAssetCompletesBeforeTheCallReturns) {
  StartDefaultPackage();
  RecordHandles();
  auto mod = MakeMod();
  mod->InitPackage(kPkg);
  auto first = mod->LoadTexture(addr::kRenderTexture);
  EXPECT_FALSE(first.IsCompleted());
  AwaitTask(first);
  auto held = first.Result();  // the script's hold keeps it loaded
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->kind(), AssetKind::RenderTexture);

  auto second = mod->LoadTexture(addr::kRenderTexture);
  ASSERT_TRUE(second.IsCompleted());
  EXPECT_EQ(second.Result(), held);
  auto text = mod->LoadText(addr::kText);
  EXPECT_FALSE(text.IsCompleted());
  AwaitTask(text);
  auto textAgain = mod->LoadText(addr::kText);
  ASSERT_TRUE(textAgain.IsCompleted());
  EXPECT_EQ(textAgain.Result(), "Hello from the package.");
  ExpectEveryHandleReleasedOnce();
}

// Scripted handles: every way a load can end releases its handle exactly
// once, and only the accepted kind comes through.
TEST_F(ModTest, ReleaseIsCountedOnceOnEveryPath) {
  auto package = StartDefaultPackage();
  auto mod = MakeMod();
  mod->InitPackage(kPkg);
  std::shared_ptr<AssetLoadHandle> next;
  bool completeAtOnce = false;
  std::shared_ptr<engine::Asset> atOnceAsset;
  vesko::ResourceHooks hooks;
  hooks.loadAsset = [&](engine::AssetPackage& p, const std::string& path, AssetKind kind) {
    next = std::make_shared<AssetLoadHandle>(path, kind, p.weak_from_this());
    if (completeAtOnce) next->Complete(atOnceAsset, atOnceAsset ? "" : "missing");
    return next;
  };
  vesko::SetResourceHooks(hooks);

  auto texture = std::make_shared<engine::Texture2D>(2, 2);
  auto text = std::make_shared<engine::TextAsset>(std::vector<uint8_t>{'h', 'i'});
  struct Case {
    const char* what;
    bool atOnce;
    std::shared_ptr<engine::Asset> asset;
    bool asText;
    bool expectObject;
    bool expectFault;
  };
  const std::vector<Case> cases = {
      {"later, accepted", false, texture, false, true, false},
      {"later, another kind", false, text, false, false, false},
      {"later, none", false, nullptr, false, false, false},
      {"at once, accepted", true, texture, false, true, false},
      {"at once, none", true, nullptr, false, false, false},
      {"text, later", false, text, true, false, false},
      {"text of a texture: faults", false, texture, true, false, true},
      {"text of none, at once: faults", true, nullptr, true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    completeAtOnce = c.atOnce;
    atOnceAsset = c.asset;
    Poll poll = c.asText ? Watch(mod->LoadText("a")) : Watch(mod->LoadTexture("a"));
    ASSERT_NE(next, nullptr);
    if (c.atOnce) {
      EXPECT_TRUE(poll().has_value());
      EXPECT_EQ(next->ReleaseCallCount(), 1);
    } else {
      EXPECT_FALSE(poll().has_value());
      EXPECT_EQ(next->ReleaseCallCount(), 0);
      next->Complete(c.asset, "");
      EXPECT_FALSE(poll().has_value()) << "continues on the task context, not inline";
      Frames(1);
    }
    auto o = poll();
    ASSERT_TRUE(o.has_value());
    EXPECT_EQ(o->faulted, c.expectFault) << o->error;
    if (c.asText && !c.expectFault) {
      EXPECT_EQ(o->text, "hi");
    }
    if (!c.asText) {
      EXPECT_EQ(o->object != nullptr, c.expectObject);
    }
    EXPECT_EQ(next->ReleaseCallCount(), 1);
    next.reset();
  }

  // A continuation dropped unrun (the engine shut down before its turn)
  // still releases the handle.
  completeAtOnce = false;
  auto pending = mod->LoadTexture("a");
  auto handle = next;
  handle->Complete(texture, "");
  engine::Engine::Reset();
  EXPECT_EQ(handle->ReleaseCallCount(), 1);
  EXPECT_FALSE(pending.IsCompleted());
}

// Destroying the component while a load runs ends the package: the load
// completes with none, its handle released, and nothing dangles.
TEST_F(ModTest, ComponentDestroyedMidLoadCompletesTheLoadWithNone) {
  StartDefaultPackage();
  RecordHandles();
  auto mod = MakeMod();
  mod->InitPackage(kPkg);
  auto texture = mod->LoadTexture(addr::kTexture2D);
  auto text = mod->LoadText(addr::kText);
  ASSERT_FALSE(texture.IsCompleted());
  engine::DestroyImmediate(*mod->sceneObject());
  EXPECT_FALSE(AssetPackageManager::ContainsPackage(kPkg));
  AwaitTask(texture);
  AwaitTask(text);
  EXPECT_FALSE(texture.IsFaulted());
  EXPECT_EQ(texture.Result(), nullptr);
  EXPECT_TRUE(text.IsFaulted());
  ExpectEveryHandleReleasedOnce();
}

// Unbound, bound to a package never started, or made without an object:
// the calls fail as the package does, and typed loads fault instead of
// raising.
TEST_F(ModTest, UnboundAndNeverStartedComponentsLoadNothing) {
  StartDefaultPackage();
  auto unbound = MakeMod("Unbound");
  auto unstarted = MakeMod("Unstarted");
  unstarted->InitPackage("Other");
  ASSERT_NE(unstarted->package(), nullptr);
  EXPECT_FALSE(unstarted->package()->IsInitialized());
  for (const auto& mod : {unbound, unstarted}) {
    SCOPED_TRACE(mod->sceneObject()->Name());
    EXPECT_ANY_THROW(mod->UnloadUnusedAssets());
    EXPECT_ANY_THROW(mod->AssetExist(addr::kText));
    for (const auto& op : LoadOps()) {
      Poll poll = op.start(*mod, addr::kText);
      auto o = poll();
      ASSERT_TRUE(o.has_value()) << op.name << " fails inside the call";
      EXPECT_TRUE(o->faulted) << op.name;
    }
    engine::LogCapture log;
    const std::string before = engine::SceneManager::GetActiveScene().name();
    mod->LoadScene(addr::kScene, {});
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
    Frames(3);
    EXPECT_EQ(engine::SceneManager::GetActiveScene().name(), before);
  }
  EXPECT_THAT(Watch(unbound->LoadMesh("x"))()->error, HasSubstr("not bound"));
  EXPECT_THAT(Watch(unstarted->LoadMesh("x"))()->error, HasSubstr("not initialized"));

  // Without an object no routine can run: the start is refused and logged.
  auto loose = std::make_shared<Mod>();
  loose->InitPackage("Loose");
  engine::LogCapture log;
  loose->LoadScene(addr::kScene, {});
  EXPECT_TRUE(log.Contains(LogLevel::Error, "couldn't be started"));
}

TEST_F(ModTest, InitPackageFailuresKeepTheBinding) {
  // Before the manager is started: the manager's error, the name taken.
  auto mod = MakeMod();
  EXPECT_THROW(mod->InitPackage(kPkg), engine::PackageError);
  EXPECT_EQ(mod->packageName(), kPkg);
  EXPECT_EQ(mod->package(), nullptr);

  auto package = StartDefaultPackage();
  mod->InitPackage(kPkg);
  EXPECT_EQ(mod->package(), package);
  struct Case {
    const char* what;
    std::optional<std::string> name;
  };
  for (const Case& c : {Case{"empty", std::string()}, Case{"absent", std::nullopt}}) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(mod->InitPackage(c.name), engine::PackageError);
    EXPECT_EQ(mod->packageName(), c.name);
    EXPECT_EQ(mod->package(), package);
  }
  EXPECT_TRUE(mod->AssetExist(addr::kText));
  EXPECT_FALSE(mod->AssetExist("Assets/none.txt"));

  // A package another live component holds is refused; its holder keeps it.
  auto other = MakeMod("Other");
  other->InitPackage("Elsewhere");
  auto elsewhere = other->package();
  try {
    other->InitPackage(kPkg);
    ADD_FAILURE() << "a second holder was accepted";
  } catch (const std::exception& e) {
    EXPECT_THAT(e.what(), HasSubstr("held by another package component on 'ModObject'"));
  }
  EXPECT_EQ(other->packageName(), kPkg);
  EXPECT_EQ(other->package(), elsewhere);
  EXPECT_EQ(mod->package(), package);
  // Binding again to what it holds is fine.
  mod->InitPackage(kPkg);
  EXPECT_EQ(mod->package(), package);
}

// Rebinding keeps the old package; destroying ends only the one bound then.
TEST_F(ModTest, RebindingThenDestroyingEndsOnlyTheNewPackage) {
  StartDefaultPackage();
  auto mod = MakeMod();
  mod->InitPackage("First");
  auto first = mod->package();
  EXPECT_FALSE(first->IsInitialized());
  mod->InitPackage("Second");
  EXPECT_TRUE(AssetPackageManager::ContainsPackage("First"));
  EXPECT_TRUE(first->IsValid());
  engine::LogCapture log;
  engine::Destroy(*mod->sceneObject());
  Frames(1);
  EXPECT_FALSE(AssetPackageManager::ContainsPackage("Second"));
  EXPECT_TRUE(AssetPackageManager::ContainsPackage("First"));
  EXPECT_EQ(AssetPackageManager::GetPackage("First"), first);
  EXPECT_EQ(log.Count(LogLevel::Error), 0u) << "a package never started is destroyed without unloading";

  // The default package: unloaded and destroyed; binding the name again
  // gives a fresh package that is not started.
  auto main = MakeMod("Main");
  main->InitPackage(kPkg);
  auto loaded = main->LoadTexture(addr::kTexture2D);
  AwaitTask(loaded);
  std::weak_ptr<engine::Asset> asset = loaded.Result();
  loaded = {};
  engine::DestroyImmediate(*main->sceneObject());
  EXPECT_FALSE(AssetPackageManager::ContainsPackage(kPkg));
  EXPECT_FALSE(engine::IsAlive(asset.lock()));
  auto again = MakeMod("Again");
  again->InitPackage(kPkg);
  EXPECT_FALSE(again->package()->IsInitialized());
}

// A package the name no longer stands for is not the component's to end:
// destroying the component leaves the package registered under that name now.
TEST_F(ModTest, DestroyingLeavesAPackageRegisteredLaterUnderTheName) {
  StartDefaultPackage();
  auto mod = MakeMod();
  mod->InitPackage("Shared");
  AssetPackageManager::DestroyPackage("Shared");
  auto later = AssetPackageManager::CreatePackage("Shared");
  engine::DestroyImmediate(*mod->sceneObject());
  EXPECT_EQ(AssetPackageManager::TryGetPackage("Shared"), later);
  EXPECT_TRUE(later->IsValid());
}

}  // namespace
