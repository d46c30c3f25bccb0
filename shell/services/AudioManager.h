// The audio manager: the script's entry to game audio. It refers to three
// audio sources of the scene (music, one-shot sounds, ambiance) and offers
// static operations on the sources of `Instance`, read at each call.
//
// `Instance` is the manager that woke last and is never cleared: after that
// manager is destroyed the operations still reach its sources, and fail
// only once the source they need is itself gone. Every operation needs a
// manager in `Instance` and its source; without either it fails, naming the
// operation and the field, before anything changes.
//
// Everything here runs on the engine's main thread.
#pragma once

#include <memory>

#include "platform/audio/audio.h"
#include "platform/core/core.h"
#include "platform/script/binding_audio.h"

namespace vesko {

class AudioManager final : public engine::SceneComponent {
 public:
  ENGINE_COMPONENT(AudioManager);

  AudioManager() = default;

  // Lifetime: the slot lives for the process; the manager it holds may be
  // destroyed (it then tests absent).
  static const std::shared_ptr<AudioManager>& Instance();

  // Sets the music source's clip and starts it; its loop flag stays the
  // source's own.
  static void PlayMusic(std::shared_ptr<engine::AudioClip> clip);
  static void StopMusic();
  // On the ambiance source, in this order: loop flag, clip, volume, start.
  static void PlayAmbianceSound(std::shared_ptr<engine::AudioClip> clip, bool loop, float volume);
  // Stops the ambiance source; its loop flag, clip and volume stay.
  static void StopAmbianceSound();
  // A one-shot on the sound source at scale 1, over whatever it plays.
  static void PlaySound(std::shared_ptr<engine::AudioClip> clip);
  // The clip once at `pos`, at the sound source's volume of this moment.
  static void PlayAtPoint(std::shared_ptr<engine::AudioClip> clip, engine::Vec3f pos);

  // The volumes are the sources' own: read from and written to them.
  static float MusicVolume();
  static void SetMusicVolume(float volume);
  static float SoundVolume();
  static void SetSoundVolume(float volume);

  // Set in the scene or by the script; the manager only refers to them.
  std::shared_ptr<engine::AudioSource> musicAudio;
  std::shared_ptr<engine::AudioSource> soundAudio;
  std::shared_ptr<engine::AudioSource> ambianceAudio;

 protected:
  void Awake() override;
};

}  // namespace vesko

ENGINE_SCRIPT_CLASS(vesko::AudioManager, "Vesko.AudioManager", engine::SceneComponent)
