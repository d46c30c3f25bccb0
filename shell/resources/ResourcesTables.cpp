// The script surface of the package component and the resource manager:
// their wrapper classes and member tables. Every entry is bound fast.
#include "shell/boot/binding/ScriptBindingRegistry.h"
#include "shell/resources/ResourcesWrappers.h"

namespace StaticWrappers {

using engine::script::MemberTable;

MemberTable ScriptBindingRegistry::GetMemberTable_Vesko_ResManager_Wrap() {
  MemberTable t;
  t.AddConstructor(Vesko_ResManager_Wrap::Constructor)
      .AddMethod("GetMod", Vesko_ResManager_Wrap::M_GetMod)
      .AddMethod("CreateMod", Vesko_ResManager_Wrap::M_CreateMod)
      // Spelt as the scripts call it.
      .AddMethod("DestoryMod", Vesko_ResManager_Wrap::M_DestoryMod)
      .AddMethod("UnloadAssets", Vesko_ResManager_Wrap::M_UnloadAssets)
      .AddProperty("ModList", Vesko_ResManager_Wrap::G_ModList)
      .AddStaticProperty("Instance", Vesko_ResManager_Wrap::G_Instance)
      .AddStaticProperty("Main", Vesko_ResManager_Wrap::G_Main);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Vesko_Mod_Wrap() {
  // Loads hand assets to the script under their own kinds.
  engine::script::DeclareAssetTypes();
  MemberTable t;
  t.AddConstructor(Vesko_Mod_Wrap::Constructor)
      .AddMethod("InitPackage", Vesko_Mod_Wrap::M_InitPackage)
      .AddMethod("UpdatePackage", Vesko_Mod_Wrap::M_UpdatePackage)
      .AddMethod("UnloadUnusedAssets", Vesko_Mod_Wrap::M_UnloadUnusedAssets)
      .AddMethod("LoadScene", Vesko_Mod_Wrap::M_LoadScene)
      .AddMethod("LoadPrefab", Vesko_Mod_Wrap::M_LoadPrefab)
      .AddMethod("LoadShader", Vesko_Mod_Wrap::M_LoadShader)
      .AddMethod("LoadText", Vesko_Mod_Wrap::M_LoadText)
      .AddMethod("LoadAudio", Vesko_Mod_Wrap::M_LoadAudio)
      .AddMethod("LoadVideo", Vesko_Mod_Wrap::M_LoadVideo)
      .AddMethod("LoadTexture", Vesko_Mod_Wrap::M_LoadTexture)
      .AddMethod("LoadSprite", Vesko_Mod_Wrap::M_LoadSprite)
      .AddMethod("LoadMaterial", Vesko_Mod_Wrap::M_LoadMaterial)
      .AddMethod("LoadMesh", Vesko_Mod_Wrap::M_LoadMesh)
      .AddMethod("AssetExist", Vesko_Mod_Wrap::M_AssetExist)
      .AddProperty("packageName", Vesko_Mod_Wrap::G_packageName);
  return t;
}

}  // namespace StaticWrappers
