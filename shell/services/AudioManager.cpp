/*
 * Plays music, ambiance and sound effects through three audio sources that belong to the
 * AudioManager that woke last. Every operation fetches its source anew through RequireSource,
 * which throws when no manager has woken or the source is not alive, so Awake must run before any
 * of them. The music and sound volumes live on the sources themselves; no copy is kept here.
 */
#include "shell/services/AudioManager.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace vesko {

namespace {

// Strong and never cleared, like the resource manager's: the operations go
// on reaching a destroyed manager's sources.
std::shared_ptr<AudioManager>& InstanceSlot() {
  // Allocated once and never deleted, so no destructor at process exit releases the manager.
  static auto* slot = new std::shared_ptr<AudioManager>();
  return *slot;
}

using SourceField = std::shared_ptr<engine::AudioSource> AudioManager::*;

// The source `field` of `Instance`, alive, or an error naming both.
engine::AudioSource& RequireSource(const char* operation, SourceField field, const char* fieldName) {
  const std::shared_ptr<AudioManager>& manager = InstanceSlot();
  if (!manager) {
    throw std::logic_error(std::string(operation) + ": no AudioManager has woken, so there is no " + fieldName);
  }
  const std::shared_ptr<engine::AudioSource>& source = (*manager).*field;
  // False for a source never set and for one destroyed; the pointer then tells the two apart. With
  // a destroyed musicAudio, PlayMusic fails with "PlayMusic: the AudioManager's musicAudio was
  // destroyed".
  if (!engine::IsAlive(source)) {
    throw std::logic_error(std::string(operation) + ": the AudioManager's " + fieldName +
                           (source ? " was destroyed" : " is not set"));
  }
  return *source;
}

engine::AudioSource& Music(const char* operation) {
  return RequireSource(operation, &AudioManager::musicAudio, "musicAudio");
}
engine::AudioSource& Sound(const char* operation) {
  return RequireSource(operation, &AudioManager::soundAudio, "soundAudio");
}
engine::AudioSource& Ambiance(const char* operation) {
  return RequireSource(operation, &AudioManager::ambianceAudio, "ambianceAudio");
}

}  // namespace

const std::shared_ptr<AudioManager>& AudioManager::Instance() { return InstanceSlot(); }

// A later wake replaces the earlier manager, and from then on the operations reach only the newer
// one's sources.
void AudioManager::Awake() { InstanceSlot() = SharedAs<AudioManager>(); }

void AudioManager::PlayMusic(std::shared_ptr<engine::AudioClip> clip) {
  engine::AudioSource& music = Music("PlayMusic");
  // The clip must be in place before Play, which starts whatever clip the source holds. The volume
  // stays as SetMusicVolume left it.
  music.SetClip(std::move(clip));
  music.Play();
}

void AudioManager::StopMusic() { Music("StopMusic").Stop(); }

void AudioManager::PlayAmbianceSound(std::shared_ptr<engine::AudioClip> clip, bool loop, float volume) {
  engine::AudioSource& ambiance = Ambiance("PlayAmbianceSound");
  // Loop, clip and volume are all set before Play, so nothing carries over from the previous
  // ambiance.
  ambiance.SetLoop(loop);
  ambiance.SetClip(std::move(clip));
  ambiance.SetVolume(volume);
  ambiance.Play();
}

void AudioManager::StopAmbianceSound() { Ambiance("StopAmbianceSound").Stop(); }

void AudioManager::PlaySound(std::shared_ptr<engine::AudioClip> clip) {
  Sound("PlaySound").PlayOneShot(std::move(clip));
}

void AudioManager::PlayAtPoint(std::shared_ptr<engine::AudioClip> clip, engine::Vec3f pos) {
  // Takes the sound source's current volume, so positioned sounds follow SetSoundVolume. This
  // needs a live soundAudio although the clip is not played on it.
  const float volume = Sound("PlayAtPoint").volume();
  engine::AudioSource::PlayClipAtPoint(std::move(clip), pos, volume);
}

float AudioManager::MusicVolume() { return Music("MusicVolume").volume(); }
void AudioManager::SetMusicVolume(float volume) { Music("MusicVolume").SetVolume(volume); }
float AudioManager::SoundVolume() { return Sound("SoundVolume").volume(); }
void AudioManager::SetSoundVolume(float volume) { Sound("SoundVolume").SetVolume(volume); }

ENGINE_REGISTER_COMPONENT(AudioManager, "Vesko.AudioManager", field("musicAudio", &AudioManager::musicAudio),
                          field("soundAudio", &AudioManager::soundAudio),
                          field("ambianceAudio", &AudioManager::ambianceAudio))

}  // namespace vesko
