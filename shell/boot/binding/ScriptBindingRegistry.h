// The binding registry: one member-table getter per bound type and the one
// operation that registers them all with a new script environment.
//
// The registry registers itself under its full name,
// "StaticWrappers.ScriptBindingRegistry"; the binding layer calls
// AddTableGettersToEnvironment for every environment it creates, before the
// environment evaluates anything. Registration builds no table: each getter
// runs the first time a script needs its type.
//
// A shell class joins by declaring its type next to the class
//   ENGINE_SCRIPT_CLASS(vesko::GlobalGame, "Vesko.GlobalGame", engine::SceneComponent)
// writing its wrapper class and getter beside it (its folder's Wrappers.h and
// Tables.cpp, as shell/resources/ and shell/boot/ do), and adding one
// RegisterTableGetter line at its place in AddTableGettersToEnvironment (the
// README's "Binding a class" lists the steps).
#pragma once

#include "platform/script/binding.h"

namespace StaticWrappers {

class ScriptBindingRegistry {
 public:
  // Registers every bound type, in the registration order, with `env`.
  static void AddTableGettersToEnvironment(engine::script::ScriptEnvironment& env);

  // Engine value types.
  static engine::script::MemberTable GetMemberTable_Engine_Vec2f_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_Vec3f_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_Vec4f_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_Mat4f_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_Quatf_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_ColorRGBA_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_RectF_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_Ray_Wrap();  // RenderTables.cpp
  // Runtime basics: the text containers scripts construct (ContainerTables.cpp).
  static engine::script::MemberTable GetMemberTable_Engine_TextMap_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_TextList_Wrap();
  // The byte array and the data layer's text encodings (DataTables.cpp).
  static engine::script::MemberTable GetMemberTable_Engine_ByteArray_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_TextEncoding_Wrap();
  // Engine utilities and services.
  static engine::script::MemberTable GetMemberTable_Engine_AsyncOperation_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_HttpRequest_Wrap();  // NetTables.cpp
  static engine::script::MemberTable GetMemberTable_Engine_Debug_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_Time_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_Mathf_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_Input_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_PlayerPrefs_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_Physics2D_Wrap();  // RenderTables.cpp
  static engine::script::MemberTable GetMemberTable_Engine_Screen_Wrap();     // RenderTables.cpp
  // Application and the object model.
  static engine::script::MemberTable GetMemberTable_Engine_Application_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_SceneComponent_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_SceneObject_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_EngineObject_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_Transform_Wrap();
  // Components (AudioSourceTables.cpp).
  static engine::script::MemberTable GetMemberTable_Engine_AudioSource_Wrap();
  // Cameras and 2D colliders (RenderTables.cpp).
  static engine::script::MemberTable GetMemberTable_Engine_Camera_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_MeshFilter_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_Renderer_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_SpriteRenderer_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_MeshRenderer_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_Collider2D_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_BoxCollider2D_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_CircleCollider2D_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_PolygonCollider2D_Wrap();
  // UI events and UI (UiTables.cpp).
  static engine::script::MemberTable GetMemberTable_Engine_EventSystem_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_BaseEventRecord_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_PointerEventRecord_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_RaycastResult_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_Raycaster2D_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_Canvas_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_RectTransform_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_Graphic_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_Image_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_CanvasScaler_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_GraphicRaycaster_Wrap();
  // Assets (AssetTables.cpp).
  static engine::script::MemberTable GetMemberTable_Engine_Asset_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_Mesh_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_Material_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_MaterialVariant_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_Shader_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_Sprite_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_Texture_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_Texture2D_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_RenderTexture_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_Cubemap_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_Texture3D_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_Texture2DArray_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_AudioClip_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_VideoClip_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_DataAsset_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_TextAsset_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_ObjectTemplate_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_SceneAsset_Wrap();
  // Scenes.
  static engine::script::MemberTable GetMemberTable_Engine_SceneManager_Wrap();
  static engine::script::MemberTable GetMemberTable_Engine_Scene_Wrap();
  // The shell's classes (GetMemberTable_Vesko_<Class>_Wrap) are declared
  // here as their classes arrive.
  static engine::script::MemberTable GetMemberTable_Vesko_GlobalGame_Wrap();        // 214
  static engine::script::MemberTable GetMemberTable_Vesko_JSComponent_Wrap();       // 215
  static engine::script::MemberTable GetMemberTable_Vesko_AudioManager_Wrap();      // 216
  static engine::script::MemberTable GetMemberTable_Vesko_UIManager_Wrap();         // 217
  static engine::script::MemberTable GetMemberTable_Vesko_HttpManager_Wrap();       // 218
  static engine::script::MemberTable GetMemberTable_Vesko_WebSocketManager_Wrap();  // 219
  static engine::script::MemberTable GetMemberTable_Vesko_ResManager_Wrap();        // 220
  static engine::script::MemberTable GetMemberTable_Vesko_ChannelManager_Wrap();    // 221
  static engine::script::MemberTable GetMemberTable_Vesko_Mod_Wrap();               // 222
  static engine::script::MemberTable GetMemberTable_Vesko_MapTools_Wrap();          // 223
  static engine::script::MemberTable GetMemberTable_Vesko_BufferHelper_Wrap();      // 224
  static engine::script::MemberTable GetMemberTable_Vesko_CompressHelper_Wrap();    // 225
  static engine::script::MemberTable GetMemberTable_Vesko_FileHelper_Wrap();        // 226
  static engine::script::MemberTable GetMemberTable_Vesko_RSAHelper_Wrap();         // 227
  static engine::script::MemberTable GetMemberTable_Vesko_StringCipher_Wrap();      // 228
  static engine::script::MemberTable GetMemberTable_Vesko_VectorHelper_Wrap();      // 229
  static engine::script::MemberTable GetMemberTable_Vesko_EngineHelper_Wrap();      // 230
  static engine::script::MemberTable GetMemberTable_Vesko_SteamHelper_Wrap();       // 231
  static engine::script::MemberTable GetMemberTable_Vesko_PointerEvent_Wrap();      // 232
  static engine::script::MemberTable GetMemberTable_Vesko_LongPressEvent_Wrap();    // 233
  static engine::script::MemberTable GetMemberTable_Vesko_DragEvent_Wrap();         // 234
  static engine::script::MemberTable GetMemberTable_Vesko_MoveEvent_Wrap();         // 235
  static engine::script::MemberTable GetMemberTable_Vesko_CustomEvent_Wrap();       // 236
  static engine::script::MemberTable GetMemberTable_Vesko_ObjRefs_Wrap();           // 237
  static engine::script::MemberTable GetMemberTable_Vesko_GuideHighlight_Wrap();    // 238
  static engine::script::MemberTable GetMemberTable_Vesko_PolygonImage_Wrap();      // 239
  static engine::script::MemberTable GetMemberTable_Vesko_Spring_Wrap();            // 240
};

}  // namespace StaticWrappers
