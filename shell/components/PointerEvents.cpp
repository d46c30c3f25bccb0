#include "shell/components/PointerEvents.h"

namespace vesko {

namespace {
// A record with the engine's defaults and no data of a real event.
engine::PointerRecordPtr NewRecord() {
  auto system = engine::EventSystem::current();
  return std::make_shared<engine::PointerEventRecord>(system.get());
}
void Call(const PointerEventCallback& callback, const engine::PointerRecordPtr& record) {
  if (callback) callback(record);
}
}  // namespace

// ------------------------------------------------------------------ PointerEvent

void PointerEvent::OnPointerClick(const engine::PointerRecordPtr& record) { Call(onClick, record); }

void PointerEvent::OnPointerDown(const engine::PointerRecordPtr& record) {
  isPointerDown_ = true;
  Call(onPointerDown, record);
}

void PointerEvent::OnPointerUp(const engine::PointerRecordPtr& record) {
  // Always forwarded, also after a made-up release.
  isPointerDown_ = false;
  Call(onPointerUp, record);
}

void PointerEvent::OnDrag(const engine::PointerRecordPtr& record) { Call(onDrag, record); }

void PointerEvent::SynthesiseRelease() {
  // The flag goes first, so the made-up release is sent once per press.
  isPointerDown_ = false;
  if (onPointerUp) onPointerUp(NewRecord());
}

void PointerEvent::Update() {
  if (!isPointerDown_) return;
  if (engine::Input::GetMouseButton(0)) return;
  SynthesiseRelease();
}

void PointerEvent::OnDisable() {
  if (isPointerDown_) SynthesiseRelease();
}

// ------------------------------------------------------------------ DragEvent

void DragEvent::OnDrag(const engine::PointerRecordPtr& record) { Call(onDrag, record); }
void DragEvent::OnBeginDrag(const engine::PointerRecordPtr& record) { Call(onBeginDrag, record); }
void DragEvent::OnEndDrag(const engine::PointerRecordPtr& record) { Call(onEndDrag, record); }

// ------------------------------------------------------------------ MoveEvent

void MoveEvent::OnPointerMove(const engine::PointerRecordPtr& record) { Call(onMove, record); }

void MoveEvent::OnPointerEnter(const engine::PointerRecordPtr& record) {
  isEnter_ = true;
  Call(onEnter, record);
}

void MoveEvent::OnPointerExit(const engine::PointerRecordPtr& record) {
  isEnter_ = false;
  Call(onExit, record);
}

void MoveEvent::OnDisable() {
  if (!isEnter_) return;
  isEnter_ = false;
  if (onExit) onExit(NewRecord());
}

// ------------------------------------------------------------------ LongPressEvent

float LongPressEvent::Now() { return static_cast<float>(engine::Time::time()); }

void LongPressEvent::ResetData() {
  isPress_ = false;
  pressTime_ = 0.0f;
}

void LongPressEvent::OnPointerDown(const engine::PointerRecordPtr& /*record*/) {
  // A second press before a release starts the timing again.
  isPress_ = true;
  pressTime_ = Now();
}

void LongPressEvent::OnPointerUp(const engine::PointerRecordPtr& /*record*/) {
  const bool shortPress = isPress_ && Now() - pressTime_ < thresholdTime;
  // The press ends even when the script's callback throws, or a later frame
  // would report it as long.
  struct ResetAfter {
    LongPressEvent& self;
    ~ResetAfter() { self.ResetData(); }
  } reset{*this};
  if (shortPress && onPress) onPress(false);
}

void LongPressEvent::OnPointerExit(const engine::PointerRecordPtr& /*record*/) { ResetData(); }

void LongPressEvent::Update() {
  if (!isPress_) return;
  if (!(Now() - pressTime_ >= thresholdTime)) return;
  ResetData();
  if (onPress) onPress(true);
}

// ------------------------------------------------------------------ CustomEvent

void CustomEvent::TriggerCustomEvent() {
  if (onCustomEvent) onCustomEvent();
}

ENGINE_REGISTER_COMPONENT(PointerEvent, "Vesko.PointerEvent");
ENGINE_REGISTER_COMPONENT(DragEvent, "Vesko.DragEvent");
ENGINE_REGISTER_COMPONENT(MoveEvent, "Vesko.MoveEvent");
ENGINE_REGISTER_COMPONENT(LongPressEvent, "Vesko.LongPressEvent",
                          field("thresholdTime", &LongPressEvent::thresholdTime));
ENGINE_REGISTER_COMPONENT(CustomEvent, "Vesko.CustomEvent");

}  // namespace vesko
