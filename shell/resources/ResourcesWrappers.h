// The wrapper classes of the package component and the resource manager:
// the functions their member tables name (see ResourcesTables.cpp).
#pragma once

#include "platform/script/binding.h"
#include "platform/script/binding_assets.h"
#include "shell/resources/Mod.h"
#include "shell/resources/ResManager.h"

namespace StaticWrappers {

using engine::script::ConstructorWrapperCallback;
using engine::script::Ctor;
using engine::script::Getter;
using engine::script::MemberTable;
using engine::script::Method;
using engine::script::WrapperCallback;

// Each entry is a compile-time constant built from the address of one Mod member, so there is no
// hand-written argument handling here to keep in step with the member's signature. A new operation
// needs both an entry here and a line in the member table, which supplies the name scripts use.
struct Vesko_Mod_Wrap {
  static constexpr ConstructorWrapperCallback Constructor = Ctor<vesko::Mod>;
  static constexpr WrapperCallback M_InitPackage = Method<&vesko::Mod::InitPackage>;
  static constexpr WrapperCallback M_UpdatePackage = Method<&vesko::Mod::UpdatePackage>;
  static constexpr WrapperCallback M_UnloadUnusedAssets = Method<&vesko::Mod::UnloadUnusedAssets>;
  // The one load without a task as its result: a script learns that the load has ended from the
  // callback's final 1.0, which also comes after a failed load.
  static constexpr WrapperCallback M_LoadScene = Method<&vesko::Mod::LoadScene>;
  static constexpr WrapperCallback M_LoadPrefab = Method<&vesko::Mod::LoadPrefab>;
  static constexpr WrapperCallback M_LoadShader = Method<&vesko::Mod::LoadShader>;
  static constexpr WrapperCallback M_LoadText = Method<&vesko::Mod::LoadText>;
  static constexpr WrapperCallback M_LoadAudio = Method<&vesko::Mod::LoadAudio>;
  static constexpr WrapperCallback M_LoadVideo = Method<&vesko::Mod::LoadVideo>;
  static constexpr WrapperCallback M_LoadTexture = Method<&vesko::Mod::LoadTexture>;
  static constexpr WrapperCallback M_LoadSprite = Method<&vesko::Mod::LoadSprite>;
  static constexpr WrapperCallback M_LoadMaterial = Method<&vesko::Mod::LoadMaterial>;
  static constexpr WrapperCallback M_LoadMesh = Method<&vesko::Mod::LoadMesh>;
  static constexpr WrapperCallback M_AssetExist = Method<&vesko::Mod::AssetExist>;
  // Gives the name passed to the last InitPackage call even when that call failed, so a name here
  // does not prove that a package is bound.
  static constexpr WrapperCallback G_packageName = Getter<&vesko::Mod::packageName>;
};

struct Vesko_ResManager_Wrap {
  static constexpr ConstructorWrapperCallback Constructor = Ctor<vesko::ResManager>;
  static constexpr WrapperCallback M_GetMod = Method<&vesko::ResManager::GetMod>;
  static constexpr WrapperCallback M_CreateMod = Method<&vesko::ResManager::CreateMod>;
  static constexpr WrapperCallback M_DestoryMod = Method<&vesko::ResManager::DestoryMod>;
  static constexpr WrapperCallback M_UnloadAssets = Method<&vesko::ResManager::UnloadAssets>;
  static constexpr WrapperCallback G_ModList = Getter<&vesko::ResManager::ModList>;
  // Instance and Main are static functions, yet use the same Getter as the instance accessor
  // ModList; the member table makes the difference by adding them with AddStaticProperty.
  static constexpr WrapperCallback G_Instance = Getter<&vesko::ResManager::Instance>;
  static constexpr WrapperCallback G_Main = Getter<&vesko::ResManager::Main>;
};

}  // namespace StaticWrappers
