// The engine's asset kinds as script classes, so loaded assets can be handed
// to scripts (a texture, a template, ...). Each class derives from its
// parent kind, so an object reaches the script under its own kind and passes
// where a parent kind is expected. Include this wherever assets cross to a
// script; link engine_assets.
#pragma once

#include "platform/assets/assets.h"
#include "platform/script/binding.h"

ENGINE_SCRIPT_CLASS(engine::Asset, "Engine.Asset", engine::EngineObject)
ENGINE_SCRIPT_CLASS(engine::TextAsset, "Engine.TextAsset", engine::Asset)
ENGINE_SCRIPT_CLASS(engine::Texture, "Engine.Texture", engine::Asset)
ENGINE_SCRIPT_CLASS(engine::Texture2D, "Engine.Texture2D", engine::Texture)
ENGINE_SCRIPT_CLASS(engine::RenderTexture, "Engine.RenderTexture", engine::Texture)
ENGINE_SCRIPT_CLASS(engine::Cubemap, "Engine.Cubemap", engine::Texture)
ENGINE_SCRIPT_CLASS(engine::Texture3D, "Engine.Texture3D", engine::Texture)
ENGINE_SCRIPT_CLASS(engine::Texture2DArray, "Engine.Texture2DArray", engine::Texture)
ENGINE_SCRIPT_CLASS(engine::Sprite, "Engine.Sprite", engine::Asset)
ENGINE_SCRIPT_CLASS(engine::AudioClip, "Engine.AudioClip", engine::Asset)
ENGINE_SCRIPT_CLASS(engine::VideoClip, "Engine.VideoClip", engine::Asset)
ENGINE_SCRIPT_CLASS(engine::Material, "Engine.Material", engine::Asset)
ENGINE_SCRIPT_CLASS(engine::MaterialVariant, "Engine.MaterialVariant", engine::Material)
ENGINE_SCRIPT_CLASS(engine::Shader, "Engine.Shader", engine::Asset)
ENGINE_SCRIPT_CLASS(engine::Mesh, "Engine.Mesh", engine::Asset)
ENGINE_SCRIPT_CLASS(engine::ObjectTemplate, "Engine.ObjectTemplate", engine::Asset)
ENGINE_SCRIPT_CLASS(engine::SceneAsset, "Engine.SceneAsset", engine::Asset)
ENGINE_SCRIPT_CLASS(engine::DataAsset, "Engine.DataAsset", engine::Asset)

namespace engine::script {

// Makes every asset kind known to the binding layer now, so an asset handed
// over as a parent kind (a render texture given as a texture) reaches the
// script as its own kind. Cheap after the first call.
inline void DeclareAssetTypes() {
  static const bool declared = [] {
    (void)TypeOf<Asset>();
    (void)TypeOf<TextAsset>();
    (void)TypeOf<Texture>();
    (void)TypeOf<Texture2D>();
    (void)TypeOf<RenderTexture>();
    (void)TypeOf<Cubemap>();
    (void)TypeOf<Texture3D>();
    (void)TypeOf<Texture2DArray>();
    (void)TypeOf<Sprite>();
    (void)TypeOf<AudioClip>();
    (void)TypeOf<VideoClip>();
    (void)TypeOf<Material>();
    (void)TypeOf<MaterialVariant>();
    (void)TypeOf<Shader>();
    (void)TypeOf<Mesh>();
    (void)TypeOf<ObjectTemplate>();
    (void)TypeOf<SceneAsset>();
    (void)TypeOf<DataAsset>();
    return true;
  }();
  (void)declared;
}

}  // namespace engine::script
