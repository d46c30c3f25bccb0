// The audio manager through real scripts: its table, every operation on the
// sources of Instance, and the failures without a manager or a source.
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "services_test_support.h"
#include "shell/boot/binding/ScriptBindingRegistry.h"
#include "shell/services/AudioManager.h"
#include "shell/services/AudioWrappers.h"

namespace {

using engine::Audio;
using engine::AudioSource;
using engine::SceneObject;
using engine::script::MemberKind;
using StaticWrappers::ScriptBindingRegistry;
using StaticWrappers::Vesko_AudioManager_Wrap;
using ::testing::HasSubstr;
using vesko::AudioManager;

// Holds the shared handles, so a test can still inspect a source after a script call, or after the
// component or its object was destroyed.
struct Manager {
  std::shared_ptr<AudioManager> manager;
  std::shared_ptr<AudioSource> music, sound, ambiance;
};

class AudioManagerTest : public vesko::test::ServicesTest {
 protected:
  // "Audio" with the manager and three child sources (the music loops),
  // woken.
  static Manager MakeManager(const std::string& name = "Audio") {
    auto object = SceneObject::Create(name);
    // The sources sit on children of the manager's object, so destroying that object takes them
    // along unless a test unparents them first.
    auto child = [&](const char* n) {
      return SceneObject::Create(n, &object->transform())->AddComponent<AudioSource>();
    };
    Manager m;
    m.music = child("Music");
    m.music->SetLoop(true);
    m.sound = child("Sound");
    m.ambiance = child("Ambiance");
    // The component is added before its three fields are filled, so an operation has to read the
    // fields when it is called and cannot rely on copies taken at waking.
    m.manager = object->AddComponent<AudioManager>();
    m.manager->musicAudio = m.music;
    m.manager->soundAudio = m.sound;
    m.manager->ambianceAudio = m.ambiance;
    return m;
  }
  // The voices of one source: {own clip voices, one-shots}.
  static std::pair<int, int> VoicesOf(const std::shared_ptr<AudioSource>& source) {
    // The conditional yields a reference to one of the two counters, which is then incremented. A
    // source playing its clip under two one-shots gives {1, 2}.
    std::pair<int, int> n{0, 0};
    for (const auto& v : Audio::Voices()) {
      if (v.source == source) (v.oneShot ? n.second : n.first)++;
    }
    return n;
  }
};

// Declared first: ctest runs every test in a process of its own, so no
// manager has woken yet here.
TEST_F(AudioManagerTest, BeforeAnyManagerEveryOperationThrowsAndNothingPlays) {
  // Stops the test at once if a manager already exists, because Instance outlives its manager and
  // the rows below would then reach real sources.
  ASSERT_EQ(AudioManager::Instance(), nullptr) << "run this test in a process of its own";
  Put("clip", Clip(0.5f, 100));
  struct Row {
    const char* call;
    const char* operation;
  };
  const std::vector<Row> rows = {
      {"Vesko.AudioManager.PlayMusic(clip)", "PlayMusic"},
      {"Vesko.AudioManager.StopMusic()", "StopMusic"},
      {"Vesko.AudioManager.PlayAmbianceSound(clip, true, 0.5)", "PlayAmbianceSound"},
      {"Vesko.AudioManager.StopAmbianceSound()", "StopAmbianceSound"},
      {"Vesko.AudioManager.PlaySound(clip)", "PlaySound"},
      {"Vesko.AudioManager.PlayAtPoint(clip, new Engine.Vec3f(1, 2, 3))", "PlayAtPoint"},
      {"Vesko.AudioManager.MusicVolume", "MusicVolume"},
      {"Vesko.AudioManager.MusicVolume = 0.5", "MusicVolume"},
      {"Vesko.AudioManager.SoundVolume", "SoundVolume"},
      {"Vesko.AudioManager.SoundVolume = 0.5", "SoundVolume"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.call);
    const std::string thrown = Thrown(r.call);
    // Reading and writing a volume both report the bare property name, which is why each volume
    // has two rows with the same operation.
    EXPECT_THAT(thrown, HasSubstr(std::string(r.operation) + ": no AudioManager has woken"));
    EXPECT_THAT(thrown, ::testing::StartsWith("[host] "));
  }
  // Reading Instance is the exception: it gives null instead of throwing, so a script can test for
  // a manager.
  EXPECT_EQ(Js("return Vesko.AudioManager.Instance"), "null");
  EXPECT_TRUE(Audio::Voices().empty());
  // PlayAtPoint plays through an object of this name, so finding none shows that the call failed
  // before creating it.
  EXPECT_EQ(SceneObject::Find("One shot audio"), nullptr);
  // A manager waking later does not carry out what failed.
  auto m = MakeManager();
  EXPECT_TRUE(Audio::Voices().empty());
  EXPECT_EQ(Js("return Vesko.AudioManager.Instance.musicAudio.isPlaying"), "false");
}

TEST_F(AudioManagerTest, TableInOrder) {
  using W = Vesko_AudioManager_Wrap;
  constexpr auto F = MemberKind::Method;
  constexpr auto P = MemberKind::Property;
  // Each row gives the registered name, the script name, whether it is static, its kind, then the
  // method, getter and setter callbacks. Static members carry the _static suffix only in the
  // registered name. Instance lists a getter and no setter, and the order of the rows counts.
  vesko::test::ExpectMemberTable(
      ScriptBindingRegistry::GetMemberTable_Vesko_AudioManager_Wrap(), W::Constructor,
      {
          {"musicAudio", "musicAudio", false, P, nullptr, W::G_musicAudio, W::S_musicAudio},
          {"soundAudio", "soundAudio", false, P, nullptr, W::G_soundAudio, W::S_soundAudio},
          {"ambianceAudio", "ambianceAudio", false, P, nullptr, W::G_ambianceAudio, W::S_ambianceAudio},
          {"PlayMusic_static", "PlayMusic", true, F, W::F_PlayMusic, nullptr},
          {"StopMusic_static", "StopMusic", true, F, W::F_StopMusic, nullptr},
          {"PlayAmbianceSound_static", "PlayAmbianceSound", true, F, W::F_PlayAmbianceSound, nullptr},
          {"StopAmbianceSound_static", "StopAmbianceSound", true, F, W::F_StopAmbianceSound, nullptr},
          {"PlaySound_static", "PlaySound", true, F, W::F_PlaySound, nullptr},
          {"PlayAtPoint_static", "PlayAtPoint", true, F, W::F_PlayAtPoint, nullptr},
          {"Instance_static", "Instance", true, P, nullptr, W::G_Instance},
          {"MusicVolume_static", "MusicVolume", true, P, nullptr, W::G_MusicVolume, W::S_MusicVolume},
          {"SoundVolume_static", "SoundVolume", true, P, nullptr, W::G_SoundVolume, W::S_SoundVolume},
      });
}

TEST_F(AudioManagerTest, MusicReplacesItsClipAndKeepsTheSourcesLoopFlag) {
  // MakeManager sets the loop flag on the music source, and PlayMusic takes no loop argument, so
  // the "true" read back below can only be the source's own setting.
  auto m = MakeManager();
  auto first = Clip(0.5f, 100, "first");
  auto second = Clip(0.25f, 100, "second");
  Put("first", first);
  Put("second", second);
  EXPECT_EQ(Js("Vesko.AudioManager.PlayMusic(first); return Vesko.AudioManager.Instance.musicAudio.clip.name"),
            "first");
  // Moves the first clip ten frames on, so that a frame count of 0 after the second PlayMusic
  // proves a new start and not a continued voice.
  RenderLeft(10);
  EXPECT_EQ(Js("Vesko.AudioManager.PlayMusic(second); const a = Vesko.AudioManager.Instance.musicAudio;"
               "return [a.clip.name, a.isPlaying, a.loop].join()"),
            "second,true,true");
  // Music plays as the source's own clip voice, not as a one-shot, and the first clip's voice is
  // gone. This must hold before Voices()[0] is read below, hence the ASSERT.
  ASSERT_EQ(VoicesOf(m.music), (std::pair<int, int>{1, 0}));
  EXPECT_EQ(Audio::Voices()[0].framesPlayed, 0);
  // The second clip's sample at volume 1 is 0.25. If the first clip were still sounding, the mix
  // would be 0.5 + 0.25 = 0.75.
  EXPECT_EQ(RenderLeft(1)[0], 0.25f);
  EXPECT_EQ(Js("Vesko.AudioManager.StopMusic(); return Vesko.AudioManager.Instance.musicAudio.isPlaying"), "false");
  EXPECT_TRUE(Audio::Voices().empty());
}

TEST_F(AudioManagerTest, AmbianceKeepsItsSettingsAfterStop) {
  auto m = MakeManager();
  // Four frames of 0.5 at volume 0.5 make four samples of 0.25, so the last two of the six
  // rendered frames are silent once the clip has run out.
  Put("clip", Clip(0.5f, 4, "wind"));
  EXPECT_EQ(Js("Vesko.AudioManager.PlayAmbianceSound(clip, false, 0.5);"
               "const a = Vesko.AudioManager.Instance.ambianceAudio;"
               "return [a.clip.name, a.loop, a.volume, a.isPlaying].join()"),
            "wind,false,0.5,true");
  // Once, not looping.
  EXPECT_EQ(RenderLeft(6), (std::vector<float>{0.25f, 0.25f, 0.25f, 0.25f, 0, 0}));
  // Nobody called stop here: the source stops counting as playing when its unlooped clip ends.
  EXPECT_FALSE(m.ambiance->isPlaying());
  // This time the clip loops and would not end by itself, so isPlaying is false because of
  // StopAmbianceSound. Clip, loop flag and volume stay as the play call left them.
  EXPECT_EQ(Js("Vesko.AudioManager.PlayAmbianceSound(clip, true, 0.75); Vesko.AudioManager.StopAmbianceSound();"
               "const a = Vesko.AudioManager.Instance.ambianceAudio;"
               "return [a.clip.name, a.loop, a.volume, a.isPlaying].join()"),
            "wind,true,0.75,false");
}

// Sounds overlap on the sound source, and stopping music or ambiance leaves
// them. A one-shot follows the sound volume; a sound at a point keeps the
// volume of its call.
TEST_F(AudioManagerTest, SoundsOverlapAndFollowTheSoundVolume) {
  auto m = MakeManager();
  // Point sounds are weakened by their distance to the listener. With the ear at the origin, a
  // sound at (0, 0, 0) keeps its full volume.
  SceneObject::Create("Ear")->AddComponent<engine::AudioListener>();
  Put("clip", Clip(0.5f, 100, "click"));
  Js("Vesko.AudioManager.PlayMusic(clip); Vesko.AudioManager.PlayAmbianceSound(clip, true, 1);"
     "Vesko.AudioManager.PlaySound(clip); Vesko.AudioManager.PlaySound(clip);"
     "Vesko.AudioManager.StopMusic(); Vesko.AudioManager.StopAmbianceSound();");
  // Both PlaySound calls live on as one-shots of the same source; the second did not cut off the
  // first.
  EXPECT_EQ(VoicesOf(m.sound), (std::pair<int, int>{0, 2}));
  EXPECT_EQ(m.sound->clip(), nullptr);  // its own clip untouched
  // Two voices of 0.5 add up to 1.0, which also shows that the stopped music and ambiance no
  // longer add to the mix.
  EXPECT_EQ(RenderLeft(1)[0], 1.0f);

  EXPECT_EQ(Js("Vesko.AudioManager.SoundVolume = 0.5;"
               "Vesko.AudioManager.PlayAtPoint(clip, new Engine.Vec3f(0, 0, 0));"
               "Vesko.AudioManager.SoundVolume = 0.25;"
               "Vesko.AudioManager.PlayAtPoint(clip, new Engine.Vec3f(0, 0, 0));"
               "return Vesko.AudioManager.SoundVolume"),
            "0.25");
  std::vector<float> gains;
  // The voices come in the order they were started: the two one-shots, then the two point sounds.
  // The one-shots have dropped to the current volume of 0.25, while the point sounds hold the 0.5
  // and 0.25 that were set when each was called.
  for (const auto& v : Audio::Voices()) gains.push_back(v.gain);
  EXPECT_EQ(gains, (std::vector<float>{0.25f, 0.25f, 0.5f, 0.25f}));
  // At (4, 0, 0) a point sound is a quarter as loud.
  Js("Vesko.AudioManager.SoundVolume = 1; Vesko.AudioManager.PlayAtPoint(clip, new Engine.Vec3f(4, 0, 0));");
  // The newest voice is the last one. Volume 1 at distance 4 gives 1 / 4 = 0.25.
  EXPECT_EQ(Audio::Voices().back().gain, 0.25f);
  // A point sound has a source of its own placed at the given point, so it does not sound from the
  // manager's sound source.
  EXPECT_EQ(Audio::Voices().back().source->transform()->position(), (engine::Vec3f{4, 0, 0}));
}

TEST_F(AudioManagerTest, VolumesReadBackAsTheSourcesStoredThem) {
  auto m = MakeManager();
  // The source stores a float, and the script sees that float widened to a double, so 0.3 comes
  // back with the rounding error visible.
  EXPECT_EQ(Js("Vesko.AudioManager.MusicVolume = 0.3; return Vesko.AudioManager.MusicVolume"), "0.30000001192092896");
  // Volumes above 1 are cut to 1 and NaN becomes 0. The getter returns what the source holds, not
  // what the script assigned.
  EXPECT_EQ(Js("Vesko.AudioManager.SoundVolume = 1.5; return Vesko.AudioManager.SoundVolume"), "1");
  EXPECT_EQ(Js("Vesko.AudioManager.SoundVolume = NaN; return Vesko.AudioManager.SoundVolume"), "0");
  EXPECT_EQ(m.music->volume(), 0.3f);
}

TEST_F(AudioManagerTest, AMissingOrDestroyedSourceFailsNamingTheFieldAndChangesNothing) {
  auto m = MakeManager();
  Put("clip", Clip(0.5f, 100));
  // An empty field and a destroyed source are told apart in the message: "is not set" here, "was
  // destroyed" for the ambiance source below.
  m.manager->soundAudio = nullptr;
  // The point sound takes its volume from the sound source.
  EXPECT_EQ(Thrown("Vesko.AudioManager.PlayAtPoint(clip, new Engine.Vec3f(0, 0, 0))"),
            "[host] PlayAtPoint: the AudioManager's soundAudio is not set");
  EXPECT_EQ(SceneObject::Find("One shot audio"), nullptr);
  // Only the component is destroyed. The shared pointers in m and in the manager's field still
  // hold it, so the field is not null and its state can still be read.
  engine::DestroyImmediate(*m.ambiance);
  EXPECT_EQ(Thrown("Vesko.AudioManager.PlayAmbianceSound(clip, true, 0.5)"),
            "[host] PlayAmbianceSound: the AudioManager's ambianceAudio was destroyed");
  // The call asked for looping and a clip; neither reached the source, so the check comes before
  // the first change.
  EXPECT_FALSE(m.ambiance->loop());
  EXPECT_EQ(m.ambiance->clip(), nullptr);
  // One unusable source does not disable the others: music still answers while sound and ambiance
  // fail.
  EXPECT_EQ(Js("Vesko.AudioManager.MusicVolume = 0.5; return Vesko.AudioManager.MusicVolume"), "0.5");
  EXPECT_TRUE(Audio::Voices().empty());
}

TEST_F(AudioManagerTest, ASecondManagerTakesOverAndTheFirstKeepsPlaying) {
  auto first = MakeManager("First");
  Put("clip", Clip(0.5f, 100));
  Js("Vesko.AudioManager.PlayMusic(clip)");
  auto second = MakeManager("Second");
  // The manager that woke last is Instance, and the static operations go to its sources alone.
  EXPECT_EQ(AudioManager::Instance(), second.manager);
  Js("Vesko.AudioManager.PlayMusic(clip); Vesko.AudioManager.MusicVolume = 0.5");
  // Taking over does not stop the earlier manager's music, so both tracks now sound together.
  EXPECT_TRUE(first.music->isPlaying());
  EXPECT_TRUE(second.music->isPlaying());
  EXPECT_EQ(first.music->volume(), 1.0f);
  EXPECT_EQ(second.music->volume(), 0.5f);
  // StopMusic reaches the second manager only. The first one's music can no longer be stopped
  // through the static operations.
  Js("Vesko.AudioManager.StopMusic()");
  EXPECT_TRUE(first.music->isPlaying());
  EXPECT_FALSE(second.music->isPlaying());
}

// Instance is never cleared: a destroyed manager's sources still answer
// until one of them is gone too.
TEST_F(AudioManagerTest, ADestroyedManagerStillDrivesItsSources) {
  auto m = MakeManager();
  Put("clip", Clip(0.5f, 100));
  // Sources kept outside the manager's object outlive it.
  m.music->sceneObject()->transform().SetParent(nullptr);
  // Music and sound are now outside the manager's object, but ambiance is still its child and is
  // destroyed with it. That gives both outcomes in one test.
  m.sound->sceneObject()->transform().SetParent(nullptr);
  engine::DestroyImmediate(*m.manager->sceneObject());
  EXPECT_EQ(AudioManager::Instance(), m.manager);
  // The script can still hold the destroyed manager as an object, so a null check is not enough
  // there; IsAlive tells the difference.
  EXPECT_EQ(Js("return Engine.EngineObject.IsAlive(Vesko.AudioManager.Instance)"), "false");
  EXPECT_EQ(Js("Vesko.AudioManager.PlayMusic(clip); Vesko.AudioManager.PlaySound(clip); return 'ok'"), "ok");
  EXPECT_TRUE(m.music->isPlaying());
  EXPECT_EQ(VoicesOf(m.sound), (std::pair<int, int>{0, 1}));
  EXPECT_EQ(Thrown("Vesko.AudioManager.StopAmbianceSound()"),
            "[host] StopAmbianceSound: the AudioManager's ambianceAudio was destroyed");
  // Destroying the object that carries the source counts as destroying the source, so music now
  // fails as ambiance did.
  engine::DestroyImmediate(*m.music->sceneObject());
  EXPECT_EQ(Thrown("Vesko.AudioManager.StopMusic()"), "[host] StopMusic: the AudioManager's musicAudio was destroyed");
}

TEST_F(AudioManagerTest, AManagerMadeByTheScriptNeverBecomesInstance) {
  auto m = MakeManager();
  // The constructor gives a real AudioManager to the script, but it is not added to a scene object
  // as MakeManager's is, and Instance stays with the one from the scene.
  EXPECT_EQ(Js("const made = new Vesko.AudioManager();"
               "return [made instanceof Vesko.AudioManager, made === Vesko.AudioManager.Instance,"
               "        Vesko.AudioManager.Instance.musicAudio.sceneObject.name].join()"),
            "true,false,Music");
  EXPECT_EQ(AudioManager::Instance(), m.manager);
}

// The manager's fields as the script sets them.
TEST_F(AudioManagerTest, TheScriptSetsTheSourceFields) {
  auto m = MakeManager();
  auto other = SceneObject::Create("Other")->AddComponent<AudioSource>();
  Put("other", other);
  Put("clip", Clip(0.5f, 100));
  // PlayMusic uses the source that is in the field at that moment, here one outside the manager's
  // own object, and leaves the former source silent.
  Js("const mgr = Vesko.AudioManager.Instance; mgr.musicAudio = other; Vesko.AudioManager.PlayMusic(clip);");
  EXPECT_TRUE(other->isPlaying());
  EXPECT_FALSE(m.music->isPlaying());
  // Not a source: none, and the next call fails on it.
  Js("Vesko.AudioManager.Instance.musicAudio = 5");
  // A value of the wrong type does not throw on assignment. It clears the field, and the failure
  // appears at the next operation that needs the source.
  EXPECT_EQ(m.manager->musicAudio, nullptr);
  EXPECT_EQ(Thrown("Vesko.AudioManager.StopMusic()"), "[host] StopMusic: the AudioManager's musicAudio is not set");
}

}  // namespace
