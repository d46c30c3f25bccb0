// The wrapper class of the audio manager: the functions its member table
// names (see AudioTables.cpp).
#pragma once

#include "platform/script/binding.h"
#include "shell/services/AudioManager.h"

namespace StaticWrappers {

struct Vesko_AudioManager_Wrap {
  using ConstructorWrapperCallback = engine::script::ConstructorWrapperCallback;
  using WrapperCallback = engine::script::WrapperCallback;
  using AudioManager = vesko::AudioManager;

  static constexpr ConstructorWrapperCallback Constructor = engine::script::Ctor<AudioManager>;
  static constexpr WrapperCallback G_musicAudio = engine::script::Getter<&AudioManager::musicAudio>;
  static constexpr WrapperCallback S_musicAudio = engine::script::Setter<&AudioManager::musicAudio>;
  static constexpr WrapperCallback G_soundAudio = engine::script::Getter<&AudioManager::soundAudio>;
  static constexpr WrapperCallback S_soundAudio = engine::script::Setter<&AudioManager::soundAudio>;
  static constexpr WrapperCallback G_ambianceAudio = engine::script::Getter<&AudioManager::ambianceAudio>;
  static constexpr WrapperCallback S_ambianceAudio = engine::script::Setter<&AudioManager::ambianceAudio>;
  static constexpr WrapperCallback F_PlayMusic = engine::script::Static<&AudioManager::PlayMusic>;
  static constexpr WrapperCallback F_StopMusic = engine::script::Static<&AudioManager::StopMusic>;
  static constexpr WrapperCallback F_PlayAmbianceSound = engine::script::Static<&AudioManager::PlayAmbianceSound>;
  static constexpr WrapperCallback F_StopAmbianceSound = engine::script::Static<&AudioManager::StopAmbianceSound>;
  static constexpr WrapperCallback F_PlaySound = engine::script::Static<&AudioManager::PlaySound>;
  static constexpr WrapperCallback F_PlayAtPoint = engine::script::Static<&AudioManager::PlayAtPoint>;
  static constexpr WrapperCallback G_Instance = engine::script::Getter<&AudioManager::Instance>;
  static constexpr WrapperCallback G_MusicVolume = engine::script::Getter<&AudioManager::MusicVolume>;
  static constexpr WrapperCallback S_MusicVolume = engine::script::Setter<&AudioManager::SetMusicVolume>;
  static constexpr WrapperCallback G_SoundVolume = engine::script::Getter<&AudioManager::SoundVolume>;
  static constexpr WrapperCallback S_SoundVolume = engine::script::Setter<&AudioManager::SetSoundVolume>;
};

}  // namespace StaticWrappers
