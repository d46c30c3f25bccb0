// The wrapper classes of the channel manager and the Steam helper: the
// functions their member tables name (see AccountTables.cpp).
#pragma once

#include "platform/script/binding.h"
#include "shell/services/ChannelManager.h"
#include "shell/services/SteamHelper.h"

namespace StaticWrappers {

// The aliases sit inside the struct, so this header adds no short names to StaticWrappers. The
// entries are static constexpr and thus implicitly inline, so several source files can include the
// header without duplicate definitions.
struct Vesko_ChannelManager_Wrap {
  using ConstructorWrapperCallback = engine::script::ConstructorWrapperCallback;
  using WrapperCallback = engine::script::WrapperCallback;
  using ChannelManager = vesko::ChannelManager;

  static constexpr ConstructorWrapperCallback Constructor = engine::script::Ctor<ChannelManager>;
  // Method takes the address of one member function, so the name must stay unambiguous: a second
  // overload of LoginGoogle would need a cast here to choose between them.
  static constexpr WrapperCallback M_LoginGoogle = engine::script::Method<&ChannelManager::LoginGoogle>;
  static constexpr WrapperCallback M_LoginApple = engine::script::Method<&ChannelManager::LoginApple>;
  static constexpr WrapperCallback M_GetAndroidChannel = engine::script::Method<&ChannelManager::GetAndroidChannel>;
  // Read as a property rather than called: the member table adds it with AddStaticProperty, so
  // scripts reach it through the class without holding an object first.
  static constexpr WrapperCallback G_Instance = engine::script::Getter<&ChannelManager::Instance>;
};

// No Constructor: scripts cannot make a SteamHelper.
struct Vesko_SteamHelper_Wrap {
  using WrapperCallback = engine::script::WrapperCallback;
  using SteamHelper = vesko::SteamHelper;

  // Static wraps functions that are called without an object; the F_ entries all use it and go
  // into the table through AddStaticMethod, while the M_ entries above need an instance.
  static constexpr WrapperCallback F_IsInited = engine::script::Static<&SteamHelper::IsInited>;
  static constexpr WrapperCallback F_GetSteamID = engine::script::Static<&SteamHelper::GetSteamID>;
  static constexpr WrapperCallback F_GetAchievement = engine::script::Static<&SteamHelper::GetAchievement>;
  static constexpr WrapperCallback F_ClearAchievement = engine::script::Static<&SteamHelper::ClearAchievement>;
  static constexpr WrapperCallback F_GetStat = engine::script::Static<&SteamHelper::GetStat>;
  static constexpr WrapperCallback F_SetStat = engine::script::Static<&SteamHelper::SetStat>;
  static constexpr WrapperCallback F_AddStat = engine::script::Static<&SteamHelper::AddStat>;
  static constexpr WrapperCallback F_UnlockAchievement = engine::script::Static<&SteamHelper::UnlockAchievement>;
  static constexpr WrapperCallback F_SaveToCloud = engine::script::Static<&SteamHelper::SaveToCloud>;
  static constexpr WrapperCallback F_LoadFromCloud = engine::script::Static<&SteamHelper::LoadFromCloud>;
  static constexpr WrapperCallback F_DeleteFromCloud = engine::script::Static<&SteamHelper::DeleteFromCloud>;
};

}  // namespace StaticWrappers
