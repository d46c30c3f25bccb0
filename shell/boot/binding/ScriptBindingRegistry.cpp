#include "shell/boot/binding/ScriptBindingRegistry.h"

#include "platform/script/binding_assets.h"
#include "platform/script/binding_audio.h"
#include "platform/script/binding_data.h"
#include "platform/script/binding_net.h"
#include "platform/script/binding_render.h"
#include "platform/script/binding_ui.h"
#include "platform/script/text_containers.h"
#include "shell/boot/GlobalGame.h"
#include "shell/boot/JSComponent.h"
#include "shell/components/GuideHighlight.h"
#include "shell/components/MapTools.h"
#include "shell/components/PointerEvents.h"
#include "shell/components/PolygonImage.h"
#include "shell/components/Spring.h"
#include "shell/network/HttpManager.h"
#include "shell/network/WebSocketManager.h"
#include "shell/resources/Mod.h"
#include "shell/resources/ResManager.h"
#include "shell/services/AudioManager.h"
#include "shell/services/BufferHelper.h"
#include "shell/services/ChannelManager.h"
#include "shell/services/CompressHelper.h"
#include "shell/services/EngineHelper.h"
#include "shell/services/FileHelper.h"
#include "shell/services/RSAHelper.h"
#include "shell/services/SteamHelper.h"
#include "shell/services/StringCipher.h"
#include "shell/services/UIManager.h"
#include "shell/services/VectorHelper.h"

namespace StaticWrappers {

using engine::script::RegisterTableGetter;
using engine::script::ScriptEnvironment;
namespace bound = engine::script::bound;

// The position comments line up in a column; keep the formatter off them.
// clang-format off
void ScriptBindingRegistry::AddTableGettersToEnvironment(ScriptEnvironment& env) {
    // A rectangle transform or a UI component handed over as its base still
    // reaches the script as its own class.
    engine::script::DeclareUiTypes();
    // The engine's script-facing surface, in its fixed order. Types the
    // platform does not have yet keep their places as comments; the binding
    // layer's own containers, callbacks and tasks carry built-in tables.

    // 1-25 engine value types.
    RegisterTableGetter<engine::Vec2f>(env, &GetMemberTable_Engine_Vec2f_Wrap);          // 1
    RegisterTableGetter<engine::Vec3f>(env, &GetMemberTable_Engine_Vec3f_Wrap);          // 2
    RegisterTableGetter<engine::Vec4f>(env, &GetMemberTable_Engine_Vec4f_Wrap);          // 3
    RegisterTableGetter<engine::Mat4f>(env, &GetMemberTable_Engine_Mat4f_Wrap);          // 4
    //                                                                                       5-6 integer vectors
    RegisterTableGetter<engine::Quatf>(env, &GetMemberTable_Engine_Quatf_Wrap);          // 7
    RegisterTableGetter<engine::ColorRGBA>(env, &GetMemberTable_Engine_ColorRGBA_Wrap);  // 8
    //                                                                                       9 byte colour
    RegisterTableGetter<engine::RectF>(env, &GetMemberTable_Engine_RectF_Wrap);          // 10
    //                                                                                       11-12 bounds
    RegisterTableGetter<engine::Ray>(env, &GetMemberTable_Engine_Ray_Wrap);              // 13
    //                                                                                       14-25 2D ray, hits, layers, animation values, touch, gradient keys, property block

    // 26-35 runtime basics: the binding layer's own lists, maps and callbacks,
    // the text containers scripts construct (in the places of the dictionary
    // from text to object and of the list) and the byte array (in the place
    // of the runtime's array). The text encodings, beyond the list, follow.
    RegisterTableGetter<engine::script::TextMap>(env, &GetMemberTable_Engine_TextMap_Wrap);    // 30
    RegisterTableGetter<std::vector<uint8_t>>(env, &GetMemberTable_Engine_ByteArray_Wrap);     // 31
    RegisterTableGetter<engine::script::TextList>(env, &GetMemberTable_Engine_TextList_Wrap);  // 32
    RegisterTableGetter<engine::TextEncoding>(env, &GetMemberTable_Engine_TextEncoding_Wrap);  // (after 35)

    // 36-60 engine utilities and services.
    //                                                                                       36-38 rect offset, animation curve, gradient
    RegisterTableGetter<engine::AsyncOperation>(env, &GetMemberTable_Engine_AsyncOperation_Wrap);  // 39
    RegisterTableGetter<engine::net::HttpRequest>(env, &GetMemberTable_Engine_HttpRequest_Wrap);    // (after 39)
    RegisterTableGetter<bound::Debug>(env, &GetMemberTable_Engine_Debug_Wrap);                      // 40
    RegisterTableGetter<bound::Time>(env, &GetMemberTable_Engine_Time_Wrap);                        // 41
    RegisterTableGetter<bound::Mathf>(env, &GetMemberTable_Engine_Mathf_Wrap);                      // 42
    RegisterTableGetter<bound::Input>(env, &GetMemberTable_Engine_Input_Wrap);                      // 43
    //                                                                                       44 on-screen keyboard
    RegisterTableGetter<bound::PlayerPrefs>(env, &GetMemberTable_Engine_PlayerPrefs_Wrap);          // 45
    //                                                                                       46-49 layout, 3D physics, physics scenes
    RegisterTableGetter<bound::Physics2D>(env, &GetMemberTable_Engine_Physics2D_Wrap);              // 50
    //                                                                                       51 resources
    RegisterTableGetter<bound::Screen>(env, &GetMemberTable_Engine_Screen_Wrap);                    // 52
    //                                                                                       53-60 system, capture, quality, microphone, display, colour utility

    // 61-68 application and the object model.
    RegisterTableGetter<bound::Application>(env, &GetMemberTable_Engine_Application_Wrap);          // 61
    //                                                                                       62-63 behaviour, component
    RegisterTableGetter<engine::SceneComponent>(env, &GetMemberTable_Engine_SceneComponent_Wrap);   // 64
    //                                                                                       65 grid layout
    RegisterTableGetter<engine::SceneObject>(env, &GetMemberTable_Engine_SceneObject_Wrap);         // 66
    RegisterTableGetter<engine::EngineObject>(env, &GetMemberTable_Engine_EngineObject_Wrap);       // 67
    RegisterTableGetter<engine::Transform>(env, &GetMemberTable_Engine_Transform_Wrap);             // 68

    // 69-110 components and assets. The asset kinds the platform has beyond
    // that list stand next to their relatives: the asset base before the
    // first asset, the material variant after the material, the other
    // texture kinds after the render texture, text assets, object templates
    // and scene files after the data-asset base.
    RegisterTableGetter<engine::AudioSource>(env, &GetMemberTable_Engine_AudioSource_Wrap);         // 69
    //                                                                                       70 animator
    RegisterTableGetter<engine::Camera>(env, &GetMemberTable_Engine_Camera_Wrap);                   // 71
    //                                                                                       72 components
    RegisterTableGetter<engine::MeshFilter>(env, &GetMemberTable_Engine_MeshFilter_Wrap);           // 73
    //                                                                                       74-82 components, navigation
    RegisterTableGetter<engine::Renderer>(env, &GetMemberTable_Engine_Renderer_Wrap);               // 83
    RegisterTableGetter<engine::SpriteRenderer>(env, &GetMemberTable_Engine_SpriteRenderer_Wrap);   // 84
    RegisterTableGetter<engine::MeshRenderer>(env, &GetMemberTable_Engine_MeshRenderer_Wrap);       // 85
    //                                                                                       86-94 renderers, particles
    RegisterTableGetter<engine::Asset>(env, &GetMemberTable_Engine_Asset_Wrap);                     // (before 95)
    RegisterTableGetter<engine::Mesh>(env, &GetMemberTable_Engine_Mesh_Wrap);                       // 95
    RegisterTableGetter<engine::Material>(env, &GetMemberTable_Engine_Material_Wrap);               // 96
    RegisterTableGetter<engine::MaterialVariant>(env, &GetMemberTable_Engine_MaterialVariant_Wrap); // (after 96)
    //                                                                                       97-98 3D and 2D physics materials
    RegisterTableGetter<engine::Shader>(env, &GetMemberTable_Engine_Shader_Wrap);                   // 99
    RegisterTableGetter<engine::Sprite>(env, &GetMemberTable_Engine_Sprite_Wrap);                   // 100
    RegisterTableGetter<engine::Texture>(env, &GetMemberTable_Engine_Texture_Wrap);                 // 101
    RegisterTableGetter<engine::Texture2D>(env, &GetMemberTable_Engine_Texture2D_Wrap);             // 102
    RegisterTableGetter<engine::RenderTexture>(env, &GetMemberTable_Engine_RenderTexture_Wrap);     // 103
    RegisterTableGetter<engine::Cubemap>(env, &GetMemberTable_Engine_Cubemap_Wrap);                 // (after 103)
    RegisterTableGetter<engine::Texture3D>(env, &GetMemberTable_Engine_Texture3D_Wrap);             // (after 103)
    RegisterTableGetter<engine::Texture2DArray>(env, &GetMemberTable_Engine_Texture2DArray_Wrap);   // (after 103)
    //                                                                                       104 animation clip
    RegisterTableGetter<engine::AudioClip>(env, &GetMemberTable_Engine_AudioClip_Wrap);             // 105
    RegisterTableGetter<engine::VideoClip>(env, &GetMemberTable_Engine_VideoClip_Wrap);             // 106
    //                                                                                       107-108 tile, tile base
    RegisterTableGetter<engine::DataAsset>(env, &GetMemberTable_Engine_DataAsset_Wrap);             // 109
    RegisterTableGetter<engine::TextAsset>(env, &GetMemberTable_Engine_TextAsset_Wrap);             // (after 109)
    RegisterTableGetter<engine::ObjectTemplate>(env, &GetMemberTable_Engine_ObjectTemplate_Wrap);   // (after 109)
    RegisterTableGetter<engine::SceneAsset>(env, &GetMemberTable_Engine_SceneAsset_Wrap);           // (after 109)
    //                                                                                       110 font

    // 111-127 rich-text assets, timeline, asset bundle, 3D physics.
    RegisterTableGetter<engine::Collider2D>(env, &GetMemberTable_Engine_Collider2D_Wrap);                // 128
    RegisterTableGetter<engine::BoxCollider2D>(env, &GetMemberTable_Engine_BoxCollider2D_Wrap);          // 129
    RegisterTableGetter<engine::CircleCollider2D>(env, &GetMemberTable_Engine_CircleCollider2D_Wrap);    // 130
    //                                                                                       131-133 capsule, composite, edge colliders
    RegisterTableGetter<engine::PolygonCollider2D>(env, &GetMemberTable_Engine_PolygonCollider2D_Wrap);  // 134
    // 135-156 tile-map collider, character controller, 2D skeletal animation
    // and inverse kinematics, sorting group.

    // 157-160 scenes.
    RegisterTableGetter<bound::SceneManager>(env, &GetMemberTable_Engine_SceneManager_Wrap);        // 157
    RegisterTableGetter<bound::SceneRef>(env, &GetMemberTable_Engine_Scene_Wrap);                   // 158
    //                                                                                       159-160 scene load and creation parameters

    // 161-167 rich text.

    // 168-177 UI events.
    RegisterTableGetter<engine::EventSystem>(env, &GetMemberTable_Engine_EventSystem_Wrap);               // 168
    RegisterTableGetter<engine::BaseEventRecord>(env, &GetMemberTable_Engine_BaseEventRecord_Wrap);       // 169
    RegisterTableGetter<engine::PointerEventRecord>(env, &GetMemberTable_Engine_PointerEventRecord_Wrap); // 170
    //                                                                                       171 UI behaviour
    RegisterTableGetter<engine::RaycastResult>(env, &GetMemberTable_Engine_RaycastResult_Wrap);           // 172
    //                                                                                       173-176 engine event types, 3D physics raycaster
    RegisterTableGetter<engine::Raycaster2D>(env, &GetMemberTable_Engine_Raycaster2D_Wrap);               // 177

    // 178-213 UI.
    RegisterTableGetter<engine::Canvas>(env, &GetMemberTable_Engine_Canvas_Wrap);                         // 178
    //                                                                                       179 canvas group
    RegisterTableGetter<engine::RectTransform>(env, &GetMemberTable_Engine_RectTransform_Wrap);           // 180
    //                                                                                       181-183 sprite state, layout rebuilder and utility
    RegisterTableGetter<engine::Graphic>(env, &GetMemberTable_Engine_Graphic_Wrap);                       // 184
    //                                                                                       185 maskable graphic
    RegisterTableGetter<engine::Image>(env, &GetMemberTable_Engine_Image_Wrap);                           // 186
    //                                                                                       187-204 raw image, controls, text, layout groups
    RegisterTableGetter<engine::CanvasScaler>(env, &GetMemberTable_Engine_CanvasScaler_Wrap);             // 205
    RegisterTableGetter<engine::GraphicRaycaster>(env, &GetMemberTable_Engine_GraphicRaycaster_Wrap);     // 206
    //                                                                                       207-213 fitters, masks, layout element, effects

    // 214-240 the shell's classes, each added here by its own change:
    RegisterTableGetter<vesko::GlobalGame>(env, &GetMemberTable_Vesko_GlobalGame_Wrap);          // 214
    RegisterTableGetter<vesko::JSComponent>(env, &GetMemberTable_Vesko_JSComponent_Wrap);        // 215
    RegisterTableGetter<vesko::AudioManager>(env, &GetMemberTable_Vesko_AudioManager_Wrap);      // 216
    RegisterTableGetter<vesko::UIManager>(env, &GetMemberTable_Vesko_UIManager_Wrap);            // 217
    RegisterTableGetter<vesko::HttpManager>(env, &GetMemberTable_Vesko_HttpManager_Wrap);        // 218
    RegisterTableGetter<vesko::WebSocketManager>(env, &GetMemberTable_Vesko_WebSocketManager_Wrap);  // 219
    RegisterTableGetter<vesko::ResManager>(env, &GetMemberTable_Vesko_ResManager_Wrap);          // 220
    RegisterTableGetter<vesko::ChannelManager>(env, &GetMemberTable_Vesko_ChannelManager_Wrap);  // 221
    RegisterTableGetter<vesko::Mod>(env, &GetMemberTable_Vesko_Mod_Wrap);                        // 222
    RegisterTableGetter<vesko::MapTools>(env, &GetMemberTable_Vesko_MapTools_Wrap);              // 223
    RegisterTableGetter<vesko::BufferHelper>(env, &GetMemberTable_Vesko_BufferHelper_Wrap);      // 224
    RegisterTableGetter<vesko::CompressHelper>(env, &GetMemberTable_Vesko_CompressHelper_Wrap);  // 225
    RegisterTableGetter<vesko::FileHelper>(env, &GetMemberTable_Vesko_FileHelper_Wrap);          // 226
    RegisterTableGetter<vesko::RSAHelper>(env, &GetMemberTable_Vesko_RSAHelper_Wrap);            // 227
    RegisterTableGetter<vesko::StringCipher>(env, &GetMemberTable_Vesko_StringCipher_Wrap);      // 228
    RegisterTableGetter<vesko::VectorHelper>(env, &GetMemberTable_Vesko_VectorHelper_Wrap);      // 229
    RegisterTableGetter<vesko::EngineHelper>(env, &GetMemberTable_Vesko_EngineHelper_Wrap);      // 230
    RegisterTableGetter<vesko::SteamHelper>(env, &GetMemberTable_Vesko_SteamHelper_Wrap);        // 231
    RegisterTableGetter<vesko::PointerEvent>(env, &GetMemberTable_Vesko_PointerEvent_Wrap);      // 232
    RegisterTableGetter<vesko::LongPressEvent>(env, &GetMemberTable_Vesko_LongPressEvent_Wrap);  // 233
    RegisterTableGetter<vesko::DragEvent>(env, &GetMemberTable_Vesko_DragEvent_Wrap);            // 234
    RegisterTableGetter<vesko::MoveEvent>(env, &GetMemberTable_Vesko_MoveEvent_Wrap);            // 235
    RegisterTableGetter<vesko::CustomEvent>(env, &GetMemberTable_Vesko_CustomEvent_Wrap);        // 236
    RegisterTableGetter<vesko::ObjRefs>(env, &GetMemberTable_Vesko_ObjRefs_Wrap);                // 237
    RegisterTableGetter<vesko::GuideHighlight>(env, &GetMemberTable_Vesko_GuideHighlight_Wrap);  // 238
    RegisterTableGetter<vesko::PolygonImage>(env, &GetMemberTable_Vesko_PolygonImage_Wrap);      // 239
    RegisterTableGetter<vesko::Spring>(env, &GetMemberTable_Vesko_Spring_Wrap);                  // 240
    // 214 GlobalGame, 215 JSComponent, 216 AudioManager, 217 UIManager,
    // 218 HttpManager, 219 WebSocketManager, 220 ResManager, 221 ChannelManager,
    // 222 Mod, 223 MapTools, 224 BufferHelper, 225 CompressHelper,
    // 226 FileHelper, 227 RSAHelper, 228 StringCipher, 229 VectorHelper,
    // 230 EngineHelper, 231 SteamHelper, 232 PointerEvent, 233 LongPressEvent,
    // 234 DragEvent, 235 MoveEvent, 236 CustomEvent, 237 ObjRefs,
    // 238 GuideHighlight, 239 PolygonImage, 240 Spring.
}
// clang-format on

namespace {
// The binding layer finds the registry by this name.
[[maybe_unused]] const bool kRegistered = engine::script::RegisterBindingRegistry(
    std::string(engine::script::kBindingRegistryName), &ScriptBindingRegistry::AddTableGettersToEnvironment);
}  // namespace

}  // namespace StaticWrappers
