// Put in a game scene so that starting the application there (in the
// editor, say) still runs the boot: the first one that wakes while no live
// global hub exists reloads "BootScene", once per process.
#pragma once

#include "platform/core/core.h"

namespace vesko {

class RedirectBootScene final : public engine::SceneComponent {
 public:
  // Set once the redirect has happened; never cleared in the process.
  static inline bool isLoadBoot = false;

 protected:
  void Awake() override;
};

}  // namespace vesko
