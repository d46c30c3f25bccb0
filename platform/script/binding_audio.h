// The audio components as script classes, so sources cross to scripts (the
// audio manager's fields, GetComponent). Include this wherever a source
// crosses to a script; link engine_audio.
#pragma once

#include "platform/audio/audio.h"
#include "platform/script/binding.h"
#include "platform/script/binding_assets.h"

ENGINE_SCRIPT_CLASS(engine::AudioSource, "Engine.AudioSource", engine::SceneComponent)
