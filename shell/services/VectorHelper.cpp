#include "shell/services/VectorHelper.h"

#include <cmath>

namespace vesko {

using engine::Quatf;
using engine::Vec3f;

namespace {

// Below this length a vector has no direction for Angle.
constexpr float kDirectionFloor = 0.00001f;
// Radians to degrees as the angle measure has always used it: the float
// nearest 57.29578, not 180/π rounded.
constexpr float kRadToDeg = 57.29578f;
constexpr float kHalfAngleFactor = 2.0f;
// The engine's angle-axis rotation treats a shorter axis as none (identity).
constexpr float kShortestAxis = 1e-6f;

// Summed x, then y, then z, whatever the engine's own Dot does.
float Dot(Vec3f a, Vec3f b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }

Vec3f Cross(Vec3f a, Vec3f b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// A length that is NaN fails the test and gives zero too.
Vec3f DirectionOrZero(Vec3f v) {
  const float length = std::sqrt(Dot(v, v));
  if (length > kDirectionFloor) return {v.x / length, v.y / length, v.z / length};
  return Vec3f::zero();
}

}  // namespace

Quatf VectorHelper::RotateToNormal(Vec3f normal) { return Quatf::FromToRotation(Vec3f::up(), normal); }

float VectorHelper::ClosestPointOnSegment(Vec3f p, Vec3f s0, Vec3f s1, float epsilon) {
  const Vec3f d = s1 - s0;
  const float lengthSq = Dot(d, d);
  if (lengthSq < epsilon) return 0.0f;
  const float t = Dot(p - s0, d) / lengthSq;
  if (t < 0.0f) return 0.0f;
  return t > 1.0f ? 1.0f : t;  // a comparison, so NaN comes through
}

Vec3f VectorHelper::ProjectOntoPlane(Vec3f v, Vec3f planeNormal) {
  const Vec3f n = planeNormal;
  const float a = Dot(v, n);
  return {v.x - n.x * a, v.y - n.y * a, v.z - n.z * a};
}

Vec3f VectorHelper::Abs(Vec3f v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

bool VectorHelper::AlmostZero(Vec3f v, float epsilon) { return Dot(v, v) < epsilon * epsilon; }

float VectorHelper::Angle(Vec3f v1, Vec3f v2) {
  const Vec3f u1 = DirectionOrZero(v1);
  const Vec3f u2 = DirectionOrZero(v2);
  const Vec3f difference = u1 - u2;
  const Vec3f sum = u1 + u2;
  const float a = std::sqrt(Dot(difference, difference));
  const float b = std::sqrt(Dot(sum, sum));
  return std::atan2(a, b) * kRadToDeg * kHalfAngleFactor;
}

float VectorHelper::SignedAngle(Vec3f v1, Vec3f v2, Vec3f up) {
  const float angle = Angle(v1, v2);
  const float side = Dot(up, Cross(v1, v2));
  return side < 0.0f ? -angle : angle;
}

Quatf VectorHelper::SafeFromToRotation(Vec3f v1, Vec3f v2, Vec3f up, float epsilon) {
  const Vec3f c = Cross(v1, v2);
  const float cc = Dot(c, c);
  // The second test only matters for epsilon below the engine's axis floor:
  // there a 180° turn would otherwise come out as no turn at all.
  const bool degenerate = cc < epsilon * epsilon || std::sqrt(cc) < kShortestAxis;
  const Vec3f axis = degenerate ? up : c;
  return Quatf::AngleAxis(Angle(v1, v2), axis);
}

}  // namespace vesko
