// The splash scene's component: counts two seconds of frame time down, then
// loads "BootScene".
#pragma once

#include "platform/core/core.h"

namespace vesko {

class LogoScene final : public engine::SceneComponent {
 public:
  // Seconds left before "BootScene" is loaded.
  float delay = 2.0f;

 protected:
  void Update() override;
};

}  // namespace vesko
