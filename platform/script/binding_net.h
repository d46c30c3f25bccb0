// The HTTP client's request as a script class ("Engine.HttpRequest", an
// asynchronous operation scripts cannot construct), so a request handed to
// or taken from a script converts by its class. Include this wherever
// requests cross to a script; link engine_net.
#pragma once

#include "platform/net/net.h"
#include "platform/script/binding.h"

ENGINE_SCRIPT_CLASS(engine::net::HttpRequest, "Engine.HttpRequest", engine::AsyncOperation)
