// The registry and the engine types' member tables, through the real V8.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/script/binding_assets.h"
#include "platform/script/binding_audio.h"
#include "platform/script/binding_data.h"
#include "platform/script/binding_net.h"
#include "platform/script/binding_render.h"
#include "platform/script/binding_ui.h"
#include "platform/script/script.h"
#include "platform/script/text_containers.h"
#include "shell/boot/GlobalGame.h"
#include "shell/boot/JSComponent.h"
#include "shell/boot/binding/ScriptBindingRegistry.h"
#include "tests/support/script_test_support.h"

namespace {

using namespace engine::script;

class Probe : public engine::SceneComponent {
 public:
  int value = 7;
};

}  // namespace

ENGINE_SCRIPT_CLASS(Probe, "Vesko.Test.Probe", engine::SceneComponent)

namespace {

MemberTable ProbeTable() {
  MemberTable t;
  t.AddConstructor(Ctor<Probe>).AddProperty("value", Getter<&Probe::value>, Setter<&Probe::value>);
  return t;
}

std::unique_ptr<ScriptEnvironment> MakeEnv() {
  return ScriptEnvironment::Create(std::make_shared<DefaultModuleLoader>(std::vector<std::filesystem::path>{}), -1);
}

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::Reset();
    engine::SceneManager::SetActiveScene(engine::SceneManager::CreateScene("registry"));
    env = MakeEnv();
  }
  void TearDown() override {
    env->Dispose();
    engine::Engine::Reset();
  }
  std::string Js(std::string_view source) { return vesko::test::RunScript(*env, source); }
  std::unique_ptr<ScriptEnvironment> env;
};

const std::vector<const TypeInfo*>& ExpectedOrder() {
  static const std::vector<const TypeInfo*> order = {
      TypeOf<engine::Vec2f>(),
      TypeOf<engine::Vec3f>(),
      TypeOf<engine::Vec4f>(),
      TypeOf<engine::Mat4f>(),
      TypeOf<engine::Quatf>(),
      TypeOf<engine::ColorRGBA>(),
      TypeOf<engine::RectF>(),
      TypeOf<engine::Ray>(),
      TypeOf<TextMap>(),
      TypeOf<std::vector<uint8_t>>(),
      TypeOf<TextList>(),
      TypeOf<engine::TextEncoding>(),
      TypeOf<engine::AsyncOperation>(),
      TypeOf<engine::net::HttpRequest>(),
      TypeOf<bound::Debug>(),
      TypeOf<bound::Time>(),
      TypeOf<bound::Mathf>(),
      TypeOf<bound::Input>(),
      TypeOf<bound::PlayerPrefs>(),
      TypeOf<bound::Physics2D>(),
      TypeOf<bound::Screen>(),
      TypeOf<bound::Application>(),
      TypeOf<engine::SceneComponent>(),
      TypeOf<engine::SceneObject>(),
      TypeOf<engine::EngineObject>(),
      TypeOf<engine::Transform>(),
      TypeOf<engine::AudioSource>(),
      TypeOf<engine::Camera>(),
      TypeOf<engine::MeshFilter>(),
      TypeOf<engine::Renderer>(),
      TypeOf<engine::SpriteRenderer>(),
      TypeOf<engine::MeshRenderer>(),
      TypeOf<engine::Asset>(),
      TypeOf<engine::Mesh>(),
      TypeOf<engine::Material>(),
      TypeOf<engine::MaterialVariant>(),
      TypeOf<engine::Shader>(),
      TypeOf<engine::Sprite>(),
      TypeOf<engine::Texture>(),
      TypeOf<engine::Texture2D>(),
      TypeOf<engine::RenderTexture>(),
      TypeOf<engine::Cubemap>(),
      TypeOf<engine::Texture3D>(),
      TypeOf<engine::Texture2DArray>(),
      TypeOf<engine::AudioClip>(),
      TypeOf<engine::VideoClip>(),
      TypeOf<engine::DataAsset>(),
      TypeOf<engine::TextAsset>(),
      TypeOf<engine::ObjectTemplate>(),
      TypeOf<engine::SceneAsset>(),
      TypeOf<engine::Collider2D>(),
      TypeOf<engine::BoxCollider2D>(),
      TypeOf<engine::CircleCollider2D>(),
      TypeOf<engine::PolygonCollider2D>(),
      TypeOf<bound::SceneManager>(),
      TypeOf<bound::SceneRef>(),
      TypeOf<engine::EventSystem>(),
      TypeOf<engine::BaseEventRecord>(),
      TypeOf<engine::PointerEventRecord>(),
      TypeOf<engine::RaycastResult>(),
      TypeOf<engine::Raycaster2D>(),
      TypeOf<engine::Canvas>(),
      TypeOf<engine::RectTransform>(),
      TypeOf<engine::Graphic>(),
      TypeOf<engine::Image>(),
      TypeOf<engine::CanvasScaler>(),
      TypeOf<engine::GraphicRaycaster>(),
      TypeOf<vesko::GlobalGame>(),
      TypeOf<vesko::JSComponent>(),
  };
  return order;
}

TEST(ScriptBindingRegistry, EveryEnvironmentReceivesAllRegistrationsInOrderAndBuildsNoTable) {
  EXPECT_EQ(FindBindingRegistry(kBindingRegistryName),
            &StaticWrappers::ScriptBindingRegistry::AddTableGettersToEnvironment);
  for (int round = 0; round < 2; ++round) {
    auto env = MakeEnv();
    // The engine's types come first, in order; the shell's classes follow.
    std::vector<const TypeInfo*> registered = RegisteredTypes(*env);
    ASSERT_GE(registered.size(), ExpectedOrder().size());
    EXPECT_TRUE(std::equal(ExpectedOrder().begin(), ExpectedOrder().end(), registered.begin()));
    for (const TypeInfo* t : registered) EXPECT_FALSE(IsClassBuilt(*env, t)) << t->fullName;
    {
      ScriptEnvironment::Scope scope(*env);
      EXPECT_NO_THROW(env->Evaluate("Engine.Vec3f.zero", "test.js"));
    }
    EXPECT_TRUE(IsClassBuilt(*env, TypeOf<engine::Vec3f>()));
    EXPECT_FALSE(IsClassBuilt(*env, TypeOf<engine::Transform>()));
    env->Dispose();
  }
}

TEST_F(RegistryTest, ValueTypes) {
  EXPECT_EQ(Js("const v = Engine.Vec3f.op_Addition(new Engine.Vec3f(1, 2, 3), Engine.Vec3f.one);"
               "return [v.x, v.y, v.z, new Engine.Vec3f(3, 4, 0).magnitude].join(',')"),
            "2,3,4,5");
  EXPECT_EQ(Js("const v = new Engine.Vec2f(3, 4).normalized; return [v.x, v.y].join(',')"),
            "0.6000000238418579,0.800000011920929");
  EXPECT_EQ(Js("const q = Engine.Quatf.Euler(0, 90, 0); const f = Engine.Quatf.MultiplyVector(q, Engine.Vec3f.forward);"
               "return [f.x, f.y, f.z].map((c) => Math.round(c)).join(',')"),
            "1,0,0");
  EXPECT_EQ(Js("const q = Engine.Quatf.LookRotation(Engine.Vec3f.right); const r = "
               "Engine.Quatf.LookRotation(Engine.Vec3f.right, Engine.Vec3f.up);"
               "return Engine.Quatf.op_Equality(q, r) + ' ' + new Engine.Quatf().w"),
            "true 0");
  EXPECT_EQ(Js("try { Engine.Quatf.LookRotation(1); } catch (e) { return e.message; }"),
            "invalid arguments to LookRotation");
  EXPECT_EQ(Js("const c = new Engine.ColorRGBA(1, 0, 0); const d = new Engine.ColorRGBA(1, 0, 0, 0.5);"
               "return [c.a, d.a, new Engine.ColorRGBA().a, Engine.ColorRGBA.white.g].join(',')"),
            "1,0.5,0,1");
  EXPECT_EQ(Js("const r = new Engine.RectF(0, 0, 10, 5); return r.Contains(new Engine.Vec2f(9, 4)) + ' ' +"
               "r.Contains(new Engine.Vec2f(10, 4)) + ' ' + r.center.x"),
            "true false 5");
  EXPECT_EQ(Js("const m = Engine.Mat4f.TRS(new Engine.Vec3f(1, 2, 3), Engine.Quatf.identity, Engine.Vec3f.one);"
               "const p = m.MultiplyPoint(Engine.Vec3f.zero); return [p.x, p.y, p.z, m.Get(0, 3)].join(',')"),
            "1,2,3,1");
  std::string failure = Js("try { Engine.Mat4f.identity.Get(4, 0); } catch (e) { return e.message; }");
  EXPECT_EQ(failure.substr(0, failure.find(",stack:")), "[host] row 4 is not 0..3");
}

TEST_F(RegistryTest, EngineObjectsTestLivenessAndFailCleanlyOnceDestroyed) {
  EXPECT_EQ(Js("global.o = new Engine.SceneObject('box'); return o.name + ' ' + o.isAlive + ' ' +"
               "Engine.EngineObject.IsAlive(o) + ' ' + Engine.EngineObject.IsAlive(null) + ' ' +"
               "Engine.EngineObject.IsAlive(5) + ' ' + (o instanceof Engine.EngineObject)"),
            "box true true false false true");
  EXPECT_EQ(Js("global.id = o.GetInstanceID(); Engine.EngineObject.Destroy(o); return o.isAlive"), "true");
  ASSERT_TRUE(engine::Engine::RunFrame(0.016f));
  EXPECT_EQ(Js("return o.isAlive + ' ' + Engine.EngineObject.IsAlive(o) + ' ' + (o.GetInstanceID() === id)"),
            "false false true");
  std::string failure = Js("try { return o.name; } catch (e) { return e.message; }");
  EXPECT_EQ(failure.substr(0, failure.find(",stack:")),
            "[host] The object of type Engine.SceneObject has been destroyed but you are still trying to access it.");
  EXPECT_EQ(Js("return Engine.SceneObject.Find('box')"), "null");
}

TEST_F(RegistryTest, SceneObjectsTransformsAndComponents) {
  EXPECT_EQ(Js("const parent = new Engine.SceneObject('parent'); const child = new Engine.SceneObject('child');"
               "const other = new Engine.SceneObject('other');"
               "parent.transform.position = new Engine.Vec3f(10, 0, 0);"
               "child.transform.SetParent(parent.transform);"
               "other.transform.SetParent(parent.transform, false);"
               "return [child.transform.position.x, child.transform.localPosition.x, other.transform.position.x,"
               "  parent.transform.childCount, parent.transform.GetChild(0).sceneObject === child,"
               "  child.transform.parent === parent.transform, parent.transform.Find('other') === "
               "other.transform].join(',')"),
            "0,-10,10,2,true,true,true");
  EXPECT_TRUE(RegisterTableGetter<Probe>(*env, &ProbeTable));
  EXPECT_EQ(
      Js("const o = new Engine.SceneObject('with'); const p = o.AddComponent(Vesko.Test.Probe);"
         "return (p instanceof Vesko.Test.Probe) + ' ' + p.value + ' ' + (o.GetComponent(Vesko.Test.Probe) === p) +"
         "' ' + (p.sceneObject === o) + ' ' + (o.GetComponent(Engine.SceneComponent) === p) + ' ' +"
         "o.GetComponents(Vesko.Test.Probe).Count + ' ' + p.enabled"),
      "true 7 true true true 1 true");
  std::string failure =
      Js("try { new Engine.SceneObject('x').AddComponent(Engine.SceneComponent); } catch (e) { return e.message; }");
  EXPECT_EQ(failure.substr(0, failure.find(",stack:")), "[host] Engine.SceneComponent cannot be added by a script");
  failure = Js("try { new Engine.SceneObject('y').GetComponent(Engine.Vec3f); } catch (e) { return e.message; }");
  EXPECT_EQ(failure.substr(0, failure.find(",stack:")), "[host] Engine.Vec3f is not a component class");
}

TEST_F(RegistryTest, TimeLogApplicationPreferencesAndScenes) {
  engine::LogCapture log;
  EXPECT_EQ(Js("Engine.Debug.Log('hello'); Engine.Debug.LogWarning({ toString() { return 'obj'; } });"
               "Engine.Debug.LogError(42); return typeof Engine.Time.deltaTime"),
            "number");
  EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "hello"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "obj"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "42"));
  std::string failure = Js("try { Engine.Time.timeScale = -1; } catch (e) { return e.message; }");
  EXPECT_EQ(failure.rfind("[host] ", 0), 0u) << failure;
  EXPECT_EQ(Js("Engine.Time.timeScale = 0.5; return Engine.Time.timeScale"), "0.5");
  EXPECT_EQ(Js("return Engine.Application.platform + ' ' + Engine.Application.isEditor + ' ' +"
               "typeof Engine.Application.persistentDataPath"),
            "13 false string");
  EXPECT_EQ(Js("Engine.PlayerPrefs.SetString('$SCRIPT_URL', '[1]https://x'); Engine.PlayerPrefs.SetInt('n', 3);"
               "const a = Engine.PlayerPrefs.GetString('$SCRIPT_URL') + ' ' + Engine.PlayerPrefs.GetString('none') +"
               "'|' + Engine.PlayerPrefs.GetString('none', 'dflt') + ' ' + Engine.PlayerPrefs.GetInt('n');"
               "Engine.PlayerPrefs.DeleteKey('n'); return a + ' ' + Engine.PlayerPrefs.HasKey('n')"),
            "[1]https://x |dflt 3 false");
  EXPECT_EQ(engine::PlayerPrefs::GetString("$SCRIPT_URL"), "[1]https://x");
  EXPECT_EQ(
      Js("const s = Engine.SceneManager.GetActiveScene(); new Engine.SceneObject('root');"
         "const before = Engine.SceneManager.sceneCount; const t = Engine.SceneManager.CreateScene('second');"
         "return [s.name, s.isLoaded, s.GetRootObjects().Count, t.name, Engine.SceneManager.sceneCount - before,"
         "  Engine.SceneManager.GetSceneByName('nope').IsValid(), new Engine.SceneObject('z').scene.name].join(',')"),
      "registry,true,1,second,1,false,registry");
  EXPECT_EQ(
      Js("Engine.SceneManager.LoadScene('not registered'); return Engine.SceneManager.HasScene('not registered')"),
      "false");
  EXPECT_EQ(Js("return Engine.Mathf.Clamp(5, 0, 1) + ' ' + Engine.Mathf.PI.toFixed(4)"), "1 3.1416");
  EXPECT_EQ(Js("return Engine.Input.GetMouseButton(0) + ' ' + Engine.Input.mousePosition.x"), "false 0");
}

TEST_F(RegistryTest, CamerasRaysScreenAndTwoDimensionalColliders) {
  engine::Screen::SetResolution(1000, 500);
  EXPECT_EQ(
      Js("const o = new Engine.SceneObject('cam'); const c = o.AddComponent(Engine.Camera);"
         "const before = Engine.Camera.main; o.tag = 'MainCamera'; c.orthographic = true;"
         "c.orthographicSize = 5; const p = Engine.Camera.main.ScreenToWorldPoint(new Engine.Vec3f(1000, 500, 3));"
         "const r = c.ScreenPointToRay(new Engine.Vec3f(500, 250, 0));"
         "return [before, o.tag, p.x, p.y, p.z, r.direction.z, Engine.Screen.width, c.aspect].join(',')"),
      ",MainCamera,10,5,3,1,1000,2");
  EXPECT_EQ(Js("const r = new Engine.Ray(Engine.Vec3f.zero, new Engine.Vec3f(0, 0, 2)); return r.GetPoint(3).z"), "3");
  EXPECT_EQ(Js("const o = new Engine.SceneObject('shape'); const poly = o.AddComponent(Engine.PolygonCollider2D);"
               "const box = new Engine.SceneObject('box').AddComponent(Engine.BoxCollider2D);"
               "box.size = new Engine.Vec2f(4, 4); box.offset = new Engine.Vec2f(10, 0);"
               "poly.pathCount = 2; poly.SetPath(1, poly.GetPath(0));"
               "const holed = poly.OverlapPoint(Engine.Vec2f.zero); poly.pathCount = 1;"
               "return [holed, poly.OverlapPoint(Engine.Vec2f.zero), poly.points.Count,"
               "  Engine.Physics2D.OverlapPoint(new Engine.Vec2f(11, 1)) === box,"
               "  Engine.Physics2D.OverlapPointAll(new Engine.Vec2f(0.25, 0)).Count].join(',')"),
            "false,true,4,true,1");
  std::string failure =
      Js("try { new Engine.SceneObject('p').AddComponent(Engine.PolygonCollider2D).GetPath(3); }"
         "catch (e) { return e.message; }");
  EXPECT_EQ(failure.substr(0, failure.find(",stack:")), "[host] path index 3 is out of range (count 1)");
  engine::Screen::SetResolution(engine::Screen::kDefaultWidth, engine::Screen::kDefaultHeight);
}

TEST_F(RegistryTest, CanvasesImagesRectanglesAndTheEventSystem) {
  engine::Screen::SetResolution(1000, 500);
  EXPECT_EQ(
      Js("const ui = new Engine.SceneObject('ui'); const canvas = ui.AddComponent(Engine.Canvas);"
         "ui.AddComponent(Engine.GraphicRaycaster); new Engine.SceneObject('es').AddComponent(Engine.EventSystem);"
         "const o = new Engine.SceneObject('img'); o.transform.SetParent(ui.transform, false);"
         "const img = o.AddComponent(Engine.Image); const rt = o.transform;"
         "rt.anchorMin = Engine.Vec2f.zero; rt.anchorMax = Engine.Vec2f.zero;"
         "rt.anchoredPosition = new Engine.Vec2f(100, 100); rt.sizeDelta = new Engine.Vec2f(50, 50);"
         "const es = Engine.EventSystem.current; const r = new Engine.PointerEventRecord(es);"
         "r.position = new Engine.Vec2f(110, 90); const hits = new Engine.SceneObject('h');"
         "return [rt instanceof Engine.RectTransform, img.canvas === canvas, canvas.isRootCanvas,"
         "  ui.transform.sizeDelta.x, rt.rect.width, es.pixelDragThreshold, r.button, r.position.x,"
         "  img.raycastTarget, canvas.renderMode].join(',')"),
      "true,true,true,1000,50,10,0,110,true,0");
  std::string failure =
      Js("try { Engine.SceneObject.Find('ui').GetComponent(Engine.Canvas).renderMode = 7; }"
         "catch (e) { return e.message; }");
  EXPECT_EQ(failure.substr(0, failure.find(",stack:")), "[host] render mode 7 is not 0, 1 or 2");
  engine::Screen::SetResolution(engine::Screen::kDefaultWidth, engine::Screen::kDefaultHeight);
}

TEST_F(RegistryTest, ByteArraysAndTextEncodingsAreReachable) {
  EXPECT_EQ(
      Js("const a = new Engine.ByteArray([1, 2, 3]); return a.length + ' ' + (a instanceof Engine.ByteArray) + ' ' +"
         "new Uint8Array(a.ToArrayBuffer()).join(',')"),
      "3 true 1,2,3");
  struct Case {
    const char* name;
    const char* encodingName;
    const char* preamble;
  };
  const Case cases[] = {
      {"UTF8", "utf-8", "239,187,191"},   {"UTF8NoMark", "utf-8", ""},
      {"Unicode", "utf-16", "255,254"},   {"BigEndianUnicode", "utf-16BE", "254,255"},
      {"UTF32", "utf-32", "255,254,0,0"}, {"ASCII", "us-ascii", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Js(std::string("const e = Engine.TextEncoding.") + c.name +
                 "; const p = e.preamble; const out = []; for (let i = 0; i < p.length; ++i) out.push(p[i]);"
                 "return e.name + ' ' + out.join(',') + ' ' + (e === Engine.TextEncoding." +
                 c.name + ")"),
              std::string(c.encodingName) + " " + c.preamble + " true");
  }
  EXPECT_EQ(Js("try { new Engine.TextEncoding(); return 'made'; } catch (e) { return 'threw'; }"), "threw");
}

}  // namespace
