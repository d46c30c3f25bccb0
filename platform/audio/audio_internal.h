// Between the audio components (audio.cpp) and the mixer (mixer.cpp).
#pragma once

#include <memory>

#include "platform/audio/audio.h"

namespace engine::detail {

struct AudioAccess {
  static bool destroyWhenDone(const AudioSource& s) { return s.destroyWhenDone_; }
  static void SetDestroyWhenDone(AudioSource& s) { s.destroyWhenDone_ = true; }
};

// A new voice of `clip` on `source`; an own-clip voice replaces the
// source's earlier own-clip voice.
void StartVoice(AudioSource& source, std::shared_ptr<AudioClip> clip, float volumeScale, bool oneShot);
// Ends the source's voices: its own clip only, or everything.
void StopVoices(const AudioSource& source, bool ownClipOnly);
bool HasOwnVoice(const AudioSource& source);
void ResetListenerVolume();

}  // namespace engine::detail
