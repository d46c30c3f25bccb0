// The UI layer's canvases, graphics, raycasters, event system and pointer
// records as script types. Include this wherever they cross to a script;
// link engine_ui.
#pragma once

#include "platform/script/binding.h"
#include "platform/script/binding_render.h"
#include "platform/ui/ui.h"

ENGINE_SCRIPT_VALUE(engine::RaycastResult, "Engine.RaycastResult")
ENGINE_SCRIPT_CLASS(engine::BaseEventRecord, "Engine.BaseEventRecord", void)
ENGINE_SCRIPT_CLASS(engine::PointerEventRecord, "Engine.PointerEventRecord", engine::BaseEventRecord)
ENGINE_SCRIPT_CLASS(engine::EventSystem, "Engine.EventSystem", engine::SceneComponent)
ENGINE_SCRIPT_CLASS(engine::Raycaster2D, "Engine.Raycaster2D", engine::SceneComponent)
ENGINE_SCRIPT_CLASS(engine::Canvas, "Engine.Canvas", engine::SceneComponent)
ENGINE_SCRIPT_CLASS(engine::RectTransform, "Engine.RectTransform", engine::Transform)
ENGINE_SCRIPT_CLASS(engine::Graphic, "Engine.Graphic", engine::SceneComponent)
ENGINE_SCRIPT_CLASS(engine::Image, "Engine.Image", engine::Graphic)
ENGINE_SCRIPT_CLASS(engine::CanvasScaler, "Engine.CanvasScaler", engine::SceneComponent)
ENGINE_SCRIPT_CLASS(engine::GraphicRaycaster, "Engine.GraphicRaycaster", engine::SceneComponent)

namespace engine::script {

// Makes the UI classes known to the binding layer now, so a component or
// transform handed over as its base (an image as a component, a rectangle
// transform as a transform) reaches the script as its own class. Cheap
// after the first call.
inline void DeclareUiTypes() {
  static const bool declared = [] {
    (void)TypeOf<EventSystem>();
    (void)TypeOf<Raycaster2D>();
    (void)TypeOf<Canvas>();
    (void)TypeOf<RectTransform>();
    (void)TypeOf<Graphic>();
    (void)TypeOf<Image>();
    (void)TypeOf<CanvasScaler>();
    (void)TypeOf<GraphicRaycaster>();
    (void)TypeOf<PointerEventRecord>();
    return true;
  }();
  (void)declared;
}

}  // namespace engine::script
