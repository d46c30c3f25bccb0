// The wrapper class of the UI manager: the functions its member table names
// (see UITables.cpp).
#pragma once

#include "platform/script/binding.h"
#include "shell/services/UIManager.h"

namespace StaticWrappers {

// Adapts the manager's C++ members to the callback types the script binding takes. Each constant
// is a binding template instantiated on one member at compile time, so the struct holds no state
// and needs no object. Instance is a static function but goes through Getter, to be read as a
// property, while the pointer test goes through Static as a call.
struct Vesko_UIManager_Wrap {
  static constexpr engine::script::ConstructorWrapperCallback Constructor = engine::script::Ctor<vesko::UIManager>;
  static constexpr engine::script::WrapperCallback G_Camera = engine::script::Getter<&vesko::UIManager::camera>;
  static constexpr engine::script::WrapperCallback G_Canvas = engine::script::Getter<&vesko::UIManager::canvas>;
  static constexpr engine::script::WrapperCallback G_Scaler = engine::script::Getter<&vesko::UIManager::scaler>;
  static constexpr engine::script::WrapperCallback G_Raycaster = engine::script::Getter<&vesko::UIManager::raycaster>;
  static constexpr engine::script::WrapperCallback G_canvasSize = engine::script::Getter<&vesko::UIManager::canvasSize>;
  static constexpr engine::script::WrapperCallback F_IsPointerOverGameObject =
      engine::script::Static<&vesko::UIManager::IsPointerOverGameObject>;
  static constexpr engine::script::WrapperCallback G_Instance = engine::script::Getter<&vesko::UIManager::Instance>;
};

}  // namespace StaticWrappers
