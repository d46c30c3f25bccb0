// The wrapper class of the vector helpers: the functions their member table
// names (see GeometryTables.cpp). Vectors arrive as copies (anything that is
// not a Vec3f reads as zero), epsilons are narrowed to floats.
#pragma once

#include "platform/script/binding.h"
#include "shell/services/VectorHelper.h"

namespace StaticWrappers {

using engine::script::Static;
using engine::script::WrapperCallback;

struct Vesko_VectorHelper_Wrap {
  static constexpr WrapperCallback F_RotateToNormal = Static<&vesko::VectorHelper::RotateToNormal>;
  static constexpr WrapperCallback F_ClosestPointOnSegment = Static<&vesko::VectorHelper::ClosestPointOnSegment>;
  static constexpr WrapperCallback F_ProjectOntoPlane = Static<&vesko::VectorHelper::ProjectOntoPlane>;
  static constexpr WrapperCallback F_Abs = Static<&vesko::VectorHelper::Abs>;
  static constexpr WrapperCallback F_AlmostZero = Static<&vesko::VectorHelper::AlmostZero>;
  static constexpr WrapperCallback F_Angle = Static<&vesko::VectorHelper::Angle>;
  static constexpr WrapperCallback F_SignedAngle = Static<&vesko::VectorHelper::SignedAngle>;
  static constexpr WrapperCallback F_SafeFromToRotation = Static<&vesko::VectorHelper::SafeFromToRotation>;
};

}  // namespace StaticWrappers
