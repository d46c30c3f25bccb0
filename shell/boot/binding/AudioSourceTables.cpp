// The member table of the engine's audio source.
#include <memory>

#include "platform/script/binding_audio.h"
#include "shell/boot/binding/ScriptBindingRegistry.h"

namespace StaticWrappers {
namespace {

using engine::AudioClip;
using engine::AudioSource;
using engine::script::DispatchMethodForms;
using engine::script::Getter;
using engine::script::MemberTable;
using engine::script::Method;
using engine::script::ObjectHandle;
using engine::script::Setter;
using engine::script::Static;

// One form per argument count: a single form would read a missing scale as
// 0 and play silence.
void PlayOneShotAtFullScale(AudioSource& source, std::shared_ptr<AudioClip> clip) {
  source.PlayOneShot(std::move(clip));
}
void PlayOneShotScaled(AudioSource& source, std::shared_ptr<AudioClip> clip, float volumeScale) {
  source.PlayOneShot(std::move(clip), volumeScale);
}
void M_PlayOneShot(v8::Isolate* iso, const engine::script::CallInfo& info, ObjectHandle self, int argc, int envIdx) {
  DispatchMethodForms<&PlayOneShotAtFullScale, &PlayOneShotScaled>("PlayOneShot", iso, info, self, argc, envIdx);
}

}  // namespace

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_AudioSource_Wrap() {
  // The clip crosses under its own kind.
  engine::script::DeclareAssetTypes();
  MemberTable t;
  t.AddProperty("clip", Getter<&AudioSource::clip>, Setter<&AudioSource::SetClip>)
      .AddProperty("volume", Getter<&AudioSource::volume>, Setter<&AudioSource::SetVolume>)
      .AddProperty("loop", Getter<&AudioSource::loop>, Setter<&AudioSource::SetLoop>)
      .AddProperty("isPlaying", Getter<&AudioSource::isPlaying>)
      .AddProperty("spatialBlend", Getter<&AudioSource::spatialBlend>, Setter<&AudioSource::SetSpatialBlend>)
      .AddProperty("minDistance", Getter<&AudioSource::minDistance>, Setter<&AudioSource::SetMinDistance>)
      .AddProperty("maxDistance", Getter<&AudioSource::maxDistance>, Setter<&AudioSource::SetMaxDistance>)
      .AddMethod("Play", Method<&AudioSource::Play>)
      .AddMethod("Stop", Method<&AudioSource::Stop>)
      .AddMethod("PlayOneShot", &M_PlayOneShot)
      .AddStaticMethod("PlayClipAtPoint", Static<&AudioSource::PlayClipAtPoint>);
  return t;
}

}  // namespace StaticWrappers
