// A UI scene and a real script environment for the scene components' tests:
// an overlay canvas over a 1000x500 screen with an event system, images
// placed by centre and size in pixels, and scripts that log what their
// callbacks receive into `log`.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/script/binding_ui.h"
#include "tests/support/script_test_support.h"

namespace componenttest {

class ComponentsTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 1000;
  static constexpr int kHeight = 500;
  static constexpr float kFrame = 0.25f;

  void SetUp() override {
    engine::Engine::Reset();
    engine::Screen::SetResolution(kWidth, kHeight);
    engine::SceneManager::SetActiveScene(engine::SceneManager::CreateScene("components"));
    env = engine::script::ScriptEnvironment::Create(
        std::make_shared<engine::script::DefaultModuleLoader>(std::vector<std::filesystem::path>{}), -1);
    Js("global.log = []; global.rec = (name) => (r) => log.push(name + ' ' + r.position.x + ',' + r.position.y +"
       "' ' + r.button); return ''");
  }
  void TearDown() override {
    env->Dispose();
    engine::Engine::Reset();
    engine::Screen::SetResolution(engine::Screen::kDefaultWidth, engine::Screen::kDefaultHeight);
  }
  std::string Js(std::string_view source) { return vesko::test::RunScript(*env, source); }
  // The script's log since the last call, joined by '|'.
  std::string TakeLog() { return Js("const t = log.join('|'); log.length = 0; return t"); }

  std::shared_ptr<engine::SceneObject> MakeCanvas() {
    root = engine::SceneObject::Create("Canvas");
    root->AddComponent<engine::Canvas>();
    root->AddComponent<engine::GraphicRaycaster>();
    engine::SceneObject::Create("Events")->AddComponent<engine::EventSystem>();
    return root;
  }
  template <class Graphic = engine::Image>
  std::shared_ptr<engine::SceneObject> MakeImage(const std::string& name, float x, float y, float w, float h,
                                                 engine::Transform* parent = nullptr) {
    auto o = engine::SceneObject::Create(name, parent ? parent : &root->transform());
    o->AddComponent<Graphic>();
    static_cast<engine::RectTransform&>(o->transform()).SetLayout({0, 0}, {0, 0}, {0.5f, 0.5f}, {x, y}, {w, h});
    return o;
  }
  static void Frame() { engine::Engine::RunFrame(kFrame); }
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }

  std::unique_ptr<engine::script::ScriptEnvironment> env;
  std::shared_ptr<engine::SceneObject> root;
};

}  // namespace componenttest
