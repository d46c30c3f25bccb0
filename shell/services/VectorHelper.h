// Vector measures and rotations that stay accurate for nearly parallel and
// nearly opposite vectors and cannot fail on degenerate input. Scripts reach
// them as Vesko.VectorHelper; the spring mover uses AlmostZero for its rest
// test.
//
// Everything is single precision, angles are in degrees, dot products are
// summed x, then y, then z. Pure functions: safe from any thread, though the
// script and the spring call them on the main thread.
#pragma once

#include "platform/math/math.h"
#include "platform/script/binding_fwd.h"

namespace vesko {

class VectorHelper final {
 public:
  VectorHelper() = delete;

  // The engine's shortest rotation turning up (0, 1, 0) into `normal`.
  static engine::Quatf RotateToNormal(engine::Vec3f normal);
  // The parameter t in [0, 1] of the point s0 + t·(s1 − s0) nearest to `p`.
  // A segment whose squared length is below `epsilon` (compared unsquared)
  // gives 0; with `epsilon` 0 a zero-length segment gives NaN (0/0).
  static float ClosestPointOnSegment(engine::Vec3f p, engine::Vec3f s0, engine::Vec3f s1, float epsilon);
  // v minus its component along `planeNormal`, taken as given: the plane
  // projection only for a unit normal.
  static engine::Vec3f ProjectOntoPlane(engine::Vec3f v, engine::Vec3f planeNormal);
  static engine::Vec3f Abs(engine::Vec3f v);
  // v·v < epsilon·epsilon, strictly: with `epsilon` 0 nothing is almost zero.
  static bool AlmostZero(engine::Vec3f v, float epsilon);
  // Unsigned angle between the directions, 0 to 180, from the half-angle
  // arctangent rather than an arccosine. A vector of length 0.00001 or less
  // counts as the zero vector (90 against any other, 0 against another).
  static float Angle(engine::Vec3f v1, engine::Vec3f v2);
  // Angle(v1, v2), negative when up·(v1 × v2) < 0.
  static float SignedAngle(engine::Vec3f v1, engine::Vec3f v2, engine::Vec3f up);
  // Angle(v1, v2) about v1 × v2, or about `up` when that cross product is
  // shorter than `epsilon` (or too short for the engine to use as an axis),
  // so opposite vectors turn half way round `up`.
  static engine::Quatf SafeFromToRotation(engine::Vec3f v1, engine::Vec3f v2, engine::Vec3f up, float epsilon);
};

}  // namespace vesko

ENGINE_SCRIPT_STATIC(vesko::VectorHelper, "Vesko.VectorHelper")
