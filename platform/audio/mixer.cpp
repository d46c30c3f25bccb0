// The headless mixer: voices over the clips' float samples, rendered on
// demand and by the frame service "audio".
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio/audio_internal.h"

namespace engine {

namespace {

struct Voice {
  // Identity for StopVoices, valid while `source` lives.
  const AudioSource* owner;
  std::weak_ptr<AudioSource> source;
  std::shared_ptr<AudioClip> clip;
  float volumeScale;
  bool oneShot;
  // In clip frames; fractional between frames of a resampled clip.
  double position = 0.0;
  int64_t framesPlayed = 0;
};

struct MixerState {
  int rate = Audio::kDefaultOutputRate;
  std::vector<Voice> voices;
  bool capturing = false;
  std::vector<float> capture;
  // Output frames owed to the frame service below one whole frame.
  double carry = 0.0;
  std::vector<float> scratch;
};

MixerState& Mixer() {
  // Never destroyed: sources released during process exit still reach it.
  static auto* state = new MixerState();
  return *state;
}

float Clamp01(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

// volume × scale × spatial gain × listener volume, for the ear `ear`.
float GainOf(const AudioSource& source, float volumeScale, const AudioListener* ear) {
  const float blend = Clamp01(source.spatialBlend());
  float spatial = 1.0f;
  if (blend > 0.0f) {
    float attenuation = 0.0f;  // no ear: the 3D share is silent
    if (ear != nullptr && source.transform() != nullptr && ear->transform() != nullptr) {
      const float distance = Vec3f::Distance(source.transform()->position(), ear->transform()->position());
      const float lo = std::max(source.minDistance(), 0.0f);
      const float hi = std::max(source.maxDistance(), lo);
      const float clamped = std::clamp(distance, lo, hi);
      attenuation = clamped > 0.0f ? lo / clamped : 1.0f;
    }
    // Weighted so that a fully 3D source gets the attenuation exactly.
    spatial = (1.0f - blend) + attenuation * blend;
  }
  return Clamp01(source.volume()) * volumeScale * spatial * AudioListener::volume();
}

// Mixes up to `frames` frames of the voice into `out`; false once it has
// ended (a one-shot after its last frame, a clip without frames).
bool MixVoice(Voice& v, bool loop, float gain, int frames, float* out, int rate) {
  const AudioClip& clip = *v.clip;
  const std::vector<float>& data = clip.data();
  const int channels = clip.channels();
  const size_t length = data.size() / static_cast<size_t>(channels);
  if (length == 0) return false;
  const float* d = data.data();
  const size_t stride = static_cast<size_t>(channels);
  // Further channels are dropped; mono plays on both.
  const size_t right = channels > 1 ? 1 : 0;
  int done = 0;

  if (clip.frequency() == rate) {
    auto pos = static_cast<size_t>(v.position);
    while (done < frames) {
      if (pos >= length) {
        if (!loop) break;
        pos = 0;
      }
      const size_t run = std::min(static_cast<size_t>(frames - done), length - pos);
      float* o = out + static_cast<size_t>(done) * Audio::kOutputChannels;
      const float* s = d + pos * stride;
      if (channels == 1) {
        for (size_t i = 0; i < run; ++i) {
          const float x = s[i] * gain;
          o[2 * i] += x;
          o[2 * i + 1] += x;
        }
      } else {
        for (size_t i = 0; i < run; ++i) {
          o[2 * i] += s[i * stride] * gain;
          o[2 * i + 1] += s[i * stride + right] * gain;
        }
      }
      done += static_cast<int>(run);
      pos += run;
    }
    v.position = static_cast<double>(pos);
    v.framesPlayed += done;
    return loop || pos < length;
  }

  const double step = static_cast<double>(clip.frequency()) / static_cast<double>(rate);
  const auto len = static_cast<double>(length);
  double pos = v.position;
  for (; done < frames; ++done) {
    if (pos >= len) {
      if (!loop) break;
      pos = std::fmod(pos, len);
    }
    const auto i0 = static_cast<size_t>(pos);
    size_t i1 = i0 + 1;
    if (i1 >= length) i1 = loop ? 0 : length - 1;
    const auto t = static_cast<float>(pos - static_cast<double>(i0));
    const float* a = d + i0 * stride;
    const float* b = d + i1 * stride;
    float* o = out + static_cast<size_t>(done) * Audio::kOutputChannels;
    o[0] += (a[0] + (b[0] - a[0]) * t) * gain;
    o[1] += (a[right] + (b[right] - a[right]) * t) * gain;
    pos += step;
  }
  v.position = pos;
  v.framesPlayed += done;
  return loop || pos < len;
}

void MixFrameShare() {
  MixerState& m = Mixer();
  const double want = static_cast<double>(Time::unscaledDeltaTime()) * m.rate + m.carry;
  const double whole = std::floor(want);
  m.carry = want - whole;
  const int frames = static_cast<int>(whole);
  if (frames <= 0) return;
  if (m.voices.empty() && !m.capturing) return;
  m.scratch.resize(static_cast<size_t>(frames) * Audio::kOutputChannels);
  Audio::Render(frames, m.scratch);
}

[[maybe_unused]] const int kAudioService = AddFrameService("audio", &MixFrameShare);

}  // namespace

namespace detail {

void StartVoice(AudioSource& source, std::shared_ptr<AudioClip> clip, float volumeScale, bool oneShot) {
  MixerState& m = Mixer();
  if (!oneShot) StopVoices(source, true);
  m.voices.push_back(Voice{&source, source.SharedAs<AudioSource>(), std::move(clip), volumeScale, oneShot});
}

void StopVoices(const AudioSource& source, bool ownClipOnly) {
  std::erase_if(Mixer().voices, [&](const Voice& v) { return v.owner == &source && (!ownClipOnly || !v.oneShot); });
}

bool HasOwnVoice(const AudioSource& source) {
  for (const Voice& v : Mixer().voices) {
    if (v.owner == &source && !v.oneShot) return true;
  }
  return false;
}

}  // namespace detail

void Audio::SetOutputRate(int hz) {
  if (hz <= 0)
    throw std::invalid_argument("Audio::SetOutputRate: the rate must be positive, not " + std::to_string(hz));
  Mixer().rate = hz;
}

int Audio::outputRate() { return Mixer().rate; }

void Audio::Render(int frames, std::span<float> out) {
  if (frames < 0) throw std::invalid_argument("Audio::Render: negative frame count");
  const size_t samples = static_cast<size_t>(frames) * kOutputChannels;
  if (out.size() < samples) {
    throw std::invalid_argument("Audio::Render: the buffer holds " + std::to_string(out.size()) + " samples, " +
                                std::to_string(samples) + " needed");
  }
  MixerState& m = Mixer();
  std::fill_n(out.begin(), samples, 0.0f);
  const AudioListener* ear = AudioListener::Current();
  std::vector<std::shared_ptr<AudioSource>> finished;
  std::vector<char> ended(m.voices.size(), 0);
  for (size_t i = 0; i < m.voices.size(); ++i) {
    Voice& v = m.voices[i];
    std::shared_ptr<AudioSource> source = v.source.lock();
    // A clip freed meanwhile (its package unloaded) ends its voices.
    const bool playing =
        IsAlive(source) && IsAlive(v.clip) &&
        MixVoice(v, !v.oneShot && source->loop(), GainOf(*source, v.volumeScale, ear), frames, out.data(), m.rate);
    if (playing) continue;
    ended[i] = 1;
    if (source && !v.oneShot && detail::AudioAccess::destroyWhenDone(*source)) finished.push_back(std::move(source));
  }
  size_t kept = 0;
  for (size_t i = 0; i < m.voices.size(); ++i) {
    if (ended[i]) continue;
    // No self-move: a moved-onto-itself weak_ptr comes out empty.
    if (kept != i) m.voices[kept] = std::move(m.voices[i]);
    ++kept;
  }
  m.voices.resize(kept);
  for (auto& source : finished) {
    if (IsAlive(source->sceneObject())) Destroy(*source->sceneObject());
  }
  if (m.capturing) m.capture.insert(m.capture.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(samples));
}

void Audio::BeginCapture() {
  MixerState& m = Mixer();
  m.capturing = true;
  m.capture.clear();
}

std::vector<float> Audio::TakeCapture() {
  MixerState& m = Mixer();
  m.capturing = false;
  return std::exchange(m.capture, {});
}

bool Audio::capturing() { return Mixer().capturing; }

std::vector<Audio::VoiceInfo> Audio::Voices() {
  const AudioListener* ear = AudioListener::Current();
  std::vector<VoiceInfo> out;
  for (const Voice& v : Mixer().voices) {
    std::shared_ptr<AudioSource> source = v.source.lock();
    if (!IsAlive(source)) continue;
    out.push_back(
        VoiceInfo{source, v.clip, v.volumeScale, GainOf(*source, v.volumeScale, ear), v.framesPlayed, v.oneShot});
  }
  return out;
}

void Audio::Reset() {
  MixerState& m = Mixer();
  m.voices.clear();
  m.capturing = false;
  m.capture.clear();
  m.carry = 0.0;
  m.rate = kDefaultOutputRate;
  detail::ResetListenerVolume();
}

}  // namespace engine
