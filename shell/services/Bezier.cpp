#include "shell/services/Bezier.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace vesko {

using engine::Vec3f;
using engine::Vec4f;

namespace {

constexpr int kComponents = 4;
// The straight two-knot curve's control points, as the curves were always
// made: these floats, not one and two thirds.
constexpr float kFirstThird = 0.33333f;
constexpr float kSecondThird = 0.66666f;
// Knots taken from the other end on each side of a closed curve.
constexpr std::size_t kMaxLoopPadding = 4;

// By comparison, so NaN passes through.
float ClampUnit(float t) {
  if (t < 0.0f) return 0.0f;
  if (t > 1.0f) return 1.0f;
  return t;
}

float Point(float t, float p0, float p1, float p2, float p3) {
  t = ClampUnit(t);
  const float u = 1.0f - t;
  const float w0 = u * (u * u);
  const float w1 = t * (u * (u * 3.0f));
  const float w2 = t * (t * (u * 3.0f));
  const float w3 = t * (t * t);
  return ((p0 * w0 + p1 * w1) + p2 * w2) + p3 * w3;
}

float Tangent(float t, float p0, float p1, float p2, float p3) {
  t = ClampUnit(t);
  const float a = (6.0f * p0 - 12.0f * p1) + 6.0f * p2;
  const float b = ((9.0f * p1 - 3.0f * p0) - 9.0f * p2) + 3.0f * p3;
  return 3.0f * p1 + ((t * a + (t * t) * b) - 3.0f * p0);
}

void RequireRoom(std::size_t knots, std::span<Vec4f> ctrl1, std::span<Vec4f> ctrl2) {
  if (ctrl1.size() < knots || ctrl2.size() < knots)
    throw std::invalid_argument("Bezier: control point arrays hold fewer entries than the knots (" +
                                std::to_string(ctrl1.size()) + ", " + std::to_string(ctrl2.size()) + " for " +
                                std::to_string(knots) + ")");
}

// The open solver; the outputs are known to be long enough.
void SolveOpen(std::span<const Vec4f> knot, std::span<Vec4f> ctrl1, std::span<Vec4f> ctrl2) {
  const std::size_t count = knot.size();
  if (count == 0) return;
  if (count == 1) {
    ctrl1[0] = knot[0];
    ctrl2[0] = knot[0];
    return;
  }
  if (count == 2) {
    const Vec4f d = knot[1] - knot[0];
    ctrl1[0] = knot[0] + d * kFirstThird;
    ctrl2[0] = knot[0] + d * kSecondThird;
    return;
  }
  // n segments, one tridiagonal row each: sub-diagonal a, diagonal b,
  // super-diagonal c, right side r. Rebuilt per component.
  const std::size_t n = count - 1;
  std::vector<float> a(n), b(n), c(n), r(n);
  for (int comp = 0; comp < kComponents; ++comp) {
    auto k = [&](std::size_t i) { return knot[i][comp]; };
    a[0] = 0.0f;
    b[0] = 2.0f;
    c[0] = 1.0f;
    r[0] = k(0) + 2.0f * k(1);
    for (std::size_t i = 1; i + 1 < n; ++i) {
      a[i] = 1.0f;
      b[i] = 4.0f;
      c[i] = 1.0f;
      r[i] = 4.0f * k(i) + 2.0f * k(i + 1);
    }
    a[n - 1] = 2.0f;
    b[n - 1] = 7.0f;
    c[n - 1] = 0.0f;
    r[n - 1] = 8.0f * k(n - 1) + k(n);
    // The system is diagonally dominant: no pivoting needed.
    for (std::size_t i = 1; i < n; ++i) {
      const float m = a[i] / b[i - 1];
      b[i] = b[i] - m * c[i - 1];
      r[i] = r[i] - m * r[i - 1];
    }
    ctrl1[n - 1][comp] = r[n - 1] / b[n - 1];
    for (std::size_t i = n - 1; i-- > 0;) ctrl1[i][comp] = (r[i] - c[i] * ctrl1[i + 1][comp]) / b[i];
    for (std::size_t i = 0; i + 1 < n; ++i) ctrl2[i][comp] = 2.0f * k(i + 1) - ctrl1[i + 1][comp];
    ctrl2[n - 1][comp] = (ctrl1[n - 1][comp] + k(n)) * 0.5f;
  }
}

}  // namespace

float Bezier::Bezier1(float t, float p0, float p1, float p2, float p3) { return Point(t, p0, p1, p2, p3); }

Vec3f Bezier::Bezier3(float t, Vec3f p0, Vec3f p1, Vec3f p2, Vec3f p3) {
  return {Point(t, p0.x, p1.x, p2.x, p3.x), Point(t, p0.y, p1.y, p2.y, p3.y), Point(t, p0.z, p1.z, p2.z, p3.z)};
}

float Bezier::BezierTangent1(float t, float p0, float p1, float p2, float p3) { return Tangent(t, p0, p1, p2, p3); }

Vec3f Bezier::BezierTangent3(float t, Vec3f p0, Vec3f p1, Vec3f p2, Vec3f p3) {
  return {Tangent(t, p0.x, p1.x, p2.x, p3.x), Tangent(t, p0.y, p1.y, p2.y, p3.y), Tangent(t, p0.z, p1.z, p2.z, p3.z)};
}

void Bezier::ComputeSmoothControlPoints(std::span<const Vec4f> knot, std::span<Vec4f> ctrl1, std::span<Vec4f> ctrl2) {
  RequireRoom(knot.size(), ctrl1, ctrl2);
  SolveOpen(knot, ctrl1, ctrl2);
}

void Bezier::ComputeSmoothControlPointsLooped(std::span<const Vec4f> knot, std::span<Vec4f> ctrl1,
                                              std::span<Vec4f> ctrl2) {
  RequireRoom(knot.size(), ctrl1, ctrl2);
  const std::size_t count = knot.size();
  if (count < 2) {
    SolveOpen(knot, ctrl1, ctrl2);
    return;
  }
  const std::size_t pad = std::min(count - 1, kMaxLoopPadding);
  const std::size_t extended = count + 2 * pad;
  std::vector<Vec4f> ext(extended), ext1(extended), ext2(extended);
  for (std::size_t i = 0; i < pad; ++i) ext[i] = knot[count - pad + i];
  for (std::size_t i = 0; i < count; ++i) ext[pad + i] = knot[i];
  for (std::size_t i = 0; i < pad; ++i) ext[pad + count + i] = knot[i];
  SolveOpen(ext, ext1, ext2);
  for (std::size_t i = 0; i < count; ++i) {
    ctrl1[i] = ext1[pad + i];
    ctrl2[i] = ext2[pad + i];
  }
}

}  // namespace vesko
