// The script surface of the channel manager and the Steam helper. Every
// entry is bound fast.
#include "shell/boot/binding/ScriptBindingRegistry.h"
#include "shell/services/AccountWrappers.h"

namespace StaticWrappers {

using engine::script::MemberTable;

// Pairs each name that scripts look up with the wrapper that serves it. The strings are what
// scripts depend on: a C++ member can be renamed along with its wrapper, but changing a string
// breaks the scripts that use it.
MemberTable ScriptBindingRegistry::GetMemberTable_Vesko_ChannelManager_Wrap() {
  using W = Vesko_ChannelManager_Wrap;
  MemberTable t;
  t.AddConstructor(W::Constructor)
      .AddMethod("LoginGoogle", W::M_LoginGoogle)
      .AddMethod("LoginApple", W::M_LoginApple)
      .AddMethod("GetAndroidChannel", W::M_GetAndroidChannel)
      .AddStaticProperty("Instance", W::G_Instance);
  return t;
}

// Holds static entries alone and adds no constructor, so scripts call these on the class, without
// an object.
MemberTable ScriptBindingRegistry::GetMemberTable_Vesko_SteamHelper_Wrap() {
  using W = Vesko_SteamHelper_Wrap;
  MemberTable t;
  t.AddStaticMethod("IsInited", W::F_IsInited)
      .AddStaticMethod("GetSteamID", W::F_GetSteamID)
      .AddStaticMethod("GetAchievement", W::F_GetAchievement)
      .AddStaticMethod("ClearAchievement", W::F_ClearAchievement)
      .AddStaticMethod("GetStat", W::F_GetStat)
      .AddStaticMethod("SetStat", W::F_SetStat)
      .AddStaticMethod("AddStat", W::F_AddStat)
      .AddStaticMethod("UnlockAchievement", W::F_UnlockAchievement)
      .AddStaticMethod("SaveToCloud", W::F_SaveToCloud)
      .AddStaticMethod("LoadFromCloud", W::F_LoadFromCloud)
      .AddStaticMethod("DeleteFromCloud", W::F_DeleteFromCloud);
  return t;
}

}  // namespace StaticWrappers
