// The wrapper classes of the HTTP and WebSocket managers: the functions
// their member tables name (see NetworkTables.cpp). The HTTP manager's
// functions each have one signature and read a fixed number of arguments.
#pragma once

#include "platform/script/binding.h"
#include "shell/network/HttpManager.h"
#include "shell/network/WebSocketManager.h"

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

// Connect, Send and Disconnect take optional trailing callbacks: the
// argument count picks the form, and a count or kind no form takes raises
// "invalid arguments to " + the member's name.
struct Vesko_WebSocketManager_Wrap {
  using WebSocketManager = vesko::WebSocketManager;
  static engine::Task<void> Connect3(WebSocketManager& m, std::optional<std::string> url,
                                     std::optional<std::string> token, int msTimeout) {
    return m.Connect(std::move(url), std::move(token), msTimeout);
  }
  static engine::Task<void> Connect4(WebSocketManager& m, std::optional<std::string> url,
                                     std::optional<std::string> token, int msTimeout, vesko::TextCallback callback) {
    return m.Connect(std::move(url), std::move(token), msTimeout, std::move(callback));
  }
  static void Send1(WebSocketManager& m, std::optional<std::string> message) { m.Send(std::move(message)); }
  static void Send2(WebSocketManager& m, std::optional<std::string> message, vesko::TextCallback callback) {
    m.Send(std::move(message), std::move(callback));
  }
  static void Disconnect0(WebSocketManager& m) { m.Disconnect(); }
  static void Disconnect1(WebSocketManager& m, vesko::VoidCallback callback) { m.Disconnect(std::move(callback)); }

  // A manager made by the script belongs to no object: it never wakes,
  // never becomes Instance and is never destroyed by the engine.
  static constexpr engine::script::ConstructorWrapperCallback Constructor = engine::script::Ctor<WebSocketManager>;
  static void M_Connect(v8::Isolate* iso, const engine::script::CallInfo& info, engine::script::ObjectHandle self,
                        int argc, int envIdx) noexcept {
    engine::script::DispatchMethodForms<&Connect3, &Connect4>("Connect", iso, info, self, argc, envIdx);
  }
  static void M_Send(v8::Isolate* iso, const engine::script::CallInfo& info, engine::script::ObjectHandle self,
                     int argc, int envIdx) noexcept {
    engine::script::DispatchMethodForms<&Send1, &Send2>("Send", iso, info, self, argc, envIdx);
  }
  static void M_Disconnect(v8::Isolate* iso, const engine::script::CallInfo& info, engine::script::ObjectHandle self,
                           int argc, int envIdx) noexcept {
    engine::script::DispatchMethodForms<&Disconnect0, &Disconnect1>("Disconnect", iso, info, self, argc, envIdx);
  }
  static constexpr engine::script::WrapperCallback M_IsConnected =
      engine::script::Method<&WebSocketManager::IsConnected>;
  static constexpr engine::script::WrapperCallback G_OnReceive = engine::script::Getter<&WebSocketManager::OnReceive>;
  static constexpr engine::script::WrapperCallback S_OnReceive = engine::script::Setter<&WebSocketManager::OnReceive>;
  static constexpr engine::script::WrapperCallback G_Instance = engine::script::Getter<&WebSocketManager::Instance>;
};

}  // namespace StaticWrappers
