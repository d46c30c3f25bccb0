// Audio: sources and the listener as scene components, and a headless mixer
// over the clips' float samples. Nothing reaches a device: the frame service
// "audio" mixes the frame's share of output every frame, and whoever wants
// the sound (a test, the player's --audio-out) renders or captures it.
//
// Mixing, per voice and output frame:
//   sample × source volume × volume scale × spatial gain × listener volume,
// summed over the voices without clamping. Spatial gain =
//   lerp(1, minDistance / clamp(distance to the ear, minDistance, maxDistance), spatialBlend)
// with no panning; without an ear the 3D share is silent. A mono clip plays
// on both output channels, a stereo clip as it is, further channels are
// dropped. A clip at the output rate is copied sample for sample, any other
// rate is linearly interpolated.
//
// Everything here belongs to the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/assets/assets.h"
#include "platform/core/core.h"
#include "platform/math/math.h"

namespace engine {

namespace detail {
struct AudioAccess;  // the mixer's way into the sources
}

// Plays clips at its object's position: its own clip (Play / Stop) and any
// number of overlapping one-shots.
class AudioSource final : public SceneComponent {
 public:
  ENGINE_COMPONENT(AudioSource);

  static constexpr float kDefaultMinDistance = 1.0f;
  static constexpr float kDefaultMaxDistance = 500.0f;

  AudioSource() = default;
  ~AudioSource() override;

  // The clip Play() starts. Lifetime: shared with the caller; a clip freed
  // meanwhile tests absent. Setting it stops the source's own clip (not its
  // one-shots).
  const std::shared_ptr<AudioClip>& clip() const { return clip_; }
  void SetClip(std::shared_ptr<AudioClip> clip);

  // Stored clamped to [0, 1]; NaN stores 0. One-shots follow it as it
  // changes.
  float volume() const { return volume_; }
  void SetVolume(float volume);
  bool loop() const { return loop_; }
  void SetLoop(bool loop) { loop_ = loop; }
  // Starts the clip when the source is enabled.
  bool playOnAwake() const { return playOnAwake_; }
  void SetPlayOnAwake(bool play) { playOnAwake_ = play; }
  // 0 is 2D (no distance attenuation), 1 fully 3D; clamped to [0, 1].
  float spatialBlend() const { return spatialBlend_; }
  void SetSpatialBlend(float blend);
  // Distances of the attenuation; not negative (NaN stores 0).
  float minDistance() const { return minDistance_; }
  void SetMinDistance(float distance);
  float maxDistance() const { return maxDistance_; }
  void SetMaxDistance(float distance);

  // True while its own clip plays (one-shots do not count).
  bool isPlaying() const;

  // Restarts the own clip from its first frame. Without a clip, or on a
  // disabled source or inactive object, nothing plays.
  void Play();
  // Ends the own clip and every one-shot of this source.
  void Stop();
  // One more overlapping voice of `clip`, at volume × volumeScale (following
  // later volume changes). No clip: a warning, and nothing plays.
  void PlayOneShot(std::shared_ptr<AudioClip> clip, float volumeScale = 1.0f);

  // Makes "One shot audio" at `position` in the active scene, with a fully
  // 3D source at `volume` playing `clip` once; the object is destroyed at the
  // end of the frame in which the clip ends. No clip: a warning, and nothing
  // is made.
  static void PlayClipAtPoint(std::shared_ptr<AudioClip> clip, Vec3f position, float volume = 1.0f);

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend struct detail::AudioAccess;
  bool CanPlay() const;

  std::shared_ptr<AudioClip> clip_;
  float volume_ = 1.0f;
  bool loop_ = false;
  bool playOnAwake_ = true;
  float spatialBlend_ = 0.0f;
  float minDistance_ = kDefaultMinDistance;
  float maxDistance_ = kDefaultMaxDistance;
  // Set on the sources PlayClipAtPoint makes: their object goes once the
  // clip has ended.
  bool destroyWhenDone_ = false;
};

// The ear: the first enabled listener on an active object hears the mix.
class AudioListener final : public SceneComponent {
 public:
  ENGINE_COMPONENT(AudioListener);

  AudioListener() = default;
  ~AudioListener() override;

  // The master volume of the mix (default 1). Not negative; NaN stores 0.
  static float volume();
  static void SetVolume(float volume);

  // The listener that hears now, or null. Lifetime: while it stays enabled.
  static AudioListener* Current();

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

// The mixer. Output is interleaved stereo float at outputRate().
class Audio {
 public:
  static constexpr int kDefaultOutputRate = 48000;
  static constexpr int kOutputChannels = 2;

  // Hz, positive (std::invalid_argument otherwise). Voices keep their place.
  static void SetOutputRate(int hz);
  static int outputRate();

  // Mixes the next `frames` frames into out[0 .. frames × 2) (overwriting
  // it) and advances every voice; voices that end are dropped. `out` shorter
  // than that, or negative frames: std::invalid_argument.
  static void Render(int frames, std::span<float> out);

  // From now on every rendered frame is also kept; TakeCapture hands the
  // interleaved samples over and ends the capture.
  static void BeginCapture();
  static std::vector<float> TakeCapture();
  static bool capturing();

  struct VoiceInfo {
    std::shared_ptr<AudioSource> source;
    std::shared_ptr<AudioClip> clip;
    float volumeScale;
    // What a sample is multiplied by now.
    float gain;
    // Output frames mixed so far.
    int64_t framesPlayed;
    bool oneShot;
  };
  static std::vector<VoiceInfo> Voices();

  // Drops every voice and the capture, and restores the output rate, the
  // listener volume and the frame service's carried fraction (tests).
  static void Reset();
};

}  // namespace engine
