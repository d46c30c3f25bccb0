#include "shell/boot/JSComponent.h"

#include "shell/boot/JSEventID.h"
#include "shell/boot/JsBridge.h"

namespace vesko {

ENGINE_REGISTER_COMPONENT(JSComponent, "Vesko.JSComponent", field("data", &JSComponent::data),
                          field("m_moduleName", &JSComponent::m_moduleName));

void JSComponent::OnCustomEvent(int32_t eventId) {
  std::shared_ptr<JsBridge> host = JsBridge::instance();
  // Events while no live host exists (objects of "BootScene" woken before
  // the host, the end of the application after it) are dropped.
  if (!engine::IsAlive(host)) return;
  host->JSCallback(SharedAs<JSComponent>(), eventId);
}

void JSComponent::Awake() { OnCustomEvent(JSEventID::OnAwake); }
void JSComponent::Start() { OnCustomEvent(JSEventID::OnStart); }
void JSComponent::OnEnable() { OnCustomEvent(JSEventID::OnEnable); }
void JSComponent::OnDisable() { OnCustomEvent(JSEventID::OnDisable); }
void JSComponent::OnDestroy() { OnCustomEvent(JSEventID::OnDestroy); }

}  // namespace vesko
