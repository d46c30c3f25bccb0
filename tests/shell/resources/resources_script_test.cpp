// The package component and the resource manager as the script sees them:
// member tables, wrappers, awaitable loads, the live ModList and progress
// reports, through the real V8.
#include <vector>

#include "resources_test_support.h"
#include "shell/boot/binding/ScriptBindingRegistry.h"
#include "shell/resources/ResourcesWrappers.h"

namespace {

using engine::AssetKind;
using engine::LogLevel;
using engine::script::MemberKind;
using StaticWrappers::ScriptBindingRegistry;
using StaticWrappers::Vesko_Mod_Wrap;
using StaticWrappers::Vesko_ResManager_Wrap;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using vesko::Mod;
using vesko::ResManager;
using vesko::test::kPkg;
using vesko::test::ResTest;
namespace addr = vesko::test::addr;

using vesko::test::ExpectMemberTable;

// The rows are compared in table order, so moving a member in the binding means moving its row
// here as well.
TEST(ResourcesTables, ModTableInOrder) {
  using W = Vesko_Mod_Wrap;
  constexpr auto M = MemberKind::Method;
  // A method row fills the function column and leaves the getter null. The one property,
  // packageName, does the reverse.
  ExpectMemberTable(ScriptBindingRegistry::GetMemberTable_Vesko_Mod_Wrap(), W::Constructor,
                    {
                        {"InitPackage", "InitPackage", false, M, W::M_InitPackage, nullptr},
                        {"UpdatePackage", "UpdatePackage", false, M, W::M_UpdatePackage, nullptr},
                        {"UnloadUnusedAssets", "UnloadUnusedAssets", false, M, W::M_UnloadUnusedAssets, nullptr},
                        {"LoadScene", "LoadScene", false, M, W::M_LoadScene, nullptr},
                        {"LoadPrefab", "LoadPrefab", false, M, W::M_LoadPrefab, nullptr},
                        {"LoadShader", "LoadShader", false, M, W::M_LoadShader, nullptr},
                        {"LoadText", "LoadText", false, M, W::M_LoadText, nullptr},
                        {"LoadAudio", "LoadAudio", false, M, W::M_LoadAudio, nullptr},
                        {"LoadVideo", "LoadVideo", false, M, W::M_LoadVideo, nullptr},
                        {"LoadTexture", "LoadTexture", false, M, W::M_LoadTexture, nullptr},
                        {"LoadSprite", "LoadSprite", false, M, W::M_LoadSprite, nullptr},
                        {"LoadMaterial", "LoadMaterial", false, M, W::M_LoadMaterial, nullptr},
                        {"LoadMesh", "LoadMesh", false, M, W::M_LoadMesh, nullptr},
                        {"AssetExist", "AssetExist", false, M, W::M_AssetExist, nullptr},
                        {"packageName", "packageName", false, MemberKind::Property, nullptr, W::G_packageName},
                    });
}

// Static members carry a suffixed key beside the plain script name, as "Main_static" beside
// "Main", while for instance members the two texts are equal.
TEST(ResourcesTables, ResManagerTableInOrder) {
  using W = Vesko_ResManager_Wrap;
  constexpr auto M = MemberKind::Method;
  constexpr auto P = MemberKind::Property;
  ExpectMemberTable(ScriptBindingRegistry::GetMemberTable_Vesko_ResManager_Wrap(), W::Constructor,
                    {
                        {"GetMod", "GetMod", false, M, W::M_GetMod, nullptr},
                        {"CreateMod", "CreateMod", false, M, W::M_CreateMod, nullptr},
                        {"DestoryMod", "DestoryMod", false, M, W::M_DestoryMod, nullptr},
                        {"UnloadAssets", "UnloadAssets", false, M, W::M_UnloadAssets, nullptr},
                        {"ModList", "ModList", false, P, nullptr, W::G_ModList},
                        {"Instance_static", "Instance", true, P, nullptr, W::G_Instance},
                        {"Main_static", "Main", true, P, nullptr, W::G_Main},
                    });
}

class ResourcesScriptTest : public ResTest {};

// `await Vesko.ResManager.Main.LoadTexture(...)`: assets arrive under their
// own kinds, texts as texts, refusals as rejections.
TEST_F(ResourcesScriptTest, LoadsAreAwaitable) {
  StartDefaultPackage();
  MakeManager();
  // The addresses are pasted between double quotes inside the script, so they must not hold quotes
  // or backslashes. The async function returns at its first pending await, before the results
  // exist, which is why they are collected in the global out. The kind helper walks the prototypes
  // up to Object and joins the class names, most derived first.
  Js(std::string(R"(
    const main = Vesko.ResManager.Main;
    // The class chain an object reached the script with.
    const kind = (o) => {
      const names = [];
      for (let p = Object.getPrototypeOf(o); p && p.constructor !== Object; p = Object.getPrototypeOf(p))
        names.push(p.constructor.name);
      return names.join("<");
    };
    (async () => {
      const rt = await main.LoadTexture(")") +
     addr::kRenderTexture + R"(");
      out.push("rt " + kind(rt) + " " + rt.name);
      const png = await main.LoadTexture(")" +
     addr::kTexture2D + R"(");
      out.push("png " + kind(png));
      const prefab = await main.LoadPrefab(")" +
     addr::kPrefab + R"(");
      out.push("prefab " + kind(prefab) + " " + prefab.name);
      out.push("prefab of a texture " + (await main.LoadPrefab(")" +
     addr::kTexture2D + R"(")));
      out.push("text " + (await main.LoadText(")" +
     addr::kText + R"(")));
      try {
        await main.LoadText(")" +
     addr::kTexture2D + R"(");
        out.push("text of a texture resolved");
      } catch (e) {
        out.push("text of a texture rejected: " + e.message);
      }
      const mat = await main.LoadMaterial(")" +
     addr::kMaterialVariant + R"(");
      out.push("variant " + kind(mat));
    })();
  )");
  // Seven pushes are due, the refused text load giving one whether it resolves or rejects. A
  // rejection of another load would end the async function early and leave out short, so the wait
  // would run into its limit and the failure would print what had arrived.
  ASSERT_TRUE(JsUntil("out.length === 7")) << Js("return out.join('|');");
  EXPECT_EQ(Js("return out[0];"), "rt RenderTexture<Texture<Asset<EngineObject target");
  EXPECT_EQ(Js("return out[1];"), "png Texture2D<Texture<Asset<EngineObject");
  EXPECT_EQ(Js("return out[2];"), "prefab ObjectTemplate<Asset<EngineObject Hero");
  // Asking for a prefab at a texture's address resolves with null, whereas asking for a text there
  // rejects.
  EXPECT_EQ(Js("return out[3];"), "prefab of a texture null");
  EXPECT_EQ(Js("return out[4];"), "text Hello from the package.");
  EXPECT_THAT(Js("return out[5];"), HasSubstr("text of a texture rejected: "));
  EXPECT_THAT(Js("return out[5];"), HasSubstr(std::string("no text asset at ") + addr::kTexture2D));
  EXPECT_EQ(Js("return out[6];"), "variant MaterialVariant<Material<Asset<EngineObject");

  // A load of a loaded asset is complete when the call returns.
  EXPECT_EQ(Js(std::string("const t = Vesko.ResManager.Main.LoadTexture('") + addr::kRenderTexture +
               "'); return t.IsCompleted;"),
            "true");
}

// ModList is the manager's map itself: the script sees later changes, its
// keys and its values.
TEST_F(ResourcesScriptTest, ModListIsLive) {
  StartDefaultPackage();
  auto rm = MakeManager();
  // The list is stored on globalThis because a const lives just as long as its own snippet, and
  // the later snippets must look at this same object. The last comparison shows that reading
  // ModList twice gives one identical script object.
  EXPECT_EQ(Js(R"(
    const rm = Vesko.ResManager.Instance;
    globalThis.list = rm.ModList;
    return [list.Count, list.Keys.join(","), list.Get("DefaultPackage") === Vesko.ResManager.Main,
            rm.ModList === list].join(" ");)"),
            "1 DefaultPackage true true");
  rm->CreateMod("Extra");
  // ModList is not read again here: the object saved before CreateMod has to show the new entry by
  // itself.
  EXPECT_EQ(Js("return [list.Count, list.Keys.join(','), list.Values.map(m => m.packageName).join(',')].join(' ');"),
            "2 DefaultPackage,Extra DefaultPackage,Extra");
  // The values go through String because join turns null into an empty text, which would hide the
  // result of the last GetMod.
  EXPECT_EQ(Js(R"(
    const rm = Vesko.ResManager.Instance;
    const made = rm.CreateMod("Third");
    return [made.sceneObject.name, rm.GetMod("Third") === made, list.ContainsKey("Third"),
            rm.GetMod("nothing")].map(String).join(" ");)"),
            "Mod_Third true true null");
  // DestoryMod takes the entry out of the map at once and leaves the object to the end of the
  // frame, so the check needs no frame in between.
  EXPECT_EQ(Js("Vesko.ResManager.Instance.DestoryMod('Third'); return list.ContainsKey('Third');"), "false");
  // A script exception comes back from Js as text with its message, so it can be matched like a
  // result.
  EXPECT_THAT(Js("return Vesko.ResManager.Instance.CreateMod('Extra');"),
              HasSubstr("An item with the same key has already been added. Key: Extra"));
  EXPECT_THAT(Js("return Vesko.ResManager.Instance.GetMod(null);"), StartsWith("throw:"));
  // Third was removed and the refused second Extra added nothing, which leaves DefaultPackage and
  // Extra.
  EXPECT_EQ(rm->ModList()->size(), 2u);
}

// Statics as they stand; managers and components made with `new` never wake.
TEST_F(ResourcesScriptTest, ConstructedObjectsNeverWake) {
  StartDefaultPackage();
  auto rm = MakeManager();
  EXPECT_EQ(Js(R"(
    const made = new Vesko.ResManager();
    globalThis.madeManager = made;
    return [made !== Vesko.ResManager.Instance, made.ModList, Vesko.ResManager.Instance.ModList.Count].map(String)
        .join(" ");)"),
            "true null 1");
  // Instance is set by the wake, so an object made with new does not replace the manager that
  // woke.
  EXPECT_EQ(ResManager::Instance(), rm);
  EXPECT_THAT(Js("return madeManager.GetMod('DefaultPackage');"), StartsWith("throw:"));
  EXPECT_THAT(Js("return madeManager.CreateMod('X');"), StartsWith("throw:"));
  EXPECT_THAT(Js("return madeManager.DestoryMod('X');"), StartsWith("throw:"));
  // The unload does not use ModList, so it works without a wake. Its callback runs later than the
  // call, hence the wait.
  Js("madeManager.UnloadAssets().then(() => out.push('unloaded'));");
  ASSERT_TRUE(JsUntil("out.includes('unloaded')"));

  // An unbound component: no package name, its calls fail as script
  // exceptions or rejected tasks.
  EXPECT_EQ(Js("globalThis.loose = new Vesko.Mod(); return loose.packageName;"), "null");
  // The synchronous calls throw straight into the script, while LoadMesh below returns a promise
  // that rejects.
  EXPECT_THAT(Js("return loose.AssetExist('x');"), HasSubstr("not bound"));
  EXPECT_THAT(Js("return loose.UnloadUnusedAssets();"), StartsWith("throw:"));
  // Both outcomes push a text, so a load that wrongly resolved would leave its own trace in out
  // while the wait for the rejection fails.
  Js("loose.LoadMesh('x').then(() => out.push('mesh resolved'), e => out.push('mesh rejected'));");
  ASSERT_TRUE(JsUntil("out.includes('mesh rejected')"));
  EXPECT_EQ(Js("return Vesko.ResManager.Main.AssetExist('" + std::string(addr::kText) +
               "') + ' ' + "
               "Vesko.ResManager.Main.AssetExist('Assets/none.txt');"),
            "true false");
  // An empty name on a bound component: the manager's error, the binding
  // kept, the name taken.
  EXPECT_THAT(Js("return Vesko.ResManager.Main.InitPackage('');"), StartsWith("throw:"));
  // JSON.stringify keeps an empty string apart from null: the first gives a pair of quotes, the
  // second the word null.
  EXPECT_EQ(Js("return JSON.stringify(Vesko.ResManager.Main.packageName);"), "\"\"");
  // The component took the empty name, yet it still holds the started package it was bound to
  // before the failed call.
  EXPECT_TRUE(ResManager::Main()->package()->IsInitialized());
  // A destroyed Main reaches the script as itself and tests absent.
  rm->DestoryMod(kPkg);
  // The component is destroyed at the end of the frame; without this frame isAlive would still be
  // true.
  Frames(1);
  // Main keeps pointing at the destroyed component, so a script that compares it with null alone
  // would take it for usable.
  EXPECT_EQ(Js("const m = Vesko.ResManager.Main; return (m !== null) + ' ' + m.isAlive;"), "true false");
}

// The callback is accepted and the call returns undefined. The frames that follow give a late
// callback the chance to show up in out.
TEST_F(ResourcesScriptTest, UpdatePackageNeverCallsBack) {
  StartDefaultPackage();
  MakeManager();
  EXPECT_EQ(Js("return Vesko.ResManager.Main.UpdatePackage(t => out.push('called ' + t));"), "undefined");
  Frames(5);
  EXPECT_EQ(Js("return out.length;"), "0");
}

// Progress reports from a scripted scene-load handle: 0 inside the call,
// then each changed value once per frame, then exactly 1.0 once done.
TEST_F(ResourcesScriptTest, SceneLoadProgressSequences) {
  StartDefaultPackage();
  auto rm = MakeManager();
  std::shared_ptr<engine::SceneLoadHandle> handle;
  vesko::ResourceHooks hooks;
  // The hook stands in for the real scene load and hands out a handle that moves only when the
  // test moves it. The variable is captured by reference, so it always names the handle of the
  // latest LoadScene.
  hooks.loadScene = [&](engine::AssetPackage&, const std::string& path) {
    handle = std::make_shared<engine::SceneLoadHandle>(path, true);
    return handle;
  };
  vesko::SetResourceHooks(hooks);

  // One step per frame: the progress to set (negative: none), whether the
  // load finishes (and how), or whether the component goes.
  enum class Then { Nothing, Succeed, Fail, DestroyComponent };
  struct Step {
    float progress;
    Then then;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    const char* reports;
  };
  // In "rising", the call reports 0, the frames report 0.25, nothing for the repeated 0.25, then
  // 0.5, and finishing adds 1. A progress of 1.0 set before the end is reported as a changed value
  // and again on completion, hence "0,1,1". A failed load ends with 1 too. A destroyed component
  // reports neither the 0.875 set in its last step nor a final 1.
  const std::vector<Case> cases = {
      {"rising",
       {{0.25f, Then::Nothing}, {0.25f, Then::Nothing}, {0.5f, Then::Nothing}, {-1, Then::Succeed}},
       "0,0.25,0.5,1"},
      {"1.0 before done", {{1.0f, Then::Nothing}, {-1, Then::Nothing}, {-1, Then::Succeed}}, "0,1,1"},
      {"failure", {{-1, Then::Fail}}, "0,1"},
      {"component destroyed mid-load",
       {{0.75f, Then::Nothing}, {0.875f, Then::DestroyComponent}, {-1, Then::Succeed}},
       "0,0.75"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto mod = rm->CreateMod("Scripted");
    engine::LogCapture log;
    // The reports are read inside the same snippet that starts the load, so the "0" proves that
    // the first report comes before LoadScene returns.
    EXPECT_EQ(Js(R"(
      globalThis.reports = [];
      Vesko.ResManager.Instance.GetMod("Scripted").LoadScene("Assets/Scenes/Scripted.scene", p => reports.push(p));
      return reports.join(",");)"),
              "0");
    // A step is applied in full before its frame runs. Progress set together with a destruction is
    // therefore never seen by the component.
    for (const Step& s : c.steps) {
      if (s.progress >= 0) handle->SetProgressValue(s.progress);
      if (s.then == Then::Succeed) handle->Finish(true, {});
      if (s.then == Then::Fail) handle->Finish(false, "scene load failed: no such scene");
      // The object is destroyed at once and behind the manager's back, so its ModList entry stays.
      if (s.then == Then::DestroyComponent) engine::DestroyImmediate(*mod->sceneObject());
      Frames(1);
    }
    // These extra frames would reveal a report that came after the final one.
    Frames(3);
    EXPECT_EQ(Js("return reports.join(',');"), c.reports);
    // Only the failing load logs an error naming the scene; a load whose component went away ends
    // without one.
    const bool failed = std::string(c.what) == "failure";
    EXPECT_EQ(log.Contains(LogLevel::Error, "Assets/Scenes/Scripted.scene"), failed);
    // DestoryMod does nothing for a component that is already destroyed, so its entry is erased by
    // hand; otherwise the name Scripted would stay taken.
    if (mod->IsAlive())
      rm->DestoryMod("Scripted");
    else
      rm->ModList()->erase("Scripted");
    // The leaving component keeps its package until the end of the frame, and CreateMod with the
    // same name would throw before that.
    Frames(1);
  }

  // A missing callback: the load runs, nothing is reported.
  auto mod = rm->CreateMod("Quiet");
  EXPECT_EQ(Js("return Vesko.ResManager.Instance.GetMod('Quiet').LoadScene('Assets/Scenes/Quiet.scene', null);"),
            "undefined");
  ASSERT_NE(handle, nullptr);
  // The handle is still set from the previous round, so the address is what shows that this call
  // started a load of its own.
  EXPECT_EQ(handle->address(), "Assets/Scenes/Quiet.scene");
}

// The real package: 0 at once, rising values, exactly 1.0 last, the scene
// active; an unknown address gives 0, then 1.0 at the next frame, and an
// error naming it.
TEST_F(ResourcesScriptTest, RealSceneLoads) {
  StartDefaultPackage();
  MakeManager();
  Js(std::string("globalThis.reports = []; Vesko.ResManager.Main.LoadScene('") + addr::kScene +
     "', p => reports.push(p));");
  // The first report arrives inside the call, so the array is not empty when the last element is
  // first looked at.
  ASSERT_TRUE(JsUntil("reports[reports.length - 1] === 1"));
  Frames(2);
  EXPECT_EQ(engine::SceneManager::GetActiveScene().name(), "Level");
  EXPECT_EQ(Js("return reports[0];"), "0");
  // The comparison is strict: a repeated value would fail it just as a falling one would.
  EXPECT_EQ(Js("return reports.every((p, i) => i === 0 || p > reports[i - 1]);"), "true")
      << Js("return reports.join(',');");

  // The capture starts after the successful load, so the error found in it belongs to the missing
  // scene.
  engine::LogCapture log;
  Js("globalThis.reports = []; Vesko.ResManager.Main.LoadScene('Assets/Scenes/Missing.scene', p => reports.push(p));");
  EXPECT_EQ(Js("return reports.join(',');"), "0");
  Frames(1);
  EXPECT_EQ(Js("return reports.join(',');"), "0,1");
  // The load has ended with its 1, and further frames must not add another.
  Frames(3);
  EXPECT_EQ(Js("return reports.join(',');"), "0,1");
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Assets/Scenes/Missing.scene"));
  // A failed load leaves the scene that was active before in place.
  EXPECT_EQ(engine::SceneManager::GetActiveScene().name(), "Level");
}

}  // namespace
