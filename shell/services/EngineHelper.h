// Short ways for the script to do engine work that would otherwise take
// several bound calls: the system language's name, the null test, world
// position and rotation from three numbers, the ancestor test, one frame of
// a sprite sheet per renderer, and the four material blend set-ups. Static;
// scripts reach it as Vesko.EngineHelper.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/assets/assets.h"
#include "platform/core/core.h"
#include "platform/script/binding.h"

namespace vesko {

class EngineHelper final {
 public:
  EngineHelper() = delete;

  static std::string GetSystemLanguageName();
  // True when `obj` is absent or destroyed.
  static bool IsNullObj(engine::EngineObject* obj);
  // World position and rotation (Euler angles in degrees). An absent
  // target raises engine::script::NullReferenceError before any change.
  static void SetPosition(engine::Transform* target, float x, float y, float z);
  static void SetRotation(engine::Transform* target, float x, float y, float z);
  // Frame `idx` of a rows x cols sheet on the object's first renderer, as a
  // property override "_MainTex_ST", leaving the shared material alone.
  // Frames run down each column, column after column. Negative rows or cols
  // change nothing; no renderer: nothing. An absent object raises; so does
  // cols 0 (std::domain_error), which names no frame.
  static void SetMaterialSheetIndex(engine::SceneObject* obj, int32_t idx, int32_t rows, int32_t cols);
  // 0 opaque, 1 cutout, 2 alpha-blended, 3 premultiplied: tag, blend floats,
  // depth writes and keywords; any other mode changes none of them. Then the
  // render queue: the mode's default when overriding, else corrected (and
  // logged) only when outside the mode's range. An absent material raises.
  static void SetMaterialMode(engine::Material* material, int32_t blendMode, bool overrideRenderQueue);
  // Whether `testParent` is a strict ancestor of `testChild`; absent or
  // destroyed objects give false.
  static bool IsAncestor(engine::SceneObject* testParent, engine::SceneObject* testChild);
};

}  // namespace vesko

ENGINE_SCRIPT_STATIC(vesko::EngineHelper, "Vesko.EngineHelper")
