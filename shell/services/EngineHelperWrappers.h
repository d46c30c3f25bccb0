// The wrapper class of the engine helpers: the functions their member table
// names (see EngineHelperTables.cpp). Engine objects arrive through the
// binding layer's object conversion, numbers narrowed to floats or read as
// integers by the binding's number rule.
#pragma once

#include "platform/script/binding.h"
#include "platform/script/binding_assets.h"
#include "shell/services/EngineHelper.h"

namespace StaticWrappers {

using engine::script::Static;
using engine::script::WrapperCallback;

struct Vesko_EngineHelper_Wrap {
  using C = vesko::EngineHelper;
  static constexpr WrapperCallback F_GetSystemLanguageName = Static<&C::GetSystemLanguageName>;
  static constexpr WrapperCallback F_IsNullObj = Static<&C::IsNullObj>;
  static constexpr WrapperCallback F_SetPosition = Static<&C::SetPosition>;
  static constexpr WrapperCallback F_SetRotation = Static<&C::SetRotation>;
  static constexpr WrapperCallback F_SetMaterialSheetIndex = Static<&C::SetMaterialSheetIndex>;
  static constexpr WrapperCallback F_SetMaterialMode = Static<&C::SetMaterialMode>;
  static constexpr WrapperCallback F_IsAncestor = Static<&C::IsAncestor>;
};

}  // namespace StaticWrappers
