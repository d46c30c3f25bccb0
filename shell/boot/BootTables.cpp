// The script surface of the global hub and the script component: their
// member tables (wrapper classes in BootWrappers.h).
#include "shell/boot/BootWrappers.h"
#include "shell/boot/binding/ScriptBindingRegistry.h"

namespace StaticWrappers {

using engine::script::MemberTable;

MemberTable ScriptBindingRegistry::GetMemberTable_Vesko_GlobalGame_Wrap() {
  using W = Vesko_GlobalGame_Wrap;
  MemberTable t;
  t.bitwiseCopy = false;
  t.AddConstructor(W::Constructor)
      .AddMethod("TriggerCustomMessage", W::M_TriggerCustomMessage)
      .AddStaticMethod("Quit", W::F_Quit)
      .AddStaticMethod("Reboot", W::F_Reboot)
      .AddStaticMethod("LoadModule", W::F_LoadModule)
      .AddStaticMethod("RegisterUpdateEvent", W::F_RegisterUpdateEvent)
      .AddStaticMethod("RegisterLateUpdateEvent", W::F_RegisterLateUpdateEvent)
      .AddStaticMethod("RegisterGlobalEvent", W::F_RegisterGlobalEvent)
      .AddStaticMethod("RegisterComponentEvent", W::F_RegisterComponentEvent)
      .AddStaticMethod("RegisterCustomMessage", W::F_RegisterCustomMessage)
      .AddStaticProperty("Instance", W::G_Instance)
      .AddStaticProperty("ClientVersion", W::G_ClientVersion)
      .AddStaticProperty("ScriptStorageKey", W::G_ScriptStorageKey)
      .AddStaticProperty("scriptUrl", W::G_scriptUrl, W::S_scriptUrl)
      .AddStaticProperty("appState", W::G_appState, W::S_appState)
      .AddStaticProperty("tempState", W::G_tempState, W::S_tempState)
      .AddStaticProperty("isAutoRefresh", W::G_isAutoRefresh, W::S_isAutoRefresh)
      .AddStaticProperty("isDebugMode", W::G_isDebugMode, W::S_isDebugMode)
      .AddStaticProperty("enableSteam", W::G_enableSteam, W::S_enableSteam);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Vesko_JSComponent_Wrap() {
  using W = Vesko_JSComponent_Wrap;
  MemberTable t;
  t.bitwiseCopy = false;
  t.AddConstructor(W::Constructor)
      .AddMethod("OnCustomEvent", W::M_OnCustomEvent)
      .AddProperty("moduleName", W::G_moduleName)
      .AddProperty("data", W::G_data, W::S_data);
  return t;
}

}  // namespace StaticWrappers
