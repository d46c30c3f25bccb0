// Cubic Bezier segments and smooth piecewise-cubic curves through knots.
//
// A segment is (p0, p1, p2, p3): it starts at p0 (t = 0), ends at p3 (t = 1),
// p1 and p2 are its inner control points. A curve through the knots k[0..N−1]
// is made of the segments (k[i], ctrl1[i], ctrl2[i], k[i+1]); the control
// point solvers fill ctrl1 and ctrl2 so that first and second derivatives
// are continuous at the inner knots. Knots are Vec4f and every component is
// its own scalar curve (positions, colours, any four values).
//
// Single precision throughout, in a fixed operation order. No state.
#pragma once

#include <span>

#include "platform/math/math.h"

namespace vesko {

class Bezier final {
 public:
  Bezier() = delete;

  // The point at t; t is clamped to [0, 1] (NaN stays NaN).
  static float Bezier1(float t, float p0, float p1, float p2, float p3);
  static engine::Vec3f Bezier3(float t, engine::Vec3f p0, engine::Vec3f p1, engine::Vec3f p2, engine::Vec3f p3);
  // The derivative with respect to t at t, t clamped as above.
  static float BezierTangent1(float t, float p0, float p1, float p2, float p3);
  static engine::Vec3f BezierTangent3(float t, engine::Vec3f p0, engine::Vec3f p1, engine::Vec3f p2, engine::Vec3f p3);

  // Open curve through `knot` (N entries): N − 1 segments, second
  // derivative zero at both ends. Writes entries 0 to N − 2 of ctrl1 and
  // ctrl2 (entry 0 of each for N = 1, nothing for N = 0); later entries keep
  // their values. For N = 2 the line's control points sit at 0.33333 and
  // 0.66666 of the way.
  // Outputs shorter than `knot`: std::invalid_argument, nothing written.
  static void ComputeSmoothControlPoints(std::span<const engine::Vec4f> knot, std::span<engine::Vec4f> ctrl1,
                                         std::span<engine::Vec4f> ctrl2);
  // Closed curve: N segments, the last from knot[N − 1] back to knot[0];
  // writes entries 0 to N − 1. Solved as an open curve padded with
  // min(N − 1, 4) knots from the other end on each side, so the joins next
  // to knot 0 are smooth only as far as that padding reaches.
  // Outputs shorter than `knot`: std::invalid_argument, nothing written.
  static void ComputeSmoothControlPointsLooped(std::span<const engine::Vec4f> knot, std::span<engine::Vec4f> ctrl1,
                                               std::span<engine::Vec4f> ctrl2);
};

}  // namespace vesko
