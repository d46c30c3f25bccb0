// The wrapper classes of the global hub and the script component: the
// functions their member tables name. Each is made by the binding layer's
// templates from the member it wraps and runs inside the binding layer's
// catch-all, so every host failure reaches the script as an exception.
#pragma once

#include "platform/script/binding.h"
#include "shell/boot/GlobalGame.h"
#include "shell/boot/JSComponent.h"

namespace StaticWrappers {

struct Vesko_GlobalGame_Wrap {
  using GlobalGame = vesko::GlobalGame;
  // A hub made by the script belongs to no object: it never wakes and never
  // becomes Instance.
  static constexpr engine::script::ConstructorWrapperCallback Constructor = engine::script::Ctor<GlobalGame>;
  static constexpr engine::script::WrapperCallback M_TriggerCustomMessage =
      engine::script::Method<&GlobalGame::TriggerCustomMessage>;
  static constexpr engine::script::WrapperCallback F_Quit = engine::script::Static<&GlobalGame::Quit>;
  static constexpr engine::script::WrapperCallback F_Reboot = engine::script::Static<&GlobalGame::Reboot>;
  static constexpr engine::script::WrapperCallback F_LoadModule = engine::script::Static<&GlobalGame::LoadModule>;
  static constexpr engine::script::WrapperCallback F_RegisterUpdateEvent =
      engine::script::Static<&GlobalGame::RegisterUpdateEvent>;
  static constexpr engine::script::WrapperCallback F_RegisterLateUpdateEvent =
      engine::script::Static<&GlobalGame::RegisterLateUpdateEvent>;
  static constexpr engine::script::WrapperCallback F_RegisterGlobalEvent =
      engine::script::Static<&GlobalGame::RegisterGlobalEvent>;
  static constexpr engine::script::WrapperCallback F_RegisterComponentEvent =
      engine::script::Static<&GlobalGame::RegisterComponentEvent>;
  static constexpr engine::script::WrapperCallback F_RegisterCustomMessage =
      engine::script::Static<&GlobalGame::RegisterCustomMessage>;
  static constexpr engine::script::WrapperCallback G_Instance = engine::script::Getter<&GlobalGame::Instance>;
  static constexpr engine::script::WrapperCallback G_ClientVersion = engine::script::Getter<&GlobalGame::ClientVersion>;
  static constexpr engine::script::WrapperCallback G_ScriptStorageKey =
      engine::script::Getter<&GlobalGame::ScriptStorageKey>;
  static constexpr engine::script::WrapperCallback G_scriptUrl = engine::script::Getter<&GlobalGame::scriptUrl>;
  static constexpr engine::script::WrapperCallback S_scriptUrl = engine::script::Setter<&GlobalGame::scriptUrl>;
  static constexpr engine::script::WrapperCallback G_appState = engine::script::Getter<&GlobalGame::appState>;
  static constexpr engine::script::WrapperCallback S_appState = engine::script::Setter<&GlobalGame::appState>;
  static constexpr engine::script::WrapperCallback G_tempState = engine::script::Getter<&GlobalGame::tempState>;
  static constexpr engine::script::WrapperCallback S_tempState = engine::script::Setter<&GlobalGame::tempState>;
  static constexpr engine::script::WrapperCallback G_isAutoRefresh = engine::script::Getter<&GlobalGame::isAutoRefresh>;
  static constexpr engine::script::WrapperCallback S_isAutoRefresh = engine::script::Setter<&GlobalGame::isAutoRefresh>;
  static constexpr engine::script::WrapperCallback G_isDebugMode = engine::script::Getter<&GlobalGame::isDebugMode>;
  static constexpr engine::script::WrapperCallback S_isDebugMode = engine::script::Setter<&GlobalGame::isDebugMode>;
  static constexpr engine::script::WrapperCallback G_enableSteam = engine::script::Getter<&GlobalGame::enableSteam>;
  static constexpr engine::script::WrapperCallback S_enableSteam = engine::script::Setter<&GlobalGame::enableSteam>;
};

struct Vesko_JSComponent_Wrap {
  using JSComponent = vesko::JSComponent;
  // A component made by the script belongs to no object and reports no
  // lifecycle event.
  static constexpr engine::script::ConstructorWrapperCallback Constructor = engine::script::Ctor<JSComponent>;
  static constexpr engine::script::WrapperCallback M_OnCustomEvent =
      engine::script::Method<&JSComponent::OnCustomEvent>;
  static constexpr engine::script::WrapperCallback G_moduleName = engine::script::Getter<&JSComponent::moduleName>;
  static constexpr engine::script::WrapperCallback G_data = engine::script::Getter<&JSComponent::data>;
  static constexpr engine::script::WrapperCallback S_data = engine::script::Setter<&JSComponent::data>;
};

}  // namespace StaticWrappers
