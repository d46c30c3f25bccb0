// The data layer's types as script classes: a text encoding crosses as a host
// object. Include this wherever an encoding crosses to a script; link
// engine_data.
#pragma once

#include "platform/data/text.h"
#include "platform/script/binding.h"

ENGINE_SCRIPT_CLASS(engine::TextEncoding, "Engine.TextEncoding", void)
