// Bezier segments and the smooth control points of open and closed curves.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include "shell/services/Bezier.h"

namespace {

using engine::Vec3f;
using engine::Vec4f;
using vesko::Bezier;

// Goes in as t, to check that clamping does not turn it into a number.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Fills the outputs before a solver runs. It lies far outside the knots used here, so an entry
// that still equals it was not written.
const Vec4f kSentinel{-777, -777, -777, -777};

// The textbook forms, in double precision.
double PointOf(double t, double p0, double p1, double p2, double p3) {
  const double u = 1 - t;
  return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
}
// This is the derivative of PointOf with respect to t. At t = 0 only the first term is left, at t
// = 1 only the last.
double TangentOf(double t, double p0, double p1, double p2, double p3) {
  const double u = 1 - t;
  return 3 * u * u * (p1 - p0) + 6 * u * t * (p2 - p1) + 3 * t * t * (p3 - p2);
}

TEST(Bezier, PointAndTangentClampT) {
  // With these values the curve leaves p0 with tangent 3 * (5 - 1) = 12 and reaches p3 with
  // tangent 3 * (4 + 2) = 18. The rows at t = -1 and t = 2 expect the same numbers as the nearer
  // end.
  const float p0 = 1, p1 = 5, p2 = -2, p3 = 4;
  struct Row {
    float t;
    double point, tangent;
  };
  const Row rows[] = {
      {-1.0f, p0, 3 * (p1 - p0)},
      {0.0f, p0, 3 * (p1 - p0)},
      {0.3f, PointOf(0.3f, p0, p1, p2, p3), TangentOf(0.3f, p0, p1, p2, p3)},
      {1.0f, p3, 3 * (p3 - p2)},
      {2.0f, p3, 3 * (p3 - p2)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.t);
    EXPECT_NEAR(Bezier::Bezier1(r.t, p0, p1, p2, p3), r.point, 1e-5);
    EXPECT_NEAR(Bezier::BezierTangent1(r.t, p0, p1, p2, p3), r.tangent, 1e-5);
    // The vector forms are the scalar ones per component.
    const Vec3f a{p0, p1, -p0}, b{p1, p2, 2}, c{p2, p3, 0.5f}, d{p3, p0, -3};
    // The x components repeat the scalar curve, while y and z carry different ones, so a mixed-up
    // component would show. The comparison is exact: both forms must give the same float, not just
    // a close one.
    const Vec3f point = Bezier::Bezier3(r.t, a, b, c, d);
    const Vec3f tangent = Bezier::BezierTangent3(r.t, a, b, c, d);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(point[i], Bezier::Bezier1(r.t, a[i], b[i], c[i], d[i]));
      EXPECT_EQ(tangent[i], Bezier::BezierTangent1(r.t, a[i], b[i], c[i], d[i]));
    }
  }
  // The ends are exact, and NaN is not clamped away.
  EXPECT_EQ(Bezier::Bezier1(0, p0, p1, p2, p3), p0);
  EXPECT_EQ(Bezier::Bezier1(1, p0, p1, p2, p3), p3);
  // NaN compares false with both bounds, so a clamp can easily turn it into 0 or 1, depending on
  // how its comparisons are written.
  EXPECT_TRUE(std::isnan(Bezier::Bezier1(kNaN, p0, p1, p2, p3)));
  EXPECT_TRUE(std::isnan(Bezier::BezierTangent1(kNaN, p0, p1, p2, p3)));
  // NaN times zero is still NaN, so even a curve whose points are all zero has to return it.
  EXPECT_TRUE(std::isnan(Bezier::Bezier3(kNaN, {}, {}, {}, {}).y));
}

// Both arrays start out full of the sentinel, and n may differ from the knot count to test spare
// or lacking room.
struct Outputs {
  std::vector<Vec4f> ctrl1, ctrl2;
  explicit Outputs(std::size_t n) : ctrl1(n, kSentinel), ctrl2(n, kSentinel) {}
};

// Each component behaves differently: y is ten times x, z is negated and w is constant, so a
// solver that swaps or skips a component is noticed.
Vec4f Knot(float v) { return {v, 10 * v, -v, 0.5f}; }

// Which entries each solver writes, into outputs one longer than the knots.
TEST(Bezier, ControlPointsWriteExactlyTheirEntries) {
  for (std::size_t n = 0; n <= 4; ++n) {
    SCOPED_TRACE(n);
    std::vector<Vec4f> knots;
    for (std::size_t i = 0; i < n; ++i) knots.push_back(Knot(static_cast<float>(i)));
    Outputs open(n + 1), looped(n + 1);
    Bezier::ComputeSmoothControlPoints(knots, open.ctrl1, open.ctrl2);
    Bezier::ComputeSmoothControlPointsLooped(knots, looped.ctrl1, looped.ctrl2);
    // An open curve through n knots has n - 1 segments, so 4 knots fill 3 entries. A single knot
    // has no segment but still fills one entry, and no knots fill none. The looped solver fills n,
    // as its last segment returns to the first knot.
    const std::size_t openWritten = n <= 1 ? n : n - 1;
    // The loop runs up to and including n, so the spare last entry is checked to be untouched.
    for (std::size_t i = 0; i <= n; ++i) {
      EXPECT_EQ(open.ctrl1[i] == kSentinel, i >= openWritten) << i;
      EXPECT_EQ(open.ctrl2[i] == kSentinel, i >= openWritten) << i;
      EXPECT_EQ(looped.ctrl1[i] == kSentinel, i >= n) << i;
      EXPECT_EQ(looped.ctrl2[i] == kSentinel, i >= n) << i;
    }
  }
}

TEST(Bezier, SmallCurvesHaveTheirKnownControlPoints) {
  Outputs one(1);
  Bezier::ComputeSmoothControlPoints(std::vector{Knot(3)}, one.ctrl1, one.ctrl2);
  EXPECT_EQ(one.ctrl1[0], Knot(3));
  EXPECT_EQ(one.ctrl2[0], Knot(3));
  // Reuses the outputs of the open call. The knot is 4 this time, so a value of 3 left over from
  // before would not pass.
  Bezier::ComputeSmoothControlPointsLooped(std::vector{Knot(4)}, one.ctrl1, one.ctrl2);
  EXPECT_EQ(one.ctrl1[0], Knot(4));

  // Two knots: these floats, not one and two thirds.
  Outputs two(2);
  Bezier::ComputeSmoothControlPoints(std::vector{Knot(0), Knot(1)}, two.ctrl1, two.ctrl2);
  // The comparison is exact, and 0.33333f is not the float nearest to one third. Replacing the
  // solver's constant with 1.0f / 3 fails here.
  EXPECT_EQ(two.ctrl1[0].x, 0.33333f);
  EXPECT_EQ(two.ctrl2[0].x, 0.66666f);
  EXPECT_EQ(two.ctrl1[0].w, 0.5f);

  // Evenly spaced collinear knots: the straight line, evenly divided.
  Outputs three(3);
  Bezier::ComputeSmoothControlPoints(std::vector{Knot(0), Knot(1), Knot(2)}, three.ctrl1, three.ctrl2);
  // Segment 0 runs from 0 to 1 with control points 1/3 and 2/3, and segment 1 from 1 to 2 with 4/3
  // and 5/3.
  const float thirds1[] = {1.0f / 3, 4.0f / 3}, thirds2[] = {2.0f / 3, 5.0f / 3};
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(three.ctrl1[i].x, thirds1[i], 1e-6);
    EXPECT_NEAR(three.ctrl2[i].x, thirds2[i], 1e-6);
    EXPECT_NEAR(three.ctrl1[i].y, 10 * thirds1[i], 1e-5);
    EXPECT_NEAR(three.ctrl1[i].w, 0.5f, 1e-6);
  }
}

// A closed curve is the open one through the knots padded with
// min(N − 1, 4) knots of the other end on each side.
TEST(Bezier, LoopedCurveIsThePaddedOpenCurve) {
  for (std::size_t n : {2u, 3u, 5u, 9u}) {
    SCOPED_TRACE(n);
    std::vector<Vec4f> knots;
    // The squares space the knots unevenly (0, 0.25, 1, 2.25 and so on), so the curve is not a
    // plain straight line and the padding affects the result.
    for (std::size_t i = 0; i < n; ++i) knots.push_back(Knot(static_cast<float>(i * i) * 0.25f));
    // For the four sizes this gives 1, 2, 4 and 4, so 9 knots test the upper limit.
    const std::size_t m = std::min<std::size_t>(n - 1, 4);
    // With n = 3 and m = 2 the padded row is k1 k2, k0 k1 k2, k0 k1.
    std::vector<Vec4f> padded(knots.end() - static_cast<std::ptrdiff_t>(m), knots.end());
    padded.insert(padded.end(), knots.begin(), knots.end());
    padded.insert(padded.end(), knots.begin(), knots.begin() + static_cast<std::ptrdiff_t>(m));
    Outputs open(padded.size()), looped(n);
    Bezier::ComputeSmoothControlPoints(padded, open.ctrl1, open.ctrl2);
    Bezier::ComputeSmoothControlPointsLooped(knots, looped.ctrl1, looped.ctrl2);
    // Knot i sits at m + i in the padded row. The looped solver must match these entries to the
    // last bit.
    for (std::size_t i = 0; i < n; ++i) {
      EXPECT_EQ(looped.ctrl1[i], open.ctrl1[m + i]) << i;
      EXPECT_EQ(looped.ctrl2[i], open.ctrl2[m + i]) << i;
    }
  }
}

// Derivatives of segment (p0, p1, p2, p3) at its start and end.
float FirstAtStart(float p0, float p1) { return 3 * (p1 - p0); }
float FirstAtEnd(float p2, float p3) { return 3 * (p3 - p2); }
float SecondAtStart(float p0, float p1, float p2) { return 6 * (p0 - 2 * p1 + p2); }
float SecondAtEnd(float p1, float p2, float p3) { return 6 * (p1 - 2 * p2 + p3); }

TEST(Bezier, RandomCurvesAreSmoothAtTheirKnots) {
  // The fixed seed produces the same curves on each run with a given library, so a failing round
  // can be repeated.
  std::mt19937 rng(20270101);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  constexpr double kTolerance = 1e-4;
  for (int round = 0; round < 20; ++round) {
    // Rounds 0 to 11 use 3 to 14 knots, then the sizes start again at 3. Three is the least that
    // gives an open curve an inner knot.
    const std::size_t n = 3 + static_cast<std::size_t>(round) % 12;
    std::vector<Vec4f> k(n);
    for (Vec4f& v : k) v = {value(rng), value(rng), value(rng), value(rng)};
    Outputs open(n), looped(n);
    Bezier::ComputeSmoothControlPoints(k, open.ctrl1, open.ctrl2);
    Bezier::ComputeSmoothControlPointsLooped(k, looped.ctrl1, looped.ctrl2);
    for (int c = 0; c < 4; ++c) {
      SCOPED_TRACE(testing::Message() << "round " << round << " component " << c);
      const auto& a = open.ctrl1;
      const auto& b = open.ctrl2;
      // Open: segment i is (k[i], a[i], b[i], k[i+1]), i < n − 1.
      for (std::size_t i = 1; i + 1 < n; ++i) {
        // Where two segments meet, slope and curvature must agree, otherwise the curve has a kink
        // or a jump in its bending.
        EXPECT_NEAR(FirstAtEnd(b[i - 1][c], k[i][c]), FirstAtStart(k[i][c], a[i][c]), kTolerance) << i;
        EXPECT_NEAR(SecondAtEnd(a[i - 1][c], b[i - 1][c], k[i][c]), SecondAtStart(k[i][c], a[i][c], b[i][c]),
                    kTolerance)
            << i;
      }
      // The open curve has no neighbour at its two ends, and its second derivative is zero there
      // instead.
      EXPECT_NEAR(SecondAtStart(k[0][c], a[0][c], b[0][c]), 0.0, kTolerance);
      EXPECT_NEAR(SecondAtEnd(a[n - 2][c], b[n - 2][c], k[n - 1][c]), 0.0, kTolerance);
      // Closed: segment i runs to k[(i + 1) mod n]; smooth where segment
      // i − 1 meets segment i, i = 1 to n − 1 (at knot 0 only as far as the
      // padding reaches).
      const auto& la = looped.ctrl1;
      const auto& lb = looped.ctrl2;
      // Knot 0, where the last segment meets the first, is left out, because the limited padding
      // makes the join there only approximate.
      for (std::size_t i = 1; i < n; ++i) {
        EXPECT_NEAR(FirstAtEnd(lb[i - 1][c], k[i][c]), FirstAtStart(k[i][c], la[i][c]), kTolerance) << i;
        EXPECT_NEAR(SecondAtEnd(la[i - 1][c], lb[i - 1][c], k[i][c]), SecondAtStart(k[i][c], la[i][c], lb[i][c]),
                    kTolerance)
            << i;
      }
    }
  }
}

TEST(Bezier, ShortOutputsAreRefusedUntouched) {
  const std::vector<Vec4f> knots{Knot(0), Knot(1), Knot(2)};
  // Both solvers have the same signature, so one loop can run the same checks through a function
  // pointer.
  for (auto solve : {&Bezier::ComputeSmoothControlPoints, &Bezier::ComputeSmoothControlPointsLooped}) {
    Outputs shortFirst(3), shortSecond(3);
    // Two entries are as many as the open solver would fill for three knots, yet it still refuses.
    // The outputs must be at least as long as the knots, whatever number gets written.
    shortFirst.ctrl1.pop_back();
    shortSecond.ctrl2.pop_back();
    EXPECT_THROW(solve(knots, shortFirst.ctrl1, shortFirst.ctrl2), std::invalid_argument);
    EXPECT_THROW(solve(knots, shortSecond.ctrl1, shortSecond.ctrl2), std::invalid_argument);
    EXPECT_THROW(solve(knots, {}, {}), std::invalid_argument);
    // The longer array of each pair is checked as well: both lengths are tested before the first
    // write.
    for (const Outputs* o : {&shortFirst, &shortSecond}) {
      for (const Vec4f& v : o->ctrl1) EXPECT_EQ(v, kSentinel);
      for (const Vec4f& v : o->ctrl2) EXPECT_EQ(v, kSentinel);
    }
  }
}

}  // namespace
