// The script surface of the UI manager. Every entry is bound fast.
#include "shell/boot/binding/ScriptBindingRegistry.h"
#include "shell/services/UIWrappers.h"

namespace StaticWrappers {

engine::script::MemberTable ScriptBindingRegistry::GetMemberTable_Vesko_UIManager_Wrap() {
  using W = Vesko_UIManager_Wrap;
  engine::script::MemberTable t;
  t.AddConstructor(W::Constructor)
      .AddProperty("Camera", W::G_Camera)
      .AddProperty("Canvas", W::G_Canvas)
      .AddProperty("Scaler", W::G_Scaler)
      .AddProperty("Raycaster", W::G_Raycaster)
      .AddProperty("canvasSize", W::G_canvasSize)
      .AddStaticMethod("IsPointerOverGameObject", W::F_IsPointerOverGameObject)
      .AddStaticProperty("Instance", W::G_Instance);
  return t;
}

}  // namespace StaticWrappers
