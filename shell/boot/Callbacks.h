// The callback types of the shell's members. A script function handed to a
// member taking one of these becomes the callback; calling it runs the
// function, and a throw in it arrives as engine::script::ScriptCallbackError
// carrying the script's exception text. Once the script environment is gone
// a callback does nothing.
#pragma once

#include <memory>
#include <string>

#include "platform/script/binding.h"

namespace engine {
class Texture2D;
class AudioClip;
class PointerEventRecord;
}  // namespace engine

namespace vesko {

class JSComponent;

using VoidCallback = engine::script::VoidCallback;
using FloatCallback = engine::script::FloatCallback;
using IntCallback = engine::script::IntCallback;
using BoolCallback = engine::script::BoolCallback;
using TextCallback = engine::script::TextCallback;
// Error text (empty on success) and result text.
using ResultCallback = engine::script::ResultCallback;
// Error text and the downloaded texture or audio clip (none on failure).
using TextureResultCallback = engine::script::TextureResultCallbackT<engine::Texture2D>;
using AudioResultCallback = engine::script::AudioResultCallbackT<engine::AudioClip>;
// The reporting script component and the event identifier (JSEventID).
using ComponentEventCallback = engine::script::ComponentEventCallbackT<JSComponent>;
// The event system's record of a pointer event (one per pointer, reused).
using PointerEventCallback = engine::script::PointerEventCallbackT<std::shared_ptr<engine::PointerEventRecord>>;

}  // namespace vesko
