// A small UI scene for the UI layer's tests: an overlay canvas over a
// 1000x500 screen, images placed by their centre and size in pixels, and a
// component that records the events it receives.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/ui.h"

namespace uitest {

inline std::vector<std::string>& Events() {
  static std::vector<std::string> events;
  return events;
}

// Records every pointer event as "<object> <event>" (with the button for
// presses, releases and clicks).
class Probe : public engine::SceneComponent,
              public engine::PointerEnterHandler,
              public engine::PointerExitHandler,
              public engine::PointerMoveHandler,
              public engine::PointerDownHandler,
              public engine::PointerUpHandler,
              public engine::PointerClickHandler,
              public engine::BeginDragHandler,
              public engine::DragHandler,
              public engine::EndDragHandler {
 public:
  void OnPointerEnter(const engine::PointerRecordPtr&) override { Note("enter"); }
  void OnPointerExit(const engine::PointerRecordPtr&) override { Note("exit"); }
  void OnPointerMove(const engine::PointerRecordPtr&) override { Note("move"); }
  void OnPointerDown(const engine::PointerRecordPtr& r) override { Note("down " + std::to_string(r->button)); }
  void OnPointerUp(const engine::PointerRecordPtr& r) override { Note("up " + std::to_string(r->button)); }
  void OnPointerClick(const engine::PointerRecordPtr& r) override { Note("click " + std::to_string(r->button)); }
  void OnBeginDrag(const engine::PointerRecordPtr&) override { Note("begin drag"); }
  void OnDrag(const engine::PointerRecordPtr&) override { Note("drag"); }
  void OnEndDrag(const engine::PointerRecordPtr&) override { Note("end drag"); }

 private:
  void Note(const std::string& what) { Events().push_back(sceneObject()->Name() + " " + what); }
};

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::Reset();
    engine::Screen::SetResolution(kWidth, kHeight);
    Events().clear();
  }
  void TearDown() override {
    engine::Engine::Reset();
    engine::Screen::SetResolution(engine::Screen::kDefaultWidth, engine::Screen::kDefaultHeight);
    Events().clear();
  }

  static constexpr int kWidth = 1000;
  static constexpr int kHeight = 500;

  // A root overlay canvas with a raycaster, and an event system.
  std::shared_ptr<engine::SceneObject> MakeCanvas(const std::string& name = "Canvas") {
    auto o = engine::SceneObject::Create(name);
    canvas = o->AddComponent<engine::Canvas>();
    o->AddComponent<engine::GraphicRaycaster>();
    if (!engine::EventSystem::current())
      system = engine::SceneObject::Create("Events")->AddComponent<engine::EventSystem>();
    return o;
  }
  // An image centred at (x, y) screen pixels of an unscaled overlay canvas.
  static std::shared_ptr<engine::SceneObject> MakeImage(const std::string& name, engine::Transform* parent, float x,
                                                        float y, float w, float h) {
    auto o = engine::SceneObject::Create(name, parent);
    o->AddComponent<engine::Image>();
    auto& rt = engine::UseRectTransform(*o);
    rt.SetLayout({0, 0}, {0, 0}, {0.5f, 0.5f}, {x, y}, {w, h});
    return o;
  }
  static void Frame() { engine::Engine::RunFrame(kFrame); }
  static void MoveTo(float x, float y) {
    engine::InputInjector::SetMousePosition({x, y});
    Frame();
  }
  static std::vector<std::string> Take() {
    auto e = Events();
    Events().clear();
    return e;
  }
  static constexpr float kFrame = 0.25f;

  std::shared_ptr<engine::Canvas> canvas;
  std::shared_ptr<engine::EventSystem> system;
};

}  // namespace uitest
