// The audio sources, the listener and the headless mixer, over clips made by
// the WAV encoder and decoded again as the packages do.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/assets/assets.h"
#include "platform/assets/codec.h"
#include "platform/audio/audio.h"
#include "platform/core/core.h"

namespace {

using engine::Audio;
using engine::AudioClip;
using engine::AudioListener;
using engine::AudioSource;
using engine::SceneObject;
using engine::Vec3f;

// The source rate used where exact output is expected: at this rate one clip frame feeds one
// output frame, so no interpolation rounds the samples.
constexpr int kRate = Audio::kDefaultOutputRate;

// The samples pass through 16-bit WAV and back, so exact comparisons later need values that 16
// bits hold exactly, such as 0.5 or 0.0625. A value like 0.3 would come back rounded. A failed
// decode is recorded as a test failure, but the null clip is still returned.
std::shared_ptr<AudioClip> MakeClip(int channels, int frequency, const std::vector<float>& samples) {
  const std::vector<uint8_t> wav = engine::assetcodec::EncodeWav16(channels, frequency, samples);
  std::string error;
  auto clip = AudioClip::FromWav(wav, &error);
  EXPECT_TRUE(clip) << error;
  return clip;
}

// A flat signal makes a mixed sample equal value times gain wherever the voice stands in the clip.
// Zero frames is allowed and gives the empty clip that VoicesEnd loops.
std::shared_ptr<AudioClip> Constant(float value, int frames, int frequency = kRate) {
  return MakeClip(1, frequency, std::vector<float>(static_cast<size_t>(frames), value));
}

// The buffer starts at -7, a value no expectation uses, so a sample the mixer leaves unwritten
// fails the comparison instead of passing as silence. Output is interleaved: frame k has its left
// value at 2 * k and its right value at 2 * k + 1.
std::vector<float> Render(int frames) {
  std::vector<float> out(static_cast<size_t>(frames) * Audio::kOutputChannels, -7.0f);
  Audio::Render(frames, out);
  return out;
}

// Engine and Audio keep their state in statics, so both are reset before and after each test. The
// new active scene must exist before Source or Ear creates objects.
class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::Reset();
    Audio::Reset();
    engine::SceneManager::SetActiveScene(engine::SceneManager::CreateScene("audio"));
  }
  void TearDown() override {
    engine::Engine::Reset();
    Audio::Reset();
  }
  static std::shared_ptr<AudioSource> Source(Vec3f position = {0, 0, 0}, const std::string& name = "Source") {
    auto object = SceneObject::Create(name);
    object->transform().SetPosition(position);
    auto source = object->AddComponent<AudioSource>();
    return source;
  }
  // Listeners are told apart by age, not by name, so a test with two of them relies on the order
  // of its Ear calls.
  static std::shared_ptr<AudioListener> Ear(Vec3f position = {0, 0, 0}) {
    auto object = SceneObject::Create("Ear");
    object->transform().SetPosition(position);
    return object->AddComponent<AudioListener>();
  }
};

// ------------------------------------------------------------------ mixing table

struct MixCase {
  // One row of the table. Rows use designated initializers, which must follow the order of these
  // fields, so moving a field breaks rows that name it. The length of left also sets how many
  // frames are rendered.
  const char* name;
  int channels;
  int frequency;
  std::vector<float> samples;
  std::vector<float> left;        // expected output, one value per frame
  std::vector<float> right = {};  // empty: the same as left
  float volume = 1.0f;
  bool loop = false;
  float spatialBlend = 0.0f;
  Vec3f position{0, 0, 0};
  bool ear = true;
  float listenerVolume = 1.0f;
  float oneShotScale = -1.0f;  // not negative: PlayOneShot at this scale instead of Play
  float tolerance = 0.0f;      // 0: exact
};

// The expected values follow one rule: sample * source volume * listener volume * ((1 - blend) +
// blend * attenuation). Attenuation is minDistance / distance, with the distance held between the
// defaults 1 and 500. A one-shot's scale is one more factor.
std::vector<MixCase> MixCases() {
  std::vector<MixCase> c;
  // 0.5 * 0.4 gives 0.2 for the four clip frames; the two zeros after them show that the voice
  // stops at the end of its clip.
  c.push_back({.name = "equal rate is copied exactly",
               .channels = 1,
               .frequency = kRate,
               .samples = {0.5f, 0.5f, 0.5f, 0.5f},
               .left = {0.2f, 0.2f, 0.2f, 0.2f, 0, 0},
               .volume = 0.4f});
  // Seven frames over a clip of three: output frame k takes sample k mod 3, so the wrap is crossed
  // twice without a gap.
  c.push_back({.name = "a loop wraps",
               .channels = 1,
               .frequency = kRate,
               .samples = {0.5f, -0.5f, 0.25f},
               .left = {0.5f, -0.5f, 0.25f, 0.5f, -0.5f, 0.25f, 0.5f},
               .loop = true});
  // At an output rate of 48000 the position moves 22050 / 48000 = 0.459375 clip frames per output
  // frame. Frame 1 is 0.459375 * 0.5 = 0.2296875 and frame 2, at 0.91875, is 0.459375. Frames 3
  // and 4, at 1.378 and 1.8375, lie past the last sample, which is held. Frame 5, at 2.297, is
  // beyond the two-frame clip and silent.
  c.push_back({.name = "22050 Hz is interpolated",
               .channels = 1,
               .frequency = 22050,
               .samples = {0.0f, 0.5f},
               .left = {0.0f, 0.2296875f, 0.459375f, 0.5f, 0.5f, 0, 0},
               .tolerance = 1e-6f});
  c.push_back({.name = "stereo plays as it is",
               .channels = 2,
               .frequency = kRate,
               .samples = {0.5f, -0.25f, 0.25f, 0.5f},
               .left = {0.5f, 0.25f, 0},
               .right = {-0.25f, 0.5f, 0}});
  // The three samples are one frame of three channels. The first two go left and right; 0.75 must
  // appear in neither, nor be folded into them.
  c.push_back({.name = "further channels are dropped",
               .channels = 3,
               .frequency = kRate,
               .samples = {0.5f, -0.25f, 0.75f},
               .left = {0.5f, 0},
               .right = {-0.25f, 0}});
  // A distance of 0.5 would give a gain of 2 by plain division; inside minDistance the gain stays
  // at 1.
  c.push_back({.name = "inside minDistance is full",
               .channels = 1,
               .frequency = kRate,
               .samples = {0.5f},
               .left = {0.5f, 0},
               .spatialBlend = 1,
               .position = {0.5f, 0, 0}});
  // 1 / 4 of 0.5 is 0.125. Both sides are equal although the source is off to one side: distance
  // changes loudness and there is no panning.
  c.push_back({.name = "at 4 a quarter",
               .channels = 1,
               .frequency = kRate,
               .samples = {0.5f},
               .left = {0.125f, 0},
               .spatialBlend = 1,
               .position = {4, 0, 0}});
  // The distance of 1000 counts as 500, so the gain is 1 / 500 = 0.002 and the output 0.5 * 0.002
  // = 0.001. The sound never fades to nothing.
  c.push_back({.name = "beyond maxDistance as at it",
               .channels = 1,
               .frequency = kRate,
               .samples = {0.5f},
               .left = {0.001f, 0},
               .spatialBlend = 1,
               .position = {1000, 0, 0}});
  // The blend mixes the two gains: 0.5 * 1 + 0.5 * 0.25 = 0.625, and 0.625 * 0.5 = 0.3125.
  c.push_back({.name = "half 3D at 4",
               .channels = 1,
               .frequency = kRate,
               .samples = {0.5f},
               .left = {0.3125f, 0},
               .spatialBlend = 0.5f,
               .position = {4, 0, 0}});
  // Silent but still running: the voice moves through its clip unheard and is gone at the end, as
  // the voice count in MixesByTheTable requires.
  c.push_back({.name = "3D without a listener is silent",
               .channels = 1,
               .frequency = kRate,
               .samples = {0.5f},
               .left = {0, 0},
               .spatialBlend = 1,
               .ear = false});
  c.push_back({.name = "2D without a listener plays",
               .channels = 1,
               .frequency = kRate,
               .samples = {0.5f},
               .left = {0.5f, 0},
               .position = {1000, 0, 0},
               .ear = false});
  c.push_back({.name = "the listener volume scales all",
               .channels = 1,
               .frequency = kRate,
               .samples = {0.5f},
               .left = {0.25f, 0},
               .listenerVolume = 0.5f});
  // Three factors of one half: sample 0.5, source volume 0.5 and scale 0.5 make 0.125.
  c.push_back({.name = "a one-shot plays at volume times scale",
               .channels = 1,
               .frequency = kRate,
               .samples = {0.5f, 0.5f},
               .left = {0.125f, 0.125f, 0},
               .volume = 0.5f,
               .oneShotScale = 0.5f});
  return c;
}

TEST_F(AudioTest, MixesByTheTable) {
  for (const MixCase& c : MixCases()) {
    SCOPED_TRACE(c.name);
    // The whole table runs inside one test, so SetUp covers only the first row. Without this
    // reset, a looping voice, an old listener or the static listener volume would leak into the
    // next row.
    engine::Engine::Reset();
    Audio::Reset();
    engine::SceneManager::SetActiveScene(engine::SceneManager::CreateScene("mix"));
    if (c.ear) Ear();
    AudioListener::SetVolume(c.listenerVolume);
    auto clip = MakeClip(c.channels, c.frequency, c.samples);
    auto source = Source(c.position);
    source->SetVolume(c.volume);
    source->SetLoop(c.loop);
    source->SetSpatialBlend(c.spatialBlend);
    if (c.oneShotScale >= 0) {
      source->PlayOneShot(clip, c.oneShotScale);
    } else {
      source->SetClip(clip);
      source->Play();
    }
    // A row that does not loop must list at least one frame past its clip, or the voice count
    // below could still find the voice.
    const int frames = static_cast<int>(c.left.size());
    const std::vector<float> out = Render(frames);
    const std::vector<float>& right = c.right.empty() ? c.left : c.right;
    for (int k = 0; k < frames; ++k) {
      SCOPED_TRACE("frame " + std::to_string(k));
      if (c.tolerance == 0) {
        EXPECT_EQ(out[2 * k], c.left[k]);
        EXPECT_EQ(out[2 * k + 1], right[k]);
      } else {
        EXPECT_NEAR(out[2 * k], c.left[k], c.tolerance);
        EXPECT_NEAR(out[2 * k + 1], right[k], c.tolerance);
      }
    }
    // A clip that does not loop is over once its last frame was mixed.
    EXPECT_EQ(Audio::Voices().size(), c.loop ? 1u : 0u);
  }
}

// ------------------------------------------------------------------ sources

TEST_F(AudioTest, VolumeIsStoredClampedAndReadBackAsStored) {
  auto source = Source();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Row {
    float in, stored;
  };
  // NaN needs its own rule, since it compares false with both bounds and would slip through an
  // ordinary clamp; it is stored as 0. Infinity clamps to 1 like other large values.
  for (const Row& r : {Row{0.3f, 0.3f}, Row{1.5f, 1.0f}, Row{-0.2f, 0.0f}, Row{nan, 0.0f}, Row{inf, 1.0f}}) {
    source->SetVolume(r.in);
    EXPECT_EQ(source->volume(), r.stored) << r.in;
  }
  source->SetSpatialBlend(3);
  source->SetMinDistance(-1);
  EXPECT_EQ(source->spatialBlend(), 1.0f);
  EXPECT_EQ(source->minDistance(), 0.0f);
  // Untouched default, which the maxDistance row of the mixing table depends on.
  EXPECT_EQ(source->maxDistance(), 500.0f);
}

TEST_F(AudioTest, OneShotsOverlapAndPlayRestartsTheOwnClip) {
  auto clip = MakeClip(1, kRate, {0.5f, 0.25f, 0.125f, 0.0625f});
  auto source = Source();
  source->SetClip(clip);
  source->Play();
  source->PlayOneShot(clip);
  source->PlayOneShot(clip, 0.5f);
  std::vector<float> out = Render(2);
  // Three voices on the same frame: the own clip at 1, a one-shot at 1 and one at 0.5 add up to
  // 2.5 times the sample.
  EXPECT_EQ(out[0], 0.5f * 2.5f);
  EXPECT_EQ(out[2], 0.25f * 2.5f);
  source->Play();  // the own clip from its start, the one-shots where they are
  EXPECT_TRUE(source->isPlaying());
  out = Render(1);
  // The own clip is back at its frame 0 (0.5) while the one-shots have reached frame 2 (0.125),
  // with 1 + 0.5 as their joint gain.
  EXPECT_EQ(out[0], 0.5f + 0.125f * 1.5f);

  // A new clip stops the own clip only.
  source->SetClip(Constant(0.5f, 8));
  EXPECT_FALSE(source->isPlaying());
  out = Render(1);
  // Only the one-shots are left, on their fourth and last frame, so after this render no voice
  // remains.
  EXPECT_EQ(out[1], 0.0625f * 1.5f);
  EXPECT_EQ(Audio::Voices().size(), 0u);

  // Stop ends the one-shots too.
  source->PlayOneShot(clip);
  source->Play();
  EXPECT_EQ(Audio::Voices().size(), 2u);
  source->Stop();
  EXPECT_TRUE(Audio::Voices().empty());
  EXPECT_EQ(Render(1)[0], 0.0f);
}

// A one-shot follows its source's volume; a sound at a point keeps the
// volume it was started with.
TEST_F(AudioTest, OneShotFollowsTheVolumeAPointSoundKeepsIt) {
  // Sounds at a point are fully 3D, so without a listener the second voice would be silent.
  Ear();
  auto clip = Constant(0.5f, 16);
  auto source = Source();
  source->SetVolume(0.5f);
  source->PlayOneShot(clip);
  AudioSource::PlayClipAtPoint(clip, {0, 0, 0}, source->volume());
  source->SetVolume(1.0f);
  // Voices are listed in the order they were started. The one-shot's gain has followed the change
  // from 0.5 to 1, while the point sound keeps the 0.5 passed to it.
  const auto voices = Audio::Voices();
  ASSERT_EQ(voices.size(), 2u);
  EXPECT_EQ(voices[0].source, source);
  EXPECT_TRUE(voices[0].oneShot);
  EXPECT_EQ(voices[0].gain, 1.0f);
  EXPECT_EQ(voices[1].source->sceneObject()->Name(), "One shot audio");
  EXPECT_EQ(voices[1].source->spatialBlend(), 1.0f);
  EXPECT_EQ(voices[1].gain, 0.5f);
  EXPECT_EQ(voices[1].clip, clip);
  EXPECT_EQ(Render(1)[0], 0.5f * 1.0f + 0.5f * 0.5f);
  EXPECT_EQ(Audio::Voices()[0].framesPlayed, 1);
}

TEST_F(AudioTest, WithoutAClipNothingPlays) {
  engine::LogCapture log;
  auto source = Source();
  source->Play();
  source->PlayOneShot(nullptr);
  AudioSource::PlayClipAtPoint(nullptr, {1, 2, 3}, 1.0f);
  EXPECT_FALSE(source->isPlaying());
  EXPECT_TRUE(Audio::Voices().empty());
  // Three calls without a clip but two warnings: one of them does nothing quietly.
  EXPECT_EQ(log.Count(engine::LogLevel::Warning), 2u);
  EXPECT_EQ(SceneObject::Find("One shot audio"), nullptr);
}

// Every way a voice can end early leaves silence and no voice behind.
TEST_F(AudioTest, VoicesEnd) {
  struct Row {
    const char* name;
    std::function<void(AudioSource&, AudioClip&)> act;
    bool loop = true;
    int clipFrames = 64;
  };
  // The other rows loop a 64-frame clip, so after four frames the own voice would go on sounding
  // if the action did not end it. The empty loop takes no action: it can never advance, so the
  // mixer has to drop it by itself.
  const std::vector<Row> rows = {
      {"a zero-length loop", [](AudioSource&, AudioClip&) {}, true, 0},
      {"the clip freed", [](AudioSource&, AudioClip& c) { c.Free(); }},
      {"the source disabled", [](AudioSource& s, AudioClip&) { s.SetEnabled(false); }},
      {"the object deactivated", [](AudioSource& s, AudioClip&) { s.sceneObject()->SetActive(false); }},
      {"the source destroyed", [](AudioSource& s, AudioClip&) { engine::DestroyImmediate(s); }},
      {"the object destroyed", [](AudioSource& s, AudioClip&) { engine::DestroyImmediate(*s.sceneObject()); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto clip = Constant(0.5f, r.clipFrames);
    auto source = Source();
    source->SetClip(clip);
    source->SetLoop(r.loop);
    source->Play();
    source->PlayOneShot(clip);
    // Both voices are partway through the clip when the action hits them, not still waiting for
    // their first frame.
    Render(4);
    r.act(*source, *clip);
    const std::vector<float> out = Render(4);
    EXPECT_EQ(out, std::vector<float>(8, 0.0f));
    EXPECT_TRUE(Audio::Voices().empty());
    // The test's shared pointer keeps the source's memory valid after the destroying rows, so it
    // can still be asked.
    EXPECT_FALSE(source->isPlaying());
  }
}

TEST_F(AudioTest, ADisabledSourcePlaysNothing) {
  auto clip = Constant(0.5f, 8);
  auto source = Source();
  source->SetClip(clip);
  source->SetEnabled(false);
  source->Play();
  source->PlayOneShot(clip);
  auto loose = std::make_shared<AudioSource>();  // on no object
  loose->SetClip(clip);
  loose->Play();
  EXPECT_TRUE(Audio::Voices().empty());
  // Enabling starts the clip when the source plays on awake.
  source->SetEnabled(true);
  // The Play call made while disabled started nothing; enabling is what starts the clip here.
  EXPECT_TRUE(source->isPlaying());
}

TEST_F(AudioTest, TheFirstEnabledListenerHears) {
  auto near = Ear({4, 0, 0});
  auto far = Ear({1000, 0, 0});
  auto source = Source();
  source->SetSpatialBlend(1);
  source->PlayOneShot(Constant(0.5f, 8));
  EXPECT_EQ(AudioListener::Current(), near.get());
  EXPECT_EQ(Audio::Voices()[0].gain, 0.25f);
  near->SetEnabled(false);
  EXPECT_EQ(AudioListener::Current(), far.get());
  // With the first listener disabled, the one at 1000 takes over at once for a voice already
  // playing: 1 / 500 = 0.002.
  EXPECT_EQ(Audio::Voices()[0].gain, 0.002f);
}

// ------------------------------------------------------------------ frame service

TEST_F(AudioTest, TheFrameServiceMixesUnscaledTimeAndCarriesTheFraction) {
  Audio::SetOutputRate(10);
  // A time scale of 0 stops scaled time, so samples captured below can only come from unscaled
  // time.
  engine::Time::SetTimeScale(0);
  auto source = Source();
  source->SetLoop(true);
  source->SetClip(Constant(0.5f, 3, 10));
  source->Play();
  Audio::BeginCapture();
  for (int i = 0; i < 4; ++i) engine::Engine::RunFrame(0.25f);  // 2.5 frames each
  const std::vector<float> mix = Audio::TakeCapture();
  EXPECT_FALSE(Audio::capturing());
  // 0.25 s at 10 Hz is 2.5 frames. Dropping the half each time would give 8 frames after four
  // runs; carrying it gives 10, or 20 stereo values.
  EXPECT_EQ(mix, std::vector<float>(20, 0.5f));
  // The count runs on across loops: 10 frames of a clip that is 3 long.
  EXPECT_EQ(Audio::Voices()[0].framesPlayed, 10);
  EXPECT_THROW(Audio::SetOutputRate(0), std::invalid_argument);
  std::vector<float> small(3);
  // Two stereo frames need four values, so a buffer of three is refused.
  EXPECT_THROW(Audio::Render(2, small), std::invalid_argument);
}

TEST_F(AudioTest, APointSoundGoesAtTheEndOfTheFrameItEnds) {
  Audio::SetOutputRate(100);
  Ear();
  AudioSource::PlayClipAtPoint(Constant(0.5f, 3, 100), {2, 0, 0}, 0.8f);
  // The handle is kept so that IsAlive can be asked after the object is destroyed.
  auto object = SceneObject::Find("One shot audio");
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->transform().position(), (Vec3f{2, 0, 0}));
  engine::Engine::RunFrame(0.02f);  // 2 of its 3 frames
  EXPECT_TRUE(object->IsAlive());
  // This frame has room for two more but the clip has one left, so the voice ends here and its
  // object goes in the same frame.
  engine::Engine::RunFrame(0.02f);
  EXPECT_FALSE(object->IsAlive());

  // A single-mode scene load takes a playing one along.
  engine::SceneManager::RegisterScene("Next", [](engine::Scene&) {});
  // 1000 frames at 100 Hz last ten seconds, so the sound cannot have ended by itself before the
  // load.
  AudioSource::PlayClipAtPoint(Constant(0.5f, 1000, 100), {0, 0, 0}, 1.0f);
  object = SceneObject::Find("One shot audio");
  ASSERT_NE(object, nullptr);
  engine::SceneManager::LoadScene("Next");
  EXPECT_FALSE(object->IsAlive());
  EXPECT_TRUE(Audio::Voices().empty());
}

}  // namespace
