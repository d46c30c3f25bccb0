// The audio components: sources and the listener.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/audio/audio_internal.h"

namespace engine {

namespace {

float StoredUnit(float v) {
  if (std::isnan(v)) return 0.0f;
  return std::clamp(v, 0.0f, 1.0f);
}

float StoredNonNegative(float v) {
  if (std::isnan(v)) return 0.0f;
  return std::max(v, 0.0f);
}

// Listeners in the order they were enabled; the first one hears.
std::vector<AudioListener*>& Listeners() {
  static auto* list = new std::vector<AudioListener*>();
  return *list;
}

float& ListenerVolume() {
  static float volume = 1.0f;
  return volume;
}

}  // namespace

// ------------------------------------------------------------------ AudioSource

AudioSource::~AudioSource() { detail::StopVoices(*this, false); }

void AudioSource::SetClip(std::shared_ptr<AudioClip> clip) {
  detail::StopVoices(*this, true);
  clip_ = std::move(clip);
}

void AudioSource::SetVolume(float volume) { volume_ = StoredUnit(volume); }
void AudioSource::SetSpatialBlend(float blend) { spatialBlend_ = StoredUnit(blend); }
void AudioSource::SetMinDistance(float distance) { minDistance_ = StoredNonNegative(distance); }
void AudioSource::SetMaxDistance(float distance) { maxDistance_ = StoredNonNegative(distance); }

bool AudioSource::isPlaying() const { return detail::HasOwnVoice(*this); }

bool AudioSource::CanPlay() const { return IsAlive() && isActiveAndEnabled(); }

void AudioSource::Play() {
  detail::StopVoices(*this, true);
  if (!CanPlay() || !engine::IsAlive(clip_)) return;
  detail::StartVoice(*this, clip_, 1.0f, false);
}

void AudioSource::Stop() {
  detail::StopVoices(*this, false);
  if (destroyWhenDone_ && engine::IsAlive(sceneObject())) Destroy(*sceneObject());
}

void AudioSource::PlayOneShot(std::shared_ptr<AudioClip> clip, float volumeScale) {
  if (!engine::IsAlive(clip)) {
    Log::Warning("PlayOneShot was called without an audio clip; nothing plays");
    return;
  }
  if (!CanPlay()) return;
  detail::StartVoice(*this, std::move(clip), volumeScale, true);
}

void AudioSource::PlayClipAtPoint(std::shared_ptr<AudioClip> clip, Vec3f position, float volume) {
  if (!engine::IsAlive(clip)) {
    Log::Warning("PlayClipAtPoint was called without an audio clip; nothing plays");
    return;
  }
  std::shared_ptr<SceneObject> object = SceneObject::Create("One shot audio");
  object->transform().SetPosition(position);
  auto source = std::make_shared<AudioSource>();
  source->playOnAwake_ = false;
  source->spatialBlend_ = 1.0f;
  source->SetVolume(volume);
  source->clip_ = std::move(clip);
  detail::AudioAccess::SetDestroyWhenDone(*source);
  object->AddComponent(source);
  source->Play();
  // Nothing to wait for when it could not start (an unloaded scene).
  if (!source->isPlaying()) Destroy(*object);
}

void AudioSource::OnEnable() {
  if (playOnAwake_ && engine::IsAlive(clip_)) Play();
}

void AudioSource::OnDisable() { detail::StopVoices(*this, false); }

void AudioSource::OnDestroy() { detail::StopVoices(*this, false); }

ENGINE_REGISTER_COMPONENT(AudioSource, "Engine.AudioSource", field("volume", &AudioSource::volume_),
                          field("loop", &AudioSource::loop_), field("playOnAwake", &AudioSource::playOnAwake_),
                          field("spatialBlend", &AudioSource::spatialBlend_),
                          field("minDistance", &AudioSource::minDistance_),
                          field("maxDistance", &AudioSource::maxDistance_))

// ------------------------------------------------------------------ AudioListener

AudioListener::~AudioListener() { std::erase(Listeners(), this); }

float AudioListener::volume() { return ListenerVolume(); }
void AudioListener::SetVolume(float volume) { ListenerVolume() = StoredNonNegative(volume); }

AudioListener* AudioListener::Current() {
  for (AudioListener* l : Listeners()) {
    if (l->isActiveAndEnabled()) return l;
  }
  return nullptr;
}

void AudioListener::OnEnable() {
  auto& list = Listeners();
  if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

void AudioListener::OnDisable() { std::erase(Listeners(), this); }

ENGINE_REGISTER_COMPONENT(AudioListener, "Engine.AudioListener")

namespace detail {
void ResetListenerVolume() { ListenerVolume() = 1.0f; }
}  // namespace detail

}  // namespace engine
