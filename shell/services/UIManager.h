// The UI manager: hands the script the game's UI canvas and its companions
// (the canvas's camera, scaler and graphic raycaster, and the size of its
// rectangle), found once when it wakes on the canvas's object or one above
// it. It also holds the pointer-over-UI test, which needs no manager.
//
// Nothing in the shell creates one: it comes with the game's scenes or the
// script adds it. The one that woke last is `Instance`, never cleared.
//
// Everything here runs on the engine's main thread.
#pragma once

#include <memory>

#include "platform/script/binding_ui.h"

namespace vesko {

class UIManager final : public engine::SceneComponent {
 public:
  UIManager() = default;

  static const std::shared_ptr<UIManager>& Instance();

  // What the wake found (null when it found none; a destroyed one stays and
  // tests absent).
  const std::shared_ptr<engine::Canvas>& canvas() const { return canvas_; }
  const std::shared_ptr<engine::CanvasScaler>& scaler() const { return scaler_; }
  const std::shared_ptr<engine::GraphicRaycaster>& raycaster() const { return raycaster_; }
  // The canvas's camera, asked each time (null when none is assigned). No
  // live canvas: engine::ObjectDestroyedError.
  std::shared_ptr<engine::Camera> camera() const;
  // The size delta of the canvas's rectangle: for a root canvas its size in
  // canvas units. No live rectangle: engine::ObjectDestroyedError.
  engine::Vec2f canvasSize() const;

  // Whether the pointer is over something the event system can hit. On
  // Android and iOS: any raycast hit at the input's pointer position, held
  // or not. Elsewhere: the event system's own answer for its primary
  // pointer. No current event system: std::runtime_error.
  static bool IsPointerOverGameObject();

 protected:
  void Awake() override;

 private:
  std::shared_ptr<engine::Canvas> canvas_;
  std::shared_ptr<engine::RectTransform> uiRoot_;
  std::shared_ptr<engine::CanvasScaler> scaler_;
  std::shared_ptr<engine::GraphicRaycaster> raycaster_;
};

}  // namespace vesko

ENGINE_SCRIPT_CLASS(vesko::UIManager, "Vesko.UIManager", engine::SceneComponent)
