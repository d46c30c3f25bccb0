// The script surface of the vector helpers. A static class: no constructor
// entry, so the binding layer refuses `new Vesko.VectorHelper()`.
#include "shell/boot/binding/ScriptBindingRegistry.h"
#include "shell/services/GeometryWrappers.h"

namespace StaticWrappers {

using engine::script::MemberTable;

MemberTable ScriptBindingRegistry::GetMemberTable_Vesko_VectorHelper_Wrap() {
  using W = Vesko_VectorHelper_Wrap;
  MemberTable t;
  t.AddStaticMethod("RotateToNormal", W::F_RotateToNormal)
      .AddStaticMethod("ClosestPointOnSegment", W::F_ClosestPointOnSegment)
      .AddStaticMethod("ProjectOntoPlane", W::F_ProjectOntoPlane)
      .AddStaticMethod("Abs", W::F_Abs)
      .AddStaticMethod("AlmostZero", W::F_AlmostZero)
      .AddStaticMethod("Angle", W::F_Angle)
      .AddStaticMethod("SignedAngle", W::F_SignedAngle)
      .AddStaticMethod("SafeFromToRotation", W::F_SafeFromToRotation);
  return t;
}

}  // namespace StaticWrappers
