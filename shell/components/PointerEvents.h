// The pointer event components: they turn the UI event system's events on
// their own object into script callbacks. Each callback field holds one
// script function (a new one replaces the old) and is skipped while empty;
// which field is called tells the event. PointerEvent also reports a
// release that never arrived, MoveEvent a pending exit when it is disabled,
// and LongPressEvent a long or a short press instead of the raw events.
//
// Everything here runs on the engine's main thread.
#pragma once

#include "platform/script/binding_ui.h"
#include "shell/boot/Callbacks.h"

namespace vesko {

// Click, press, release (real or made up) and drag.
class PointerEvent : public engine::SceneComponent,
                     public engine::PointerClickHandler,
                     public engine::PointerDownHandler,
                     public engine::PointerUpHandler,
                     public engine::DragHandler {
 public:
  PointerEvent() = default;

  PointerEventCallback onClick;
  PointerEventCallback onPointerDown;
  // Also called, with a new empty record, in the first frame in which the
  // primary button is not held after a press, or when the component is
  // disabled while pressed: once per press.
  PointerEventCallback onPointerUp;
  PointerEventCallback onDrag;

  void OnPointerClick(const engine::PointerRecordPtr& record) override;
  void OnPointerDown(const engine::PointerRecordPtr& record) override;
  void OnPointerUp(const engine::PointerRecordPtr& record) override;
  void OnDrag(const engine::PointerRecordPtr& record) override;

 protected:
  void Update() override;
  void OnDisable() override;

 private:
  void SynthesiseRelease();
  bool isPointerDown_ = false;
};

// Begin drag, drag and end drag.
class DragEvent : public engine::SceneComponent,
                  public engine::DragHandler,
                  public engine::BeginDragHandler,
                  public engine::EndDragHandler {
 public:
  DragEvent() = default;

  PointerEventCallback onBeginDrag;
  PointerEventCallback onDrag;
  PointerEventCallback onEndDrag;

  void OnDrag(const engine::PointerRecordPtr& record) override;
  void OnBeginDrag(const engine::PointerRecordPtr& record) override;
  void OnEndDrag(const engine::PointerRecordPtr& record) override;
};

// Pointer move, enter and exit (real, or made up on disable while inside).
class MoveEvent : public engine::SceneComponent,
                  public engine::PointerMoveHandler,
                  public engine::PointerEnterHandler,
                  public engine::PointerExitHandler {
 public:
  MoveEvent() = default;

  PointerEventCallback onMove;
  PointerEventCallback onEnter;
  PointerEventCallback onExit;

  void OnPointerMove(const engine::PointerRecordPtr& record) override;
  void OnPointerEnter(const engine::PointerRecordPtr& record) override;
  void OnPointerExit(const engine::PointerRecordPtr& record) override;

 protected:
  void OnDisable() override;

 private:
  bool isEnter_ = false;
};

// A press held for `thresholdTime` seconds of scaled game time reports
// onPress(true) once, while still held; a release before that reports
// onPress(false); leaving the object while pressed reports nothing.
class LongPressEvent : public engine::SceneComponent,
                       public engine::PointerDownHandler,
                       public engine::PointerUpHandler,
                       public engine::PointerExitHandler {
 public:
  static constexpr float kDefaultThresholdTime = 1.0f;

  LongPressEvent() = default;

  float thresholdTime = kDefaultThresholdTime;
  BoolCallback onPress;

  void OnPointerDown(const engine::PointerRecordPtr& record) override;
  void OnPointerUp(const engine::PointerRecordPtr& record) override;
  void OnPointerExit(const engine::PointerRecordPtr& record) override;

 protected:
  void Update() override;

 private:
  ENGINE_COMPONENT(LongPressEvent);
  static float Now();
  void ResetData();
  bool isPress_ = false;
  float pressTime_ = 0.0f;
};

// A callback that anything may trigger.
class CustomEvent : public engine::SceneComponent {
 public:
  CustomEvent() = default;

  VoidCallback onCustomEvent;
  void TriggerCustomEvent();
};

}  // namespace vesko

ENGINE_SCRIPT_CLASS(vesko::PointerEvent, "Vesko.PointerEvent", engine::SceneComponent)
ENGINE_SCRIPT_CLASS(vesko::LongPressEvent, "Vesko.LongPressEvent", engine::SceneComponent)
ENGINE_SCRIPT_CLASS(vesko::DragEvent, "Vesko.DragEvent", engine::SceneComponent)
ENGINE_SCRIPT_CLASS(vesko::MoveEvent, "Vesko.MoveEvent", engine::SceneComponent)
ENGINE_SCRIPT_CLASS(vesko::CustomEvent, "Vesko.CustomEvent", engine::SceneComponent)
