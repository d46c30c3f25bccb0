// The script surface of the engine helpers. A static class: no constructor
// entry, so the binding layer refuses `new Vesko.EngineHelper()`.
#include "shell/boot/binding/ScriptBindingRegistry.h"
#include "shell/services/EngineHelperWrappers.h"

namespace StaticWrappers {

using engine::script::MemberTable;

MemberTable ScriptBindingRegistry::GetMemberTable_Vesko_EngineHelper_Wrap() {
  using W = Vesko_EngineHelper_Wrap;
  MemberTable t;
  t.AddStaticMethod("GetSystemLanguageName", W::F_GetSystemLanguageName)
      .AddStaticMethod("IsNullObj", W::F_IsNullObj)
      .AddStaticMethod("SetPosition", W::F_SetPosition)
      .AddStaticMethod("SetRotation", W::F_SetRotation)
      .AddStaticMethod("SetMaterialSheetIndex", W::F_SetMaterialSheetIndex)
      .AddStaticMethod("SetMaterialMode", W::F_SetMaterialMode)
      .AddStaticMethod("IsAncestor", W::F_IsAncestor);
  return t;
}

}  // namespace StaticWrappers
