// Single-precision value types of the engine.
//
// Conventions, fixed once for the whole code base: y is up, the coordinate
// system is left-handed, every angle at an interface is in degrees, and an
// Euler rotation (x, y, z) is applied z first, then x, then y.
//
// The types are plain aggregates with float members so they can be copied,
// compared and laid out like the engine's own values. The arithmetic is
// written out in single precision in a fixed order (no fused multiply-add:
// the build uses -ffp-contract=off) so results are reproducible.
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>

namespace engine {

inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kDeg2Rad = kPi / 180.0f;
inline constexpr float kRad2Deg = 180.0f / kPi;
// Tolerance used by the vector comparisons below (on squared distances).
inline constexpr float kEpsilonNormalSqrt = 1e-15f;

// ---------------------------------------------------------------- Vec2f
struct Vec2f {
  float x = 0, y = 0;

  static constexpr Vec2f zero() { return {0, 0}; }
  static constexpr Vec2f one() { return {1, 1}; }
  static constexpr Vec2f up() { return {0, 1}; }
  static constexpr Vec2f right() { return {1, 0}; }

  float sqrMagnitude() const { return x * x + y * y; }
  float magnitude() const { return std::sqrt(sqrMagnitude()); }
  Vec2f normalized() const;
  float& operator[](int i) { return i == 0 ? x : y; }
  float operator[](int i) const { return i == 0 ? x : y; }

  static float Dot(Vec2f a, Vec2f b) { return a.x * b.x + a.y * b.y; }
  static float Distance(Vec2f a, Vec2f b);
  static Vec2f Lerp(Vec2f a, Vec2f b, float t);
  // Unclamped signed angle helpers are left to callers; this one is 0..180.
  static float Angle(Vec2f from, Vec2f to);
};

inline Vec2f operator+(Vec2f a, Vec2f b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2f operator-(Vec2f a, Vec2f b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2f operator-(Vec2f a) { return {-a.x, -a.y}; }
inline Vec2f operator*(Vec2f a, float s) { return {a.x * s, a.y * s}; }
inline Vec2f operator*(float s, Vec2f a) { return {a.x * s, a.y * s}; }
inline Vec2f operator/(Vec2f a, float s) { return {a.x / s, a.y / s}; }
inline Vec2f& operator+=(Vec2f& a, Vec2f b) { return a = a + b; }
inline Vec2f& operator-=(Vec2f& a, Vec2f b) { return a = a - b; }
inline Vec2f& operator*=(Vec2f& a, float s) { return a = a * s; }
inline Vec2f& operator/=(Vec2f& a, float s) { return a = a / s; }
// Exact comparison (bit-for-bit equal values); use ApproxEqual for tolerance.
inline bool operator==(Vec2f a, Vec2f b) { return a.x == b.x && a.y == b.y; }
inline bool operator!=(Vec2f a, Vec2f b) { return !(a == b); }

// ---------------------------------------------------------------- Vec3f
struct Vec3f {
  float x = 0, y = 0, z = 0;

  static constexpr Vec3f zero() { return {0, 0, 0}; }
  static constexpr Vec3f one() { return {1, 1, 1}; }
  static constexpr Vec3f up() { return {0, 1, 0}; }
  static constexpr Vec3f down() { return {0, -1, 0}; }
  static constexpr Vec3f right() { return {1, 0, 0}; }
  static constexpr Vec3f left() { return {-1, 0, 0}; }
  static constexpr Vec3f forward() { return {0, 0, 1}; }
  static constexpr Vec3f back() { return {0, 0, -1}; }

  float sqrMagnitude() const { return x * x + y * y + z * z; }
  float magnitude() const { return std::sqrt(sqrMagnitude()); }
  Vec3f normalized() const;
  float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

  static float Dot(Vec3f a, Vec3f b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  static Vec3f Cross(Vec3f a, Vec3f b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
  static Vec3f Scale(Vec3f a, Vec3f b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  static float Distance(Vec3f a, Vec3f b);
  static Vec3f Lerp(Vec3f a, Vec3f b, float t);  // t clamped to [0, 1]
  static Vec3f LerpUnclamped(Vec3f a, Vec3f b, float t);
  static float Angle(Vec3f from, Vec3f to);  // degrees, 0..180
  static Vec3f Project(Vec3f v, Vec3f onNormal);
};

inline Vec3f operator+(Vec3f a, Vec3f b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3f operator-(Vec3f a, Vec3f b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3f operator-(Vec3f a) { return {-a.x, -a.y, -a.z}; }
inline Vec3f operator*(Vec3f a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3f operator*(float s, Vec3f a) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3f operator/(Vec3f a, float s) { return {a.x / s, a.y / s, a.z / s}; }
inline Vec3f& operator+=(Vec3f& a, Vec3f b) { return a = a + b; }
inline Vec3f& operator-=(Vec3f& a, Vec3f b) { return a = a - b; }
inline Vec3f& operator*=(Vec3f& a, float s) { return a = a * s; }
inline Vec3f& operator/=(Vec3f& a, float s) { return a = a / s; }
inline bool operator==(Vec3f a, Vec3f b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
inline bool operator!=(Vec3f a, Vec3f b) { return !(a == b); }

// ---------------------------------------------------------------- Vec4f
struct Vec4f {
  float x = 0, y = 0, z = 0, w = 0;
  float sqrMagnitude() const { return x * x + y * y + z * z + w * w; }
  float magnitude() const { return std::sqrt(sqrMagnitude()); }
  float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
  float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
  static float Dot(Vec4f a, Vec4f b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
};

inline Vec4f operator+(Vec4f a, Vec4f b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
inline Vec4f operator-(Vec4f a, Vec4f b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
inline Vec4f operator-(Vec4f a) { return {-a.x, -a.y, -a.z, -a.w}; }
inline Vec4f operator*(Vec4f a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
inline Vec4f operator*(float s, Vec4f a) { return a * s; }
inline Vec4f operator/(Vec4f a, float s) { return {a.x / s, a.y / s, a.z / s, a.w / s}; }
inline bool operator==(Vec4f a, Vec4f b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }
inline bool operator!=(Vec4f a, Vec4f b) { return !(a == b); }

// ---------------------------------------------------------------- Quatf
struct Quatf {
  float x = 0, y = 0, z = 0, w = 1;

  static constexpr Quatf identity() { return {0, 0, 0, 1}; }
  // Degrees; applied z first, then x, then y.
  static Quatf Euler(float xDeg, float yDeg, float zDeg);
  static Quatf Euler(Vec3f deg) { return Euler(deg.x, deg.y, deg.z); }
  static Quatf AngleAxis(float angleDeg, Vec3f axis);
  // Shortest rotation turning direction `from` into direction `to`.
  static Quatf FromToRotation(Vec3f from, Vec3f to);
  // Rotation whose forward (z) is `forward` and whose up is as close to `up`
  // as possible. A zero forward gives identity.
  static Quatf LookRotation(Vec3f forward, Vec3f up = Vec3f::up());
  static Quatf Inverse(Quatf q);
  static float Dot(Quatf a, Quatf b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
  static float Angle(Quatf a, Quatf b);  // degrees
  static Quatf Normalize(Quatf q);
  static Quatf Slerp(Quatf a, Quatf b, float t);  // t clamped to [0, 1]
  static Quatf Lerp(Quatf a, Quatf b, float t);   // normalized, t clamped

  // Euler angles in degrees, each in [0, 360), that Euler() maps back to
  // this rotation.
  Vec3f eulerAngles() const;
  Quatf normalized() const { return Normalize(*this); }
};

// Composition: (a * b) rotates by b first, then by a.
Quatf operator*(Quatf a, Quatf b);
Vec3f operator*(Quatf q, Vec3f v);
inline bool operator==(Quatf a, Quatf b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }
inline bool operator!=(Quatf a, Quatf b) { return !(a == b); }

// ---------------------------------------------------------------- ColorRGBA
struct ColorRGBA {
  float r = 0, g = 0, b = 0, a = 1;
  static constexpr ColorRGBA white() { return {1, 1, 1, 1}; }
  static constexpr ColorRGBA black() { return {0, 0, 0, 1}; }
  static constexpr ColorRGBA clear() { return {0, 0, 0, 0}; }
  static constexpr ColorRGBA red() { return {1, 0, 0, 1}; }
  static constexpr ColorRGBA green() { return {0, 1, 0, 1}; }
  static constexpr ColorRGBA blue() { return {0, 0, 1, 1}; }
  static ColorRGBA Lerp(ColorRGBA a, ColorRGBA b, float t);  // t clamped
};

inline ColorRGBA operator+(ColorRGBA a, ColorRGBA b) { return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a}; }
inline ColorRGBA operator-(ColorRGBA a, ColorRGBA b) { return {a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a}; }
inline ColorRGBA operator*(ColorRGBA a, ColorRGBA b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }
inline ColorRGBA operator*(ColorRGBA a, float s) { return {a.r * s, a.g * s, a.b * s, a.a * s}; }
inline ColorRGBA operator*(float s, ColorRGBA a) { return a * s; }
inline ColorRGBA operator/(ColorRGBA a, float s) { return {a.r / s, a.g / s, a.b / s, a.a / s}; }
inline bool operator==(ColorRGBA a, ColorRGBA b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
inline bool operator!=(ColorRGBA a, ColorRGBA b) { return !(a == b); }

// ---------------------------------------------------------------- RectF
struct RectF {
  float x = 0, y = 0, width = 0, height = 0;

  static RectF MinMax(float xMin, float yMin, float xMax, float yMax) { return {xMin, yMin, xMax - xMin, yMax - yMin}; }
  float xMin() const { return width < 0 ? x + width : x; }
  float xMax() const { return width < 0 ? x : x + width; }
  float yMin() const { return height < 0 ? y + height : y; }
  float yMax() const { return height < 0 ? y : y + height; }
  Vec2f position() const { return {x, y}; }
  Vec2f size() const { return {width, height}; }
  Vec2f center() const { return {x + width / 2.0f, y + height / 2.0f}; }
  // Inclusive of the minimum edges, exclusive of the maximum edges.
  bool Contains(Vec2f p) const { return p.x >= xMin() && p.x < xMax() && p.y >= yMin() && p.y < yMax(); }
  bool Overlaps(const RectF& o) const {
    return o.xMax() > xMin() && o.xMin() < xMax() && o.yMax() > yMin() && o.yMin() < yMax();
  }
};

inline bool operator==(const RectF& a, const RectF& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
inline bool operator!=(const RectF& a, const RectF& b) { return !(a == b); }

// ---------------------------------------------------------------- Mat4f
// Column-major 4x4 matrix acting on column vectors: m[col * 4 + row].
struct Mat4f {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  static Mat4f identity() { return Mat4f{}; }
  static Mat4f zero() {
    Mat4f r;
    for (float& v : r.m) v = 0;
    return r;
  }
  static Mat4f Translate(Vec3f t);
  static Mat4f Rotate(Quatf q);
  static Mat4f Scale(Vec3f s);
  static Mat4f TRS(Vec3f t, Quatf r, Vec3f s);

  float& operator()(int row, int col) { return m[col * 4 + row]; }
  float operator()(int row, int col) const { return m[col * 4 + row]; }
  Vec4f GetColumn(int c) const { return {m[c * 4], m[c * 4 + 1], m[c * 4 + 2], m[c * 4 + 3]}; }
  Vec4f GetRow(int r) const { return {m[r], m[4 + r], m[8 + r], m[12 + r]}; }

  Mat4f inverse() const;  // all-zero matrix when singular
  Mat4f transpose() const;
  float determinant() const;
  Vec3f MultiplyPoint(Vec3f p) const;     // with perspective divide
  Vec3f MultiplyPoint3x4(Vec3f p) const;  // affine part only
  Vec3f MultiplyVector(Vec3f v) const;    // rotation and scale only
};

Mat4f operator*(const Mat4f& a, const Mat4f& b);
Vec4f operator*(const Mat4f& a, Vec4f v);
bool operator==(const Mat4f& a, const Mat4f& b);
inline bool operator!=(const Mat4f& a, const Mat4f& b) { return !(a == b); }

// ---------------------------------------------------------------- helpers
namespace Mathf {
inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
inline float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
inline float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
// True when |a - b| is within a tiny, magnitude-relative tolerance.
bool Approximately(float a, float b);
// Repeats t into [0, length).
float Repeat(float t, float length);
float DeltaAngle(float currentDeg, float targetDeg);
// The smallest positive float the processor keeps: the smallest subnormal
// (1.4e-45) where subnormals survive, FLT_MIN where the floating-point unit
// flushes them to zero. Decided once, at the first call.
float Epsilon();
}  // namespace Mathf

// Component-wise tolerance comparisons for tests and callers that want them.
bool ApproxEqual(Vec2f a, Vec2f b, float eps = 1e-5f);
bool ApproxEqual(Vec3f a, Vec3f b, float eps = 1e-5f);
// Same rotation (q and -q are the same rotation).
bool ApproxEqual(Quatf a, Quatf b, float eps = 1e-5f);

}  // namespace engine
