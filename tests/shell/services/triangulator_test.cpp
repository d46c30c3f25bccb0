// Ear clipping: exact index lists for known outlines, complete clockwise
// meshes for random simple polygons, and nothing at all for outlines that
// cannot be cut.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "shell/services/Triangulator.h"

namespace {

using engine::Vec2f;
using vesko::Triangulator;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

using Outline = std::vector<Vec2f>;
using Indices = std::vector<int32_t>;

// Twice the signed area, in double precision: positive counter-clockwise.
double TwiceArea(Vec2f a, Vec2f b, Vec2f c) {
  return (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
         (static_cast<double>(b.y) - a.y) * (static_cast<double>(c.x) - a.x);
}

double TwiceArea(const Outline& o) {
  double sum = 0;
  for (std::size_t p = o.size() - 1, q = 0; q < o.size(); p = q++)
    sum += static_cast<double>(o[p].x) * o[q].y - static_cast<double>(o[q].x) * o[p].y;
  return sum;
}

TEST(Triangulator, KnownOutlinesGiveTheirIndexLists) {
  struct Row {
    const char* name;
    Outline points;
    Indices expected;
  };
  const Row rows[] = {
      {"empty", {}, {}},
      {"one point", {{0, 0}}, {}},
      {"two points", {{0, 0}, {1, 0}}, {}},
      {"triangle", {{0, 0}, {1, 0}, {0, 1}}, {1, 0, 2}},
      {"square counter-clockwise", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {3, 2, 1, 1, 0, 3}},
      {"square clockwise", {{0, 1}, {1, 1}, {1, 0}, {0, 0}}, {0, 1, 2, 2, 3, 0}},
      // Corner 3 lies on the edges of the first two candidate ears (at
      // corners 0 and 1): the inclusive test blocks both, so the first ear
      // is the one at corner 2.
      {"concave", {{0, 0}, {2, 0}, {2, 2}, {1, 1}, {0, 2}}, {3, 1, 0, 0, 4, 3, 3, 2, 1}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(Triangulator::GenerateIndices(r.points), r.expected);
  }
}

// A failure must not pass for a mesh: what cannot be cut completely gives
// nothing, whichever way round it is listed.
TEST(Triangulator, OutlinesThatCannotBeCutGiveNothing) {
  struct Row {
    const char* name;
    Outline points;
  };
  const Row rows[] = {
      {"collinear", {{0, 0}, {1, 1}, {2, 2}}},
      {"collinear, longer", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {1.5f, 0}}},
      {"coincident", {{1, 1}, {1, 1}, {1, 1}, {1, 1}}},
      {"bow-tie", {{0, 0}, {1, 1}, {1, 0}, {0, 1}}},
      {"first point repeated at the end", {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}},
      {"a corner listed twice", {{0, 0}, {2, 0}, {2, 0}, {2, 2}, {0, 2}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(Triangulator::GenerateIndices(r.points), Indices{});
    const Outline reversed(r.points.rbegin(), r.points.rend());
    EXPECT_EQ(Triangulator::GenerateIndices(reversed), Indices{});
  }
}

// Star-shaped about the origin, so simple: corners at increasing angles
// with random radii.
Outline Star(std::mt19937& rng, int n) {
  std::uniform_real_distribution<float> radius(0.3f, 2.0f);
  std::uniform_real_distribution<float> jitter(0.1f, 0.9f);
  Outline o;
  for (int i = 0; i < n; ++i) {
    const float angle =
        (static_cast<float>(i) + jitter(rng)) * 2.0f * std::numbers::pi_v<float> / static_cast<float>(n);
    const float r = radius(rng);
    o.push_back({r * std::cos(angle), r * std::sin(angle)});
  }
  return o;
}

TEST(Triangulator, SimplePolygonsGiveCompleteClockwiseMeshes) {
  std::mt19937 rng(15);
  for (int round = 0; round < 60; ++round) {
    const int n = 3 + round % 37;
    Outline o = Star(rng, n);
    if (round % 2 == 1) o = Outline(o.rbegin(), o.rend());  // clockwise too
    SCOPED_TRACE(testing::Message() << "round " << round << ", " << n << " corners");
    const Indices indices = Triangulator::GenerateIndices(o);
    ASSERT_EQ(indices.size(), static_cast<std::size_t>(3 * (n - 2)));
    double area = 0;
    for (std::size_t i = 0; i < indices.size(); i += 3) {
      for (std::size_t j = i; j < i + 3; ++j) ASSERT_TRUE(indices[j] >= 0 && indices[j] < n) << indices[j];
      const double twice = TwiceArea(o[indices[i]], o[indices[i + 1]], o[indices[i + 2]]);
      EXPECT_LT(twice, 0.0) << "triangle " << i / 3 << " is not clockwise";
      area -= twice;
    }
    EXPECT_NEAR(area, std::fabs(TwiceArea(o)), 1e-4 * std::fabs(TwiceArea(o)));
  }
}

// Not-a-number coordinates make every comparison false; whatever comes out
// is still a list of valid indices, complete or empty.
TEST(Triangulator, NotANumberGivesValidIndicesCompleteOrEmpty) {
  const Outline outlines[] = {
      {{kNaN, 0}, {1, 0}, {1, 1}, {0, 1}},
      {{0, 0}, {1, 0}, {1, kNaN}, {0, 1}, {-1, 0.5f}},
      {{kNaN, kNaN}, {kNaN, kNaN}, {kNaN, kNaN}},
      {{0, 0}, {2, 0}, {2, 2}, {kNaN, 1}, {0, 2}},
  };
  for (const Outline& o : outlines) {
    const Indices indices = Triangulator::GenerateIndices(o);
    const int n = static_cast<int>(o.size());
    EXPECT_TRUE(indices.empty() || indices.size() == static_cast<std::size_t>(3 * (n - 2))) << indices.size();
    for (int32_t i : indices) EXPECT_TRUE(i >= 0 && i < n) << i;
  }
}

}  // namespace
