// The script surface of the audio manager. Every entry is bound fast.
#include "shell/boot/binding/ScriptBindingRegistry.h"
#include "shell/services/AudioWrappers.h"

namespace StaticWrappers {

using engine::script::MemberTable;

MemberTable ScriptBindingRegistry::GetMemberTable_Vesko_AudioManager_Wrap() {
  using W = Vesko_AudioManager_Wrap;
  MemberTable t;
  t.AddConstructor(W::Constructor)
      .AddProperty("musicAudio", W::G_musicAudio, W::S_musicAudio)
      .AddProperty("soundAudio", W::G_soundAudio, W::S_soundAudio)
      .AddProperty("ambianceAudio", W::G_ambianceAudio, W::S_ambianceAudio)
      .AddStaticMethod("PlayMusic", W::F_PlayMusic)
      .AddStaticMethod("StopMusic", W::F_StopMusic)
      .AddStaticMethod("PlayAmbianceSound", W::F_PlayAmbianceSound)
      .AddStaticMethod("StopAmbianceSound", W::F_StopAmbianceSound)
      .AddStaticMethod("PlaySound", W::F_PlaySound)
      .AddStaticMethod("PlayAtPoint", W::F_PlayAtPoint)
      .AddStaticProperty("Instance", W::G_Instance)
      .AddStaticProperty("MusicVolume", W::G_MusicVolume, W::S_MusicVolume)
      .AddStaticProperty("SoundVolume", W::G_SoundVolume, W::S_SoundVolume);
  return t;
}

}  // namespace StaticWrappers
