// The wrapper classes of the HTTP and WebSocket managers: the functions
// their member tables name (see NetworkTables.cpp). The HTTP manager's
// functions each have one signature and read a fixed number of arguments.
#pragma once

#include "platform/script/binding.h"
#include "shell/network/HttpManager.h"

namespace StaticWrappers {

struct Vesko_HttpManager_Wrap {
  using HttpManager = vesko::HttpManager;
  // A manager made by the script belongs to no object: it never wakes and
  // never becomes Instance.
  static constexpr engine::script::ConstructorWrapperCallback Constructor = engine::script::Ctor<HttpManager>;
  static constexpr engine::script::WrapperCallback F_Request = engine::script::Static<&HttpManager::Request>;
  static constexpr engine::script::WrapperCallback F_RequestByCustomHttps =
      engine::script::Static<&HttpManager::RequestByCustomHttps>;
  static constexpr engine::script::WrapperCallback F_Get = engine::script::Static<&HttpManager::Get>;
  static constexpr engine::script::WrapperCallback F_GetByCustomHttps =
      engine::script::Static<&HttpManager::GetByCustomHttps>;
  static constexpr engine::script::WrapperCallback F_IsReqResultError =
      engine::script::Static<&HttpManager::IsReqResultError>;
  static constexpr engine::script::WrapperCallback F_GetTexture = engine::script::Static<&HttpManager::GetTexture>;
  static constexpr engine::script::WrapperCallback F_GetAudio = engine::script::Static<&HttpManager::GetAudio>;
  static constexpr engine::script::WrapperCallback G_CAName = engine::script::Getter<&HttpManager::CAName>;
  static constexpr engine::script::WrapperCallback S_CAName = engine::script::Setter<&HttpManager::SetCAName>;
  static constexpr engine::script::WrapperCallback G_allowDomins = engine::script::Getter<&HttpManager::allowDomins>;
  static constexpr engine::script::WrapperCallback S_allowDomins = engine::script::Setter<&HttpManager::SetAllowDomins>;
  static constexpr engine::script::WrapperCallback G_Instance = engine::script::Getter<&HttpManager::Instance>;
};

}  // namespace StaticWrappers
