/*
 * Looks up the canvas and its companions once at wake and answers later calls from the stored
 * references. The camera and size getters first test that their object is still alive, since it
 * may be destroyed after the wake. The pointer test uses none of these fields, only the event
 * system, the platform and the input.
 */
#include "shell/services/UIManager.h"

#include <stdexcept>
#include <vector>

namespace vesko {

namespace {
std::shared_ptr<UIManager>& TheInstance() {
  static std::shared_ptr<UIManager> instance;
  return instance;
}
}  // namespace

const std::shared_ptr<UIManager>& UIManager::Instance() { return TheInstance(); }

void UIManager::Awake() {
  // Set before the lookups, so this manager becomes the instance even when the wake returns early
  // without a canvas.
  TheInstance() = SharedAs<UIManager>();
  engine::SceneObject& o = *sceneObject();
  canvas_ = o.GetComponentInChildren<engine::Canvas>();
  if (!canvas_) {
    engine::Log::Warning("UIManager: no active canvas under '" + o.Name() + "'");
    return;
  }
  // The cast gives null when the canvas's transform is not a RectTransform; the scaler and
  // raycaster are then not looked up either.
  uiRoot_ = std::dynamic_pointer_cast<engine::RectTransform>(canvas_->sceneObject()->transformPtr());
  if (!uiRoot_) return;
  scaler_ = uiRoot_->sceneObject()->GetComponent<engine::CanvasScaler>();
  raycaster_ = uiRoot_->sceneObject()->GetComponent<engine::GraphicRaycaster>();
}

std::shared_ptr<engine::Camera> UIManager::camera() const {
  if (!engine::IsAlive(canvas_)) throw engine::ObjectDestroyedError("UIManager.Camera: the manager has no canvas");
  return canvas_->worldCamera();
}

engine::Vec2f UIManager::canvasSize() const {
  if (!engine::IsAlive(uiRoot_)) {
    throw engine::ObjectDestroyedError("UIManager.canvasSize: the manager has no canvas rectangle");
  }
  return uiRoot_->sizeDelta();
}

bool UIManager::IsPointerOverGameObject() {
  const auto system = engine::EventSystem::current();
  if (!system) throw std::runtime_error("IsPointerOverGameObject: there is no current event system");
  const auto platform = engine::Application::platform();
  if (platform != engine::RuntimePlatform::Android && platform != engine::RuntimePlatform::IPhonePlayer) {
    return system->IsPointerOverGameObject();
  }
  // A fresh record and list each time: whatever the pointer position is now.
  engine::PointerEventRecord record(system.get());
  record.position = engine::Input::mousePosition();
  std::vector<engine::RaycastResult> hits;
  system->RaycastAll(record, hits);
  return !hits.empty();
}

ENGINE_REGISTER_COMPONENT(UIManager, "Vesko.UIManager");

}  // namespace vesko
