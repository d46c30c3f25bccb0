// The event identifiers that reach the script: application events through
// the global-event callback, script-component events through the
// component-event callback. The script keeps the same values as constants of
// its own.
#pragma once

#include <cstdint>

namespace vesko {

class JSEventID {
 public:
  static constexpr int32_t OnUpdate = 0;         // never sent
  static constexpr int32_t OnLateUpdate = 1;     // never sent
  static constexpr int32_t OnCustomMessage = 2;  // never sent
  static constexpr int32_t OnApplicationPause = 10;
  static constexpr int32_t OnApplicationResume = 11;
  static constexpr int32_t OnApplicationQuit = 12;
  static constexpr int32_t OnAwake = 20;
  static constexpr int32_t OnStart = 21;
  static constexpr int32_t OnDestroy = 22;
  static constexpr int32_t OnEnable = 23;
  static constexpr int32_t OnDisable = 24;
};

}  // namespace vesko
