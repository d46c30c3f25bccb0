// Member tables of the HTTP and WebSocket managers. Every entry is bound fast.
#include "shell/boot/binding/ScriptBindingRegistry.h"
#include "shell/network/NetworkWrappers.h"

namespace StaticWrappers {

using engine::script::MemberTable;

MemberTable ScriptBindingRegistry::GetMemberTable_Vesko_HttpManager_Wrap() {
  using W = Vesko_HttpManager_Wrap;
  MemberTable t;
  t.bitwiseCopy = false;
  t.AddConstructor(W::Constructor)
      .AddStaticMethod("Request", W::F_Request)
      .AddStaticMethod("RequestByCustomHttps", W::F_RequestByCustomHttps)
      .AddStaticMethod("Get", W::F_Get)
      .AddStaticMethod("GetByCustomHttps", W::F_GetByCustomHttps)
      .AddStaticMethod("IsReqResultError", W::F_IsReqResultError)
      .AddStaticMethod("GetTexture", W::F_GetTexture)
      .AddStaticMethod("GetAudio", W::F_GetAudio)
      .AddStaticProperty("Instance", W::G_Instance)
      .AddStaticProperty("CAName", W::G_CAName, W::S_CAName)
      .AddStaticProperty("allowDomins", W::G_allowDomins, W::S_allowDomins);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Vesko_WebSocketManager_Wrap() {
  using W = Vesko_WebSocketManager_Wrap;
  MemberTable t;
  t.bitwiseCopy = false;
  t.AddConstructor(W::Constructor)
      .AddMethod("Connect", &W::M_Connect)
      .AddMethod("Send", &W::M_Send)
      .AddMethod("IsConnected", W::M_IsConnected)
      .AddMethod("Disconnect", &W::M_Disconnect)
      .AddProperty("OnReceive", W::G_OnReceive, W::S_OnReceive)
      .AddStaticProperty("Instance", W::G_Instance);
  return t;
}

}  // namespace StaticWrappers
