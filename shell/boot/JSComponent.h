// A script component for designers: reports its own wake, start, enable,
// disable and destroy to the script's component-event callback and carries
// two texts for the script, which it reads from the component it receives
// with every event. The shell never reads either text.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/core.h"
#include "platform/script/binding_fwd.h"
#include "shell/boot/Callbacks.h"

namespace vesko {

class JSComponent : public engine::SceneComponent {
 public:
  ENGINE_COMPONENT(JSComponent);

  // Set in the editor, read and written by the script.
  std::string data;

  // Set in the editor; read-only for the script.
  const std::string& moduleName() const { return m_moduleName; }

  // Hands this component and `eventId` to the host's component-event
  // callback when a live host holds one; otherwise does nothing. The
  // lifecycle hooks pass JSEventID 20 (wake), 21 (start), 23 (enable),
  // 24 (disable) and 22 (destroy); the script may pass ids of its own.
  void OnCustomEvent(int32_t eventId);

 protected:
  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  std::string m_moduleName;
};

}  // namespace vesko

ENGINE_SCRIPT_CLASS(vesko::JSComponent, "Vesko.JSComponent", engine::SceneComponent)
