/*
 * Implements float vectors, quaternions, colors and 4x4 matrices, with angles in degrees at the
 * interface and radians inside. Quaternions turn vectors through operator*, and Mat4f::Rotate
 * fills its columns with that same operator, so the two forms of a rotation agree. Matrices act on
 * column vectors, which makes the rightmost factor of a product act first. Many functions test for
 * lengths near zero and return zero or the identity instead of dividing. The only state kept
 * between calls is the constant cached by Mathf::Epsilon.
 */
#include "platform/math/math.h"

#include <algorithm>
#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

namespace engine {

// A vector no longer than 1e-5 gives zero, so callers cannot count on a result of length 1.
Vec2f Vec2f::normalized() const {
  const float m = magnitude();
  return m > 1e-5f ? *this / m : Vec2f{0, 0};
}
float Vec2f::Distance(Vec2f a, Vec2f b) { return (a - b).magnitude(); }
Vec2f Vec2f::Lerp(Vec2f a, Vec2f b, float t) {
  t = Mathf::Clamp01(t);
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}
float Vec2f::Angle(Vec2f from, Vec2f to) {
  // One root of the product of the squared lengths equals the product of both lengths.
  const float denom = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
  if (denom < 1e-15f) return 0.0f;
  // Rounding can push the quotient for parallel vectors just past 1, where acos would return NaN.
  const float dot = Mathf::Clamp(Dot(from, to) / denom, -1.0f, 1.0f);
  return std::acos(dot) * kRad2Deg;
}

Vec3f Vec3f::normalized() const {
  const float m = magnitude();
  return m > 1e-5f ? *this / m : Vec3f{0, 0, 0};
}
float Vec3f::Distance(Vec3f a, Vec3f b) { return (a - b).magnitude(); }
Vec3f Vec3f::Lerp(Vec3f a, Vec3f b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }
// Values of t outside 0 to 1 extrapolate: from 0 to 10, t = 1.5 gives 15.
Vec3f Vec3f::LerpUnclamped(Vec3f a, Vec3f b, float t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}
float Vec3f::Angle(Vec3f from, Vec3f to) {
  const float denom = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
  if (denom < kEpsilonNormalSqrt) return 0.0f;
  const float dot = Mathf::Clamp(Dot(from, to) / denom, -1.0f, 1.0f);
  return std::acos(dot) * kRad2Deg;
}
// Dividing by the squared length means n need not be a unit vector: v = (3, 4, 0) on n = (2, 0, 0)
// gives n * (6 / 4) = (3, 0, 0).
Vec3f Vec3f::Project(Vec3f v, Vec3f n) {
  const float sq = Dot(n, n);
  if (sq < std::numeric_limits<float>::epsilon()) return {0, 0, 0};
  return n * (Dot(v, n) / sq);
}

// ---------------------------------------------------------------- Quatf
Quatf Quatf::Euler(float xDeg, float yDeg, float zDeg) {
  // q = qy * qx * qz: z is applied first, then x, then y.
  const float hx = xDeg * kDeg2Rad * 0.5f;
  const float hy = yDeg * kDeg2Rad * 0.5f;
  const float hz = zDeg * kDeg2Rad * 0.5f;
  const float sx = std::sin(hx), cx = std::cos(hx);
  const float sy = std::sin(hy), cy = std::cos(hy);
  const float sz = std::sin(hz), cz = std::cos(hz);
  Quatf q;
  // These four lines are the product qy * qx * qz written out. With only x = 90 degrees they leave
  // (sin 45, 0, 0, cos 45).
  q.x = cy * sx * cz + sy * cx * sz;
  q.y = sy * cx * cz - cy * sx * sz;
  q.z = cy * cx * sz - sy * sx * cz;
  q.w = cy * cx * cz + sy * sx * sz;
  return q;
}

// The axis may have any length: 180 degrees about (0, 2, 0) gives (0, 1, 0, 0) up to rounding. An
// axis near zero gives the identity, whatever the angle.
Quatf Quatf::AngleAxis(float angleDeg, Vec3f axis) {
  const float m = axis.magnitude();
  if (m < 1e-6f) return identity();
  const Vec3f n = axis / m;
  const float h = angleDeg * kDeg2Rad * 0.5f;
  const float s = std::sin(h);
  return {n.x * s, n.y * s, n.z * s, std::cos(h)};
}

// The shortest turn that takes the direction of `from` to that of `to`; their lengths do not
// matter.
Quatf Quatf::FromToRotation(Vec3f from, Vec3f to) {
  const float fm = from.magnitude(), tm = to.magnitude();
  if (fm < 1e-6f || tm < 1e-6f) return identity();
  const Vec3f f = from / fm, t = to / tm;
  const float d = Vec3f::Dot(f, t);
  if (d >= 1.0f - 1e-6f) return identity();
  // Must be caught before the general case, where s would go to zero and be divided by.
  if (d <= -1.0f + 1e-6f) {
    // Opposite directions: half a turn about any axis perpendicular to f.
    Vec3f axis = Vec3f::Cross(Vec3f::right(), f);
    // The first cross product vanishes when f lies along the right axis, so another axis is tried.
    if (axis.sqrMagnitude() < 1e-6f) axis = Vec3f::Cross(Vec3f::up(), f);
    return AngleAxis(180.0f, axis);
  }
  const Vec3f c = Vec3f::Cross(f, t);
  // The cross product has length sin(a) for an angle a, and s is 2 cos(a/2), so dividing leaves
  // sin(a/2), and s / 2 is cos(a/2). At 90 degrees d = 0, s is about 1.414 and w about 0.707.
  const float s = std::sqrt((1.0f + d) * 2.0f);
  const float inv = 1.0f / s;
  return Normalize({c.x * inv, c.y * inv, c.z * inv, s * 0.5f});
}

// Turns the forward axis exactly onto `forward`; `up` is only a hint, replaced by the nearest
// direction perpendicular to it.
Quatf Quatf::LookRotation(Vec3f forward, Vec3f up) {
  if (forward.sqrMagnitude() < 1e-12f) return identity();
  const Vec3f f = forward.normalized();
  Vec3f r = Vec3f::Cross(up, f);
  if (r.sqrMagnitude() < 1e-12f) {
    // up parallel to forward: any perpendicular right vector.
    return FromToRotation(Vec3f::forward(), f);
  }
  r = r.normalized();
  // f and r are perpendicular unit vectors, so u is one as well and needs no normalizing.
  const Vec3f u = Vec3f::Cross(f, r);
  // Rotation matrix columns r, u, f -> quaternion.
  const float m00 = r.x, m01 = u.x, m02 = f.x;
  const float m10 = r.y, m11 = u.y, m12 = f.y;
  const float m20 = r.z, m21 = u.z, m22 = f.z;
  const float trace = m00 + m11 + m22;
  Quatf q;
  // Each branch works out a large component first and divides by it, since a divisor near zero
  // would magnify rounding errors. The trace equals 4w² - 1, so a positive one means |w| is above
  // one half. A half turn about y has trace -1 and m11 = 1, so it takes the third branch with s =
  // 4 and y = 1.
  if (trace > 0.0f) {
    const float s = std::sqrt(trace + 1.0f) * 2.0f;
    q.w = 0.25f * s;
    q.x = (m21 - m12) / s;
    q.y = (m02 - m20) / s;
    q.z = (m10 - m01) / s;
  } else if (m00 > m11 && m00 > m22) {
    const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
    q.w = (m21 - m12) / s;
    q.x = 0.25f * s;
    q.y = (m01 + m10) / s;
    q.z = (m02 + m20) / s;
  } else if (m11 > m22) {
    const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
    q.w = (m02 - m20) / s;
    q.x = (m01 + m10) / s;
    q.y = 0.25f * s;
    q.z = (m12 + m21) / s;
  } else {
    const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
    q.w = (m10 - m01) / s;
    q.x = (m02 + m20) / s;
    q.y = (m12 + m21) / s;
    q.z = 0.25f * s;
  }
  return Normalize(q);
}

// Dividing by the squared length makes this right for quaternions that are not of unit length too:
// (0, 0, 0, 2) gives (0, 0, 0, 0.5).
Quatf Quatf::Inverse(Quatf q) {
  const float n = Dot(q, q);
  if (n < 1e-30f) return identity();
  return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
}

float Quatf::Angle(Quatf a, Quatf b) {
  // q and -q are the same rotation, so the sign of the dot product is dropped and the angle stays
  // within 0 to 180.
  const float d = std::min(std::fabs(Dot(a, b)), 1.0f);
  // Near 1 acos mostly magnifies rounding, so angles below about 0.16 degrees count as 0.
  return d > 1.0f - 1e-6f ? 0.0f : std::acos(d) * 2.0f * kRad2Deg;
}

Quatf Quatf::Normalize(Quatf q) {
  const float m = std::sqrt(Dot(q, q));
  if (m < 1e-30f) return identity();
  return {q.x / m, q.y / m, q.z / m, q.w / m};
}

Quatf Quatf::Slerp(Quatf a, Quatf b, float t) {
  t = Mathf::Clamp01(t);
  float d = Dot(a, b);
  // Negating b keeps its rotation but makes the path take the shorter way round.
  if (d < 0.0f) {
    b = {-b.x, -b.y, -b.z, -b.w};
    d = -d;
  }
  // Close to 1, sin(theta) goes to zero and the weights below would lose their precision; over so
  // small an angle the straight blend hardly differs.
  if (d > 0.9995f) return Lerp(a, b, t);
  const float theta = std::acos(d);
  const float s = std::sin(theta);
  const float wa = std::sin((1.0f - t) * theta) / s;
  const float wb = std::sin(t * theta) / s;
  return Normalize({a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb});
}

// A straight blend cuts inside the unit sphere, so the result is normalized again. The turning
// speed is therefore not even over t, unlike in Slerp.
Quatf Quatf::Lerp(Quatf a, Quatf b, float t) {
  t = Mathf::Clamp01(t);
  if (Dot(a, b) < 0.0f) b = {-b.x, -b.y, -b.z, -b.w};
  return Normalize({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t});
}

namespace {
// fmod keeps the sign, so -90 stays -90 and becomes 270 by the addition.
float WrapDegrees(float deg) {
  float r = std::fmod(deg, 360.0f);
  if (r < 0.0f) r += 360.0f;
  // A tiny negative value such as -1e-6 rounds to exactly 360 when 360 is added; this brings it
  // back to 0.
  if (r >= 360.0f) r -= 360.0f;
  return r;
}
}  // namespace

// Gives angles for the same rotation, not always those passed to Euler(): x = 100 comes back as
// (80, 180, 180), because asin only covers -90 to 90.
Vec3f Quatf::eulerAngles() const {
  // Inverse of Euler(): R = Ry * Rx * Rz, so the matrix element m12 gives
  // -sin(x).
  const Quatf q = Normalize(*this);
  const float m12 = 2.0f * (q.y * q.z - q.w * q.x);
  float x, y, z;
  const float sx = Mathf::Clamp(-m12, -1.0f, 1.0f);
  x = std::asin(sx);
  // False within about 0.26 degrees of x = ±90, where cos(x) is so small that the elements used
  // here are mostly rounding error.
  if (std::fabs(sx) < 0.99999f) {
    const float m02 = 2.0f * (q.x * q.z + q.w * q.y);
    const float m22 = 1.0f - 2.0f * (q.x * q.x + q.y * q.y);
    const float m10 = 2.0f * (q.x * q.y + q.w * q.z);
    const float m11 = 1.0f - 2.0f * (q.x * q.x + q.z * q.z);
    // m02 is sin(y)cos(x) and m22 is cos(y)cos(x); cos(x) is not negative here, so it cancels out
    // in atan2. The same holds for z with m10 and m11.
    y = std::atan2(m02, m22);
    z = std::atan2(m10, m11);
  } else {
    // Gimbal lock: put everything into y.
    const float m20 = 2.0f * (q.x * q.z - q.w * q.y);
    const float m00 = 1.0f - 2.0f * (q.y * q.y + q.z * q.z);
    // With z taken as 0, the first matrix column is (cos y, 0, -sin y).
    y = std::atan2(-m20, m00);
    z = 0.0f;
  }
  return {WrapDegrees(x * kRad2Deg), WrapDegrees(y * kRad2Deg), WrapDegrees(z * kRad2Deg)};
}

// a * b turns by b first and then by a, so the order matters. The result is not normalized, and
// long chains of products drift from unit length.
Quatf operator*(Quatf a, Quatf b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
          a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Applies the rotation matrix of q without storing it. q must have unit length; otherwise the
// result is distorted.
Vec3f operator*(Quatf q, Vec3f v) {
  const float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
  const float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
  const float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
  const float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
  return {(1.0f - (yy + zz)) * v.x + (xy - wz) * v.y + (xz + wy) * v.z,
          (xy + wz) * v.x + (1.0f - (xx + zz)) * v.y + (yz - wx) * v.z,
          (xz - wy) * v.x + (yz + wx) * v.y + (1.0f - (xx + yy)) * v.z};
}

ColorRGBA ColorRGBA::Lerp(ColorRGBA a, ColorRGBA b, float t) {
  t = Mathf::Clamp01(t);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// ---------------------------------------------------------------- Mat4f
namespace {
// The sixteen floats are copied in their stored order here and in FromGlm, so a round trip changes
// nothing.
glm::mat4 ToGlm(const Mat4f& m) { return glm::make_mat4(m.m); }
Mat4f FromGlm(const glm::mat4& g) {
  Mat4f r;
  const float* p = glm::value_ptr(g);
  std::copy(p, p + 16, r.m);
  return r;
}
}  // namespace

Mat4f Mat4f::Translate(Vec3f t) {
  Mat4f r;
  r(0, 3) = t.x;
  r(1, 3) = t.y;
  r(2, 3) = t.z;
  return r;
}

// The columns are the images of the three axes, so q must have unit length for this to be a pure
// rotation.
Mat4f Mat4f::Rotate(Quatf q) {
  Mat4f r;
  const Vec3f cx = q * Vec3f::right(), cy = q * Vec3f::up(), cz = q * Vec3f::forward();
  r(0, 0) = cx.x;
  r(1, 0) = cx.y;
  r(2, 0) = cx.z;
  r(0, 1) = cy.x;
  r(1, 1) = cy.y;
  r(2, 1) = cy.z;
  r(0, 2) = cz.x;
  r(1, 2) = cz.y;
  r(2, 2) = cz.z;
  return r;
}

Mat4f Mat4f::Scale(Vec3f s) {
  Mat4f r;
  r(0, 0) = s.x;
  r(1, 1) = s.y;
  r(2, 2) = s.z;
  return r;
}

// A point is scaled, then turned, then moved: (1, 0, 0) with scale 2, no rotation and t = (5, 0,
// 0) lands at x = 7, where moving first would give 12.
Mat4f Mat4f::TRS(Vec3f t, Quatf q, Vec3f s) { return Translate(t) * Rotate(q) * Scale(s); }

Mat4f Mat4f::inverse() const {
  // A matrix without an inverse gives the zero matrix. The test is exact, so a tiny determinant
  // still goes through and can give very large elements.
  if (determinant() == 0.0f) return zero();
  return FromGlm(glm::inverse(ToGlm(*this)));
}
Mat4f Mat4f::transpose() const { return FromGlm(glm::transpose(ToGlm(*this))); }
float Mat4f::determinant() const { return glm::determinant(ToGlm(*this)); }

// Divides by w, as projection matrices need. When w is 0 the point is returned undivided.
Vec3f Mat4f::MultiplyPoint(Vec3f p) const {
  const Vec4f r = *this * Vec4f{p.x, p.y, p.z, 1.0f};
  const float w = r.w == 0.0f ? 1.0f : r.w;
  return {r.x / w, r.y / w, r.z / w};
}
// Skips the division by w, which is right only when the last row is 0, 0, 0, 1.
Vec3f Mat4f::MultiplyPoint3x4(Vec3f p) const {
  const Vec4f r = *this * Vec4f{p.x, p.y, p.z, 1.0f};
  return {r.x, r.y, r.z};
}
// With w = 0 the translation column drops out; rotation and scale still apply.
Vec3f Mat4f::MultiplyVector(Vec3f v) const {
  const Vec4f r = *this * Vec4f{v.x, v.y, v.z, 0.0f};
  return {r.x, r.y, r.z};
}

// Builds the result in a matrix of its own, so the target of the assignment may also be a factor.
Mat4f operator*(const Mat4f& a, const Mat4f& b) {
  Mat4f r = Mat4f::zero();
  for (int c = 0; c < 4; ++c) {
    for (int row = 0; row < 4; ++row) {
      float s = 0.0f;
      for (int k = 0; k < 4; ++k) s += a(row, k) * b(k, c);
      r(row, c) = s;
    }
  }
  return r;
}

Vec4f operator*(const Mat4f& a, Vec4f v) {
  Vec4f r;
  for (int row = 0; row < 4; ++row) {
    r[row] = a(row, 0) * v.x + a(row, 1) * v.y + a(row, 2) * v.z + a(row, 3) * v.w;
  }
  return r;
}

// Compares exactly: 0 equals -0, and a matrix holding a NaN is not equal even to itself.
bool operator==(const Mat4f& a, const Mat4f& b) {
  for (int i = 0; i < 16; ++i) {
    if (a.m[i] != b.m[i]) return false;
  }
  return true;
}

namespace Mathf {
// The tolerance grows with the larger value and has a fixed floor near zero: around 1,000,000 it
// is about 1, so a difference of 0.5 passes, while 1 and 1.00001 differ.
bool Approximately(float a, float b) {
  return std::fabs(b - a) <
         std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), std::numeric_limits<float>::epsilon() * 8.0f);
}
// floor rounds down for negative values too, so Repeat(-30, 360) is 330. The clamp catches
// rounding past either end. `length` must be positive.
float Repeat(float t, float length) { return Clamp(t - std::floor(t / length) * length, 0.0f, length); }
float DeltaAngle(float current, float target) {
  // The shorter way round, above -180 and up to 180: from 350 to 10 gives 20, and from 10 to 350
  // gives 340 - 360 = -20.
  float d = Repeat(target - current, 360.0f);
  if (d > 180.0f) d -= 360.0f;
  return d;
}

float Epsilon() {
  // Worked out once, on the first call; the floating-point mode of the thread making that call
  // decides the value for the whole process.
  static const float epsilon = [] {
    // Volatile so the halving happens on the processor at run time, under
    // its flush-to-zero and denormals-are-zero modes, not in the compiler.
    volatile float smallestNormal = std::numeric_limits<float>::min();
    // Half the smallest normal number is subnormal, so it survives only where the processor keeps
    // subnormals.
    const float half = smallestNormal / 2.0f;
    return half != 0.0f ? std::numeric_limits<float>::denorm_min() : std::numeric_limits<float>::min();
  }();
  return epsilon;
}
}  // namespace Mathf

// The bound is inclusive and applies to each component by itself; a NaN makes the result false.
bool ApproxEqual(Vec2f a, Vec2f b, float eps) { return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps; }
bool ApproxEqual(Vec3f a, Vec3f b, float eps) {
  return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps;
}
// Taking the absolute value makes q and -q equal. `eps` bounds the dot product and not the angle:
// 1e-6 already allows about 0.16 degrees. Both quaternions must have unit length.
bool ApproxEqual(Quatf a, Quatf b, float eps) { return std::fabs(std::fabs(Quatf::Dot(a, b)) - 1.0f) <= eps; }

}  // namespace engine
