// The channel manager: the Google and Apple login entry points and the
// Android channel name. Nothing here talks to a login service: each login
// answers at once, inside the call, as failed.
//
// Everything here runs on the engine's main thread.
#pragma once

#include <memory>
#include <string>

#include "platform/core/core.h"
#include "shell/boot/Callbacks.h"

namespace vesko {

class ChannelManager final : public engine::SceneComponent {
 public:
  ChannelManager() = default;

  static constexpr const char* kGoogleLoginError = "Please run at android";
  static constexpr const char* kAppleLoginError = "Please run at iOS";

  // The manager that woke last; never cleared. Lifetime: the slot lives for
  // the process; the manager it holds may be destroyed (it then tests
  // absent).
  static const std::shared_ptr<ChannelManager>& Instance();

  // Call `callback` once before returning, with the error text of the
  // platform and the empty result. No callback: an error, and nothing else.
  void LoginGoogle(ResultCallback callback);
  void LoginApple(ResultCallback callback);
  std::string GetAndroidChannel() { return {}; }

 protected:
  void Awake() override;
};

}  // namespace vesko

ENGINE_SCRIPT_CLASS(vesko::ChannelManager, "Vesko.ChannelManager", engine::SceneComponent)
