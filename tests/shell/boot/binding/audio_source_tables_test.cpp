// The engine's audio source as scripts use it: its table, its properties
// read back as stored, and PlayOneShot's two forms, through the real V8.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/script/binding_audio.h"
#include "platform/script/script.h"
#include "shell/boot/binding/ScriptBindingRegistry.h"
#include "tests/support/script_test_support.h"

namespace {

using engine::Audio;
using engine::AudioClip;
using engine::AudioSource;
using namespace engine::script;

// Each test gets one source on a "Speaker" object and one clip, held here and also visible to
// scripts as the globals source and clip.
class AudioSourceTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::Reset();
    // Voices are kept in static state, so without this reset the voice counts below could include
    // those of an earlier test.
    Audio::Reset();
    engine::SceneManager::SetActiveScene(engine::SceneManager::CreateScene("audio"));
    env = ScriptEnvironment::Create(std::make_shared<DefaultModuleLoader>(std::vector<std::filesystem::path>{}), -1);
    // Needs the active scene set above, since the new object is created without naming one.
    source = engine::SceneObject::Create("Speaker")->AddComponent<AudioSource>();
    clip = std::make_shared<AudioClip>(1, Audio::kDefaultOutputRate, std::vector<float>(100, 0.5f));
    clip->SetName("beep");
    Put("source", source);
    Put("clip", clip);
  }
  void TearDown() override {
    env->Dispose();
    engine::Engine::Reset();
    Audio::Reset();
  }
  template <class T>
  void Put(const char* name, std::shared_ptr<T> object) {
    ScriptEnvironment::Scope scope(*env);
    v8::Isolate* iso = env->isolate();
    v8::Local<v8::Value> v = detail::Conv<std::shared_ptr<T>>::To(iso, object, env->index());
    env->context()->Global()->Set(env->context(), detail::MakeString(iso, name), v).Check();
  }
  std::string Js(std::string_view source) { return vesko::test::RunScript(*env, source); }

  std::unique_ptr<ScriptEnvironment> env;
  std::shared_ptr<AudioSource> source;
  std::shared_ptr<AudioClip> clip;
};

// Compares the table entry by entry, so adding, removing or reordering a member means changing the
// rows as well.
TEST_F(AudioSourceTablesTest, TheTableHoldsTheSourcesMembersInOrder) {
  const MemberTable t = StaticWrappers::ScriptBindingRegistry::GetMemberTable_Engine_AudioSource_Wrap();
  struct Row {
    const char* key;
    bool isStatic;
    MemberKind kind;
    bool setter;
  };
  // A static method's key carries the suffix _static, though scripts call it plainly as
  // Engine.AudioSource.PlayClipAtPoint. Only isPlaying is a property without a setter.
  const std::vector<Row> rows = {
      {"clip", false, MemberKind::Property, true},
      {"volume", false, MemberKind::Property, true},
      {"loop", false, MemberKind::Property, true},
      {"isPlaying", false, MemberKind::Property, false},
      {"spatialBlend", false, MemberKind::Property, true},
      {"minDistance", false, MemberKind::Property, true},
      {"maxDistance", false, MemberKind::Property, true},
      {"Play", false, MemberKind::Method, false},
      {"Stop", false, MemberKind::Method, false},
      {"PlayOneShot", false, MemberKind::Method, false},
      {"PlayClipAtPoint_static", true, MemberKind::Method, false},
  };
  // Must be an ASSERT: the loop indexes the entries by row number and would run past the end of a
  // shorter table.
  ASSERT_EQ(t.entries.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].key);
    const auto& [key, e] = t.entries[i];
    EXPECT_EQ(key, rows[i].key);
    EXPECT_EQ(e.isStatic, rows[i].isStatic);
    EXPECT_EQ(e.memberKind, rows[i].kind);
    EXPECT_EQ(e.bindingKind, BindingKind::Fast);
    EXPECT_EQ(e.setterCallback != nullptr, rows[i].setter);
  }
  EXPECT_EQ(Js("return Object.getPrototypeOf(Engine.AudioSource.prototype).constructor.name"), "SceneComponent");
}

TEST_F(AudioSourceTablesTest, PropertiesReadBackAsStored) {
  // Volume is stored as a float, so 0.3 comes back as the nearest float widened to a double. A
  // spatialBlend of 2 is clamped to 1.
  EXPECT_EQ(Js("source.volume = 0.3; source.loop = true; source.spatialBlend = 2; source.minDistance = 2;"
               "source.maxDistance = 40; source.clip = clip;"
               "return [source.volume, source.loop, source.spatialBlend, source.minDistance, source.maxDistance,"
               "        source.clip.name, source.isPlaying].join()"),
            "0.30000001192092896,true,1,2,40,beep,false");
  // Relies on the clip assigned by the previous script, as the source keeps its state between
  // calls.
  EXPECT_EQ(Js("source.Play(); const playing = source.isPlaying; source.Stop();"
               "return playing + ' ' + source.isPlaying"),
            "true false");
  EXPECT_EQ(Js("source.clip = null; return source.clip"), "null");
}

// One argument plays at scale 1; two at the given scale; anything else is
// refused by name.
TEST_F(AudioSourceTablesTest, PlayOneShotPicksItsFormByTheArguments) {
  // Gain is the source's volume times the shot's scale: 0.5 * 1 = 0.5 for the first and 0.5 * 0.5
  // = 0.25 for the second. The second shot does not replace the first; each has its own voice.
  Js("source.volume = 0.5; source.PlayOneShot(clip); source.PlayOneShot(clip, 0.5);");
  const auto voices = Audio::Voices();
  // Stops the test here if a voice is missing, before the indexing below.
  ASSERT_EQ(voices.size(), 2u);
  EXPECT_EQ(voices[0].volumeScale, 1.0f);
  EXPECT_EQ(voices[0].gain, 0.5f);
  EXPECT_EQ(voices[1].volumeScale, 0.5f);
  EXPECT_EQ(voices[1].gain, 0.25f);
  // Covers too few arguments, a wrong first type, a wrong second type and too many.
  for (const char* call : {"source.PlayOneShot()", "source.PlayOneShot('beep')", "source.PlayOneShot(clip, 'x')",
                           "source.PlayOneShot(clip, 1, 2)"}) {
    SCOPED_TRACE(call);
    EXPECT_EQ(Js(std::string("try { ") + call + "; return 'played'; } catch (e) { return e.message; }"),
              "invalid arguments to PlayOneShot");
  }
  // Still the two voices from the valid calls, so a refused call starts nothing.
  EXPECT_EQ(Audio::Voices().size(), 2u);
}

TEST_F(AudioSourceTablesTest, PlayClipAtPointMakesATemporarySource) {
  // The temporary object can be found by name right after the call, with the given point and
  // volume and a spatialBlend of 1.
  EXPECT_EQ(Js("Engine.AudioSource.PlayClipAtPoint(clip, new Engine.Vec3f(4, 0, 0), 0.5);"
               "const o = Engine.SceneObject.Find('One shot audio');"
               "return [o.transform.position.x, o.GetComponent(Engine.AudioSource).spatialBlend,"
               "        o.GetComponent(Engine.AudioSource).volume].join()"),
            "4,1,0.5");
  // No clip: a warning and nothing made.
  engine::LogCapture log;
  Js("Engine.AudioSource.PlayClipAtPoint(null, new Engine.Vec3f(0, 0, 0), 1)");
  EXPECT_EQ(log.Count(engine::LogLevel::Warning), 1u);
  // The one voice belongs to the first call; the call with null added none.
  EXPECT_EQ(Audio::Voices().size(), 1u);
}

}  // namespace
