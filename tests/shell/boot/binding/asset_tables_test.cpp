// The asset kinds' member tables and Object.Instantiate, from real scripts
// through the real V8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/script/binding_assets.h"
#include "platform/script/script.h"
#include "shell/boot/binding/ScriptBindingRegistry.h"
#include "tests/support/script_test_support.h"

namespace {

using namespace engine::script;

// A registered component, so objects carrying it can be copied.
class Crate : public engine::SceneComponent {
 public:
  ENGINE_COMPONENT(Crate);
  // The default of 1 differs from the weights the tests use, 7 from a template and 9 set by
  // script, so a copy that lost its field would read 1 and fail.
  int weight = 1;
};
// The name given here is what the Enemy template's JSON puts under "type", and "weight" is the key
// it uses under "fields", so the strings have to stay in step.
ENGINE_REGISTER_COMPONENT(Crate, "Vesko.Test.Crate", field("weight", &Crate::weight));

}  // namespace

// Stands outside the unnamed namespace, yet Crate still resolves, because names in an unnamed
// namespace are visible in the enclosing scope of the same file. Scripts reach the class by this
// string, as Vesko.Test.Crate.
ENGINE_SCRIPT_CLASS(Crate, "Vesko.Test.Crate", engine::SceneComponent)

namespace {

// SetUp registers this function itself rather than a finished table. Scripts can both read and
// write weight because the entry has a getter and a setter.
MemberTable CrateTable() {
  MemberTable t;
  t.AddProperty("weight", Getter<&Crate::weight>, Setter<&Crate::weight>);
  return t;
}

// Copies the characters as raw bytes with no terminator added, so the byte count a script sees is
// that of the literal.
std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Runs the payload through the importer and narrows the result to T; a failed import or an asset
// of another kind gives null. ASSERT macros cannot be used in a function that returns a value, so
// a failure is recorded with the importer's message and the test carries on with the null pointer.
template <class T>
std::shared_ptr<T> Make(engine::AssetKind kind, std::string_view address, std::string_view payload) {
  std::string error;
  auto asset = engine::AssetImport::CreateAsset(kind, address, Bytes(payload), &error);
  EXPECT_TRUE(asset) << error;
  return std::dynamic_pointer_cast<T>(asset);
}

// The engine's state is static and outlives the fixture object that gtest makes for each test,
// which is why both SetUp and TearDown reset it.
class AssetTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::Reset();
    // Instantiated objects need an active scene to land in; its name, "assets", is what the
    // template test reads back as e.scene.name.
    engine::SceneManager::SetActiveScene(engine::SceneManager::CreateScene("assets"));
    env = ScriptEnvironment::Create(std::make_shared<DefaultModuleLoader>(std::vector<std::filesystem::path>{}), -1);
    RegisterTableGetter<Crate>(*env, &CrateTable);
  }
  void TearDown() override {
    // The environment goes before the engine reset, so the script side is shut down while the
    // engine objects it was handed still have their engine state.
    env->Dispose();
    engine::Engine::Reset();
  }
  // The object becomes the script's global `name`, handed over as T.
  template <class T>
  void Put(const char* name, std::shared_ptr<T> object) {
    // The scope has to be open before any V8 handle is made below, since local handles live only
    // inside an active handle scope.
    ScriptEnvironment::Scope scope(*env);
    v8::Isolate* iso = env->isolate();
    v8::Local<v8::Value> v = detail::Conv<std::shared_ptr<T>>::To(iso, object, env->index());
    env->context()->Global()->Set(env->context(), detail::MakeString(iso, name), v).Check();
  }
  // The source runs as a function body, so it needs a return to give a result, and its const names
  // do not clash with those of a later call. Globals set by Put, and changes made to them, do
  // carry over.
  std::string Js(std::string_view source) { return vesko::test::RunScript(*env, source); }
  // The text of what the script threw, without the host stack.
  std::string Thrown(std::string_view source) {
    // The source is spliced in as statements, so it may hold several separated by semicolons. Code
    // that fails to throw yields 'no throw', which then shows up in the failed comparison.
    std::string failure = Js("try { " + std::string(source) + "; return 'no throw'; } catch (e) { return e.message; }");
    // Without a stack part find returns npos, and substr then keeps the whole message.
    return failure.substr(0, failure.find(",stack:"));
  }
  std::unique_ptr<ScriptEnvironment> env;
};

TEST_F(AssetTablesTest, EveryKindIsReachableByNameAndItsTableIsBuiltOnlyWhenUsed) {
  const char* names[] = {"Asset",     "Mesh",           "Material",  "MaterialVariant", "Shader",
                         "Sprite",    "Texture",        "Texture2D", "RenderTexture",   "Cubemap",
                         "Texture3D", "Texture2DArray", "AudioClip", "VideoClip",       "DataAsset",
                         "TextAsset", "ObjectTemplate", "SceneAsset"};
  // Has to come before any script names a texture class, because the first use of RenderTexture
  // below builds Texture too.
  EXPECT_FALSE(IsClassBuilt(*env, TypeOf<engine::Texture>()));
  EXPECT_EQ(Js("return typeof Engine.RenderTexture + ' ' + Engine.RenderTexture.name"), "function RenderTexture");
  // The render texture's class brought its bases along, nothing else.
  EXPECT_TRUE(IsClassBuilt(*env, TypeOf<engine::Texture>()));
  EXPECT_TRUE(IsClassBuilt(*env, TypeOf<engine::Asset>()));
  // Has to stay ahead of the loop, which names Engine.AudioClip itself.
  EXPECT_FALSE(IsClassBuilt(*env, TypeOf<engine::AudioClip>()));
  for (const char* name : names)
    EXPECT_EQ(Js(std::string("return typeof Engine.") + name + " + ' ' + Engine." + name + ".name"),
              std::string("function ") + name);
}

TEST_F(AssetTablesTest, MembersReadAsTheScriptExpectsAndKindsPassAsTheirParents) {
  // Width and height differ, so swapped getters would show. The name is never set: "atlas" comes
  // from the last part of the address, less its extension.
  auto texture = std::make_shared<engine::Texture2D>(4, 2);
  texture->SetAddress("Assets/Res/UI/atlas.png");
  // The pivot is given as a fraction of the rect but read by scripts in the rect's units: 0.5 * 2
  // = 1 across and 0.25 * 2 = 0.5 up.
  auto sprite = std::make_shared<engine::Sprite>(texture, engine::RectF{1, 0, 2, 2}, engine::Vec2f{0.5f, 0.25f});
  sprite->SetAddress("Assets/Res/UI/icon.sprite");
  // The vector holds both channels' values: 8000 floats over 2 channels make 4000 samples, and
  // 4000 / 8000 Hz gives the length of 0.5 seconds.
  auto clip = std::make_shared<engine::AudioClip>(2, 8000, std::vector<float>(2 * 4000, 0.0f));
  clip->SetAddress("Assets/Res/Audio/click.wav");
  // Starts with a UTF-8 byte order mark, which the script's text drops but its bytes keep: 3 for
  // the mark plus 6 for the word, whose é takes two, make 9. The h also ends the last hex escape;
  // a word starting with a digit or a to f would be read as part of it.
  auto text = Make<engine::TextAsset>(engine::AssetKind::TextAsset, "Assets/Res/Text/hello.txt", "\xEF\xBB\xBFhéllo");
  auto material = Make<engine::Material>(engine::AssetKind::Material, "Assets/Res/Mat/glow.mat",
                                         R"({"shader": "Sprites/Default", "floats": {"_Glow": 0.5},
                                               "textures": {"_MainTex": "Assets/Res/UI/atlas.png"}})");
  auto variant = Make<engine::MaterialVariant>(engine::AssetKind::MaterialVariant, "Assets/Res/Mat/glow2.mat",
                                               R"({"parent": "Assets/Res/Mat/glow.mat"})");
  auto shader =
      Make<engine::Shader>(engine::AssetKind::Shader, "Assets/Res/Shaders/glow.shader", "Shader \"Custom/Glow\" { }");
  auto mesh = Make<engine::Mesh>(engine::AssetKind::Mesh, "Assets/Res/quad.mesh",
                                 R"({"vertices": [[0,0,0],[1,0,0],[1,1,0]], "triangles": [0,1,2]})");
  auto data = Make<engine::DataAsset>(engine::AssetKind::DataAsset, "Assets/Res/Data/hero.asset",
                                      R"({"type": "HeroStats", "data": {"hp": 10, "tags": ["a"]}})");
  auto scene = std::make_shared<engine::SceneAsset>(R"({"format":"vesko-scene","version":1,"objects":[]})");
  scene->SetAddress("Assets/Res/Scenes/Town.scene");
  Put("tex", texture);
  Put("sprite", sprite);
  Put("clip", clip);
  Put("text", text);
  Put("mat", material);
  Put("variant", variant);
  Put("shader", shader);
  Put("mesh", mesh);
  Put("data", data);
  Put("scene", scene);
  // Handed over as a parent kind, an asset still arrives as its own.
  Put<engine::Asset>("asAsset", texture);
  // Depth 16 is not the 24 that a script-made render texture gets by default, so reading 16 shows
  // the value came from this object.
  Put<engine::Texture>("asTexture", std::make_shared<engine::RenderTexture>(8, 8, 16));

  EXPECT_EQ(Js("return [tex.name, tex.address, tex.width, tex.height, tex.format, asAsset === tex].join(',')"),
            "atlas,Assets/Res/UI/atlas.png,4,2,4,true");
  EXPECT_EQ(Js("const r = sprite.rect, p = sprite.pivot;"
               "return [sprite.name, sprite.texture === tex, r.x, r.y, r.width, r.height, p.x, p.y].join(',')"),
            "icon,true,1,0,2,2,1,0.5");
  EXPECT_EQ(Js("return [clip.length, clip.channels, clip.frequency, clip.samples].join(',')"), "0.5,2,8000,4000");
  EXPECT_EQ(Js("return text.text + ' ' + new Uint8Array(text.bytes).length"), "héllo 9");
  // The float is read before and after the write, and survives the change of shader name. A colour
  // the material lacks reads back with alpha 0 instead of throwing.
  EXPECT_EQ(Js("const before = mat.GetFloat('_Glow'); mat.SetFloat('_Glow', 2); mat.shaderName = 'UI/Default';"
               "return [mat.name, before, mat.GetFloat('_Glow'), mat.HasProperty('_Glow'), mat.HasProperty('_No'),"
               "  mat.shaderName, mat.GetTextureAddress('_MainTex'), mat.GetColor('_None').a].join(',')"),
            "glow,0.5,2,true,false,UI/Default,Assets/Res/UI/atlas.png,0");
  // A shader has two names: shaderName comes from the declaration in its source, name from its
  // address.
  EXPECT_EQ(Js("return [variant instanceof Engine.MaterialVariant, variant instanceof Engine.Material,"
               "  variant.parentAddress, shader.shaderName, shader.name].join(',')"),
            "true,true,Assets/Res/Mat/glow.mat,Custom/Glow,glow");
  // The payload gives no normals, and the script gets an empty list for them, not null.
  EXPECT_EQ(Js("const v = mesh.vertices; return [mesh.vertexCount, v.Count, v[1].x, mesh.triangles.ToArray().join('')"
               ", mesh.normals.Count].join(',')"),
            "3,3,1,012,0");
  // Each read of data.data yields a new object, so writing 99 to one leaves the next read at 10.
  EXPECT_EQ(Js("const d = data.data; d.hp = 99;"
               "return [data.typeName, data.data.hp, data.data.tags[0], data.data !== data.data].join(',')"),
            "HeroStats,10,a,true");
  EXPECT_EQ(Js("return scene.sceneName + ' ' + (scene instanceof Engine.Asset)"), "Town true");

  // Derived kinds are instances of every parent kind, and of no sibling.
  EXPECT_EQ(Js("const rt = new Engine.RenderTexture(64, 32);"
               "return [rt instanceof Engine.RenderTexture, rt instanceof Engine.Texture, rt instanceof Engine.Asset,"
               "  rt instanceof Engine.EngineObject, rt instanceof Engine.Texture2D, rt.width, rt.height, rt.depth,"
               "  new Engine.RenderTexture(2, 2, 0).depth].join(',')"),
            "true,true,true,true,false,64,32,24,0");
  EXPECT_EQ(Js("return [asTexture instanceof Engine.RenderTexture, asTexture.depth, tex instanceof Engine.Texture,"
               "  tex instanceof Engine.RenderTexture, clip instanceof Engine.Texture, text instanceof "
               "Engine.Asset].join(',')"),
            "true,16,true,false,false,true");
  // One zero side is enough to be refused; "0x32" in the message is width 0 by height 32, not a
  // hex number.
  EXPECT_EQ(Thrown("new Engine.RenderTexture(0, 32)"), "[host] a render texture needs a positive size, not 0x32");
  EXPECT_EQ(Thrown("new Engine.RenderTexture(4, 4, -1)"), "[host] a render texture's depth cannot be negative (-1)");
  // Read-only members stay as they were.
  EXPECT_EQ(Js("try { tex.width = 100; } catch (e) {} return tex.width"), "4");
}

TEST_F(AssetTablesTest, AFreedAssetTestsAbsentAndReachesScriptsAsItself) {
  auto texture = std::make_shared<engine::Texture2D>(4, 4);
  texture->SetAddress("Assets/Res/UI/atlas.png");
  auto sprite = std::make_shared<engine::Sprite>(texture, engine::RectF{0, 0, 4, 4}, engine::Vec2f{0.5f, 0.5f});
  // Kept from the script until after it is freed, unlike tex, which the script already holds when
  // it dies.
  auto other = std::make_shared<engine::Texture2D>(1, 1);
  Put("tex", texture);
  Put("sprite", sprite);
  EXPECT_EQ(Js("return tex.isAlive + ' ' + (sprite.texture === tex)"), "true true");

  texture->Free();  // what unloading an unused asset does
  // The script's object for a freed asset stays the same object and does not turn into null.
  // Freeing the texture leaves the sprite alive and still pointing at it.
  EXPECT_EQ(
      Js("return [tex.isAlive, Engine.EngineObject.IsAlive(tex), sprite.texture === tex, sprite.isAlive].join(',')"),
      "false,false,true,true");
  EXPECT_EQ(Thrown("tex.width"),
            "[host] The object of type Engine.Texture2D has been destroyed but you are still trying to access it.");
  // An asset freed before it ever reached the script arrives as a new object
  // that tests absent.
  other->Free();
  Put("gone", other);
  EXPECT_EQ(Js("return (gone === null) + ' ' + gone.isAlive + ' ' + Engine.EngineObject.IsAlive(gone)"),
            "false false false");
  EXPECT_EQ(Thrown("gone.height"),
            "[host] The object of type Engine.Texture2D has been destroyed but you are still trying to access it.");
}

TEST_F(AssetTablesTest, TemplatesAndObjectsInstantiateIntoTheScene) {
  // Position (1,2,3), weight 7 and the child Gun are the values the checks below look for.
  auto prefab = Make<engine::ObjectTemplate>(
      engine::AssetKind::ObjectTemplate, "Assets/Res/Prefabs/Enemy.prefab",
      R"({"format":"vesko-template","version":1,"object":{"name":"Enemy","transform":{"position":[1,2,3]},
            "components":[{"type":"Vesko.Test.Crate","fields":{"weight":7}}],"children":[{"name":"Gun"}]}})");
  Put("prefab", prefab);

  // Runs while this is the sole Enemy in the scene, so Find can only return the object just made.
  EXPECT_EQ(
      Js("const e = prefab.Instantiate();"
         "return [e instanceof Engine.SceneObject, e.name, e.transform.childCount, e.transform.position.y,"
         "  e.scene.name, e.GetComponent(Vesko.Test.Crate).weight, Engine.SceneObject.Find('Enemy') === e].join(',')"),
      "true,Enemy,1,2,assets,7,true");
  // The template's position is taken as local to the parent: 10 + 1 = 11 in world space. Both call
  // forms attach their copy, hence two children.
  EXPECT_EQ(Js("const parent = new Engine.SceneObject('Spawn'); parent.transform.position = new Engine.Vec3f(10, 0, 0);"
               "const a = prefab.Instantiate(parent.transform);"
               "const b = Engine.EngineObject.Instantiate(prefab, parent.transform);"
               "return [a.transform.parent === parent.transform, b.transform.parent === parent.transform, a !== b,"
               "  a.transform.position.x, parent.transform.childCount].join(',')"),
            "true,true,true,11,2");
  // Copies of scene objects, components and transforms; placed copies.
  EXPECT_EQ(Js("const o = new Engine.SceneObject('Box'); const crate = o.AddComponent(Vesko.Test.Crate);"
               "crate.weight = 9;"
               "const copy = Engine.EngineObject.Instantiate(o);"
               "const c2 = Engine.EngineObject.Instantiate(crate);"
               "const t2 = Engine.EngineObject.Instantiate(o.transform);"
               "const placed = Engine.EngineObject.Instantiate(o, new Engine.Vec3f(5, 6, 7), Engine.Quatf.identity);"
               "return [copy instanceof Engine.SceneObject, copy !== o, copy.GetComponent(Vesko.Test.Crate).weight,"
               "  c2 instanceof Vesko.Test.Crate, c2 !== crate, c2.weight, c2.sceneObject !== o,"
               "  t2 instanceof Engine.Transform, t2 !== o.transform, placed.transform.position.z].join(',')"),
            "true,true,9,true,true,9,true,true,true,7");

  EXPECT_EQ(Thrown("Engine.EngineObject.Instantiate(null)"), "[host] The Object you want to instantiate is null.");
  // A number fits none of the argument forms, so the message lacks the [host] mark that the null
  // case carries.
  EXPECT_EQ(Thrown("Engine.EngineObject.Instantiate(5)"), "invalid arguments to Instantiate");
  // A render texture is an EngineObject and so passes the argument check; the refusal comes from
  // the host.
  EXPECT_EQ(Thrown("Engine.EngineObject.Instantiate(new Engine.RenderTexture(2, 2))"),
            "[host] an object of this kind cannot be instantiated");
  // DestroyImmediate takes effect at once, so t is already dead when the next statement uses it as
  // a parent.
  EXPECT_EQ(Thrown("const t = new Engine.SceneObject('Doomed').transform;"
                   "Engine.EngineObject.DestroyImmediate(t.sceneObject); prefab.Instantiate(t)"),
            "[host] the parent transform has been destroyed");
  // A freed template instantiates nothing.
  const int before = engine::SceneManager::GetActiveScene().rootCount();
  prefab->Free();
  EXPECT_EQ(Thrown("Engine.EngineObject.Instantiate(prefab)"), "[host] The Object you want to instantiate is null.");
  // The root count was taken just before the free, so an equal count shows that the refused call
  // left no object behind.
  EXPECT_EQ(engine::SceneManager::GetActiveScene().rootCount(), before);
}

}  // namespace
