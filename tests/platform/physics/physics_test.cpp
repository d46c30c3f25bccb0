// The 2D colliders' point test: the even-odd rule with half-open edges,
// holes, placement by the object's matrix, and what counts as outside.
#define BOOST_ALLOW_DEPRECATED_HEADERS
#include "platform/physics/physics.h"

#include <gtest/gtest.h>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/linestring.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

using engine::Vec2f;
using engine::Vec3f;

// Checks which points 2D colliders contain, first through the bare PointInPaths function and then
// through collider components and the scene-wide Physics2D queries. The PointInPaths tests need no
// engine state, while the PhysicsTest fixture resets the engine before and after each test. A
// point reaches a collider in world space and is tested against the shape as placed by the
// object's position, rotation and scale. A large random comparison with Boost.Geometry backs up
// the hand-picked cases.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class PhysicsTest : public ::testing::Test {
 protected:
  void SetUp() override { engine::Engine::Reset(); }
  void TearDown() override { engine::Engine::Reset(); }
};

const std::vector<Vec2f> kSquare = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};

// With half-open edges, a point on the border between two abutting squares belongs to exactly one
// of them: (10, 5) is outside this square but would lie on the left edge of a square starting at x
// 10. A NaN coordinate counts as outside.
TEST(PointInPaths, CountsLeftAndBottomEdgesInAndRightAndTopEdgesOut) {
  struct Case {
    Vec2f p;
    bool inside;
  };
  const Case cases[] = {
      {{5, 5}, true},     {{0, 5}, true},     {{5, 0}, true},   {{0, 0}, true},   {{10, 5}, false},
      {{5, 10}, false},   {{10, 10}, false},  {{10, 0}, false}, {{0, 10}, false}, {{-0.001f, 5}, false},
      {{kNaN, 5}, false}, {{5, kNaN}, false}, {{11, 5}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.p.x << "," << c.p.y);
    EXPECT_EQ(engine::PointInPaths({kSquare}, c.p), c.inside);
  }
}

// Paths combine by parity: (5, 5) lies in both the square and the hole, an even count, so it is
// outside. At (7, 5) the hole's right edge is excluded, which leaves the square alone and makes
// the point inside. Paths of two points enclose nothing, even for a point lying on their segment.
TEST(PointInPaths, TreatsAPathInsideAnotherAsAHoleAndIgnoresShortPaths) {
  const std::vector<Vec2f> hole = {{3, 3}, {7, 3}, {7, 7}, {3, 7}};
  const std::vector<std::vector<Vec2f>> paths = {kSquare, hole, {{20, 20}, {30, 30}}};
  EXPECT_TRUE(engine::PointInPaths(paths, {1, 1}));
  EXPECT_FALSE(engine::PointInPaths(paths, {5, 5}));
  // The hole's own left edge belongs to the hole.
  EXPECT_FALSE(engine::PointInPaths(paths, {3, 5}));
  EXPECT_TRUE(engine::PointInPaths(paths, {7, 5}));
  EXPECT_FALSE(engine::PointInPaths({{{0, 0}, {10, 0}}}, {5, 0}));
  EXPECT_FALSE(engine::PointInPaths({}, {0, 0}));
}

// A 64-point star, as the hit shapes of game art tend to be: concave and
// with many edges.
std::vector<Vec2f> Star(int points, float outer, float inner) {
  std::vector<Vec2f> out;
  for (int i = 0; i < points; ++i) {
    // Even indices are tips and odd ones notches. With 64 points the angle grows by 5.625 degrees
    // each time, so the vertices run counter-clockwise, as the Boost polygon below expects.
    const float r = i % 2 == 0 ? outer : inner;
    const float a = static_cast<float>(i) * 2.0f * 3.14159265f / static_cast<float>(points);
    out.push_back({r * std::cos(a), r * std::sin(a)});
  }
  return out;
}

TEST(PointInPaths, AgreesWithBoostGeometryWithinOffTheEdges) {
  namespace bg = boost::geometry;
  using BPoint = bg::model::d2::point_xy<double>;
  const std::vector<Vec2f> star = Star(64, 100, 40);
  bg::model::polygon<BPoint, false> poly;  // counter-clockwise
  bg::model::linestring<BPoint> edges;     // the distance to an area is 0 inside it
  for (const Vec2f& v : star) {
    bg::append(poly.outer(), BPoint(v.x, v.y));
    bg::append(edges, BPoint(v.x, v.y));
  }
  // A linestring does not close itself. Without this repeated first vertex, the distance to the
  // last edge would be missed and points on it would not be skipped.
  bg::append(edges, BPoint(star.front().x, star.front().y));
  // Boost's polygon is closed by default, and correct() adds the missing closing vertex.
  bg::correct(poly);
  // The fixed seed makes a failure repeatable with the same standard library.
  std::mt19937 rng(7);
  // The range goes beyond the outer radius of 100, so points outside the whole outline are drawn
  // too.
  std::uniform_real_distribution<float> coord(-120, 120);
  int inside = 0;
  constexpr int kPoints = 200000;
  for (int i = 0; i < kPoints; ++i) {
    const Vec2f p{coord(rng), coord(rng)};
    const BPoint bp(p.x, p.y);
    if (bg::distance(bp, edges) < 1e-4) continue;  // on an edge: the rules differ there by design
    const bool expected = bg::within(bp, poly);
    ASSERT_EQ(engine::PointInPaths({star}, p), expected) << p.x << "," << p.y;
    inside += expected ? 1 : 0;
  }
  // Guards against a comparison made almost entirely of outside points. The star's area is about
  // 12546 of the sampled 57600, so roughly 43600 of the 200000 points should fall inside, well
  // above the 20000 asked for.
  EXPECT_GT(inside, kPoints / 10);
}

TEST_F(PhysicsTest, CollidersArePlacedByTheirObjectsMatrixWithZDropped) {
  auto o = engine::SceneObject::Create("Shape");
  o->transform().SetPosition({100, 50, 7});
  o->transform().SetLocalScale({2, 3, 1});
  o->transform().SetLocalEulerAngles({0, 0, 90});
  auto box = o->AddComponent<engine::BoxCollider2D>();
  box->SetSize({4, 2});
  box->SetOffset({1, 0});
  // Local x (-1..3 with the offset) runs along world y scaled by 2; local
  // y (-1..1) along world -x scaled by 3.
  EXPECT_TRUE(box->OverlapPoint({100, 52}));
  EXPECT_TRUE(box->OverlapPoint({100, 55.9f}));
  EXPECT_FALSE(box->OverlapPoint({100, 56.1f}));
  EXPECT_FALSE(box->OverlapPoint({100, 47.9f}));
  EXPECT_TRUE(box->OverlapPoint({97.1f, 50}));
  EXPECT_FALSE(box->OverlapPoint({96.9f, 50}));

  auto c = engine::SceneObject::Create("Round");
  c->transform().SetPosition({-10, 0, -3});
  c->transform().SetLocalScale({1, 4, 1});
  auto circle = c->AddComponent<engine::CircleCollider2D>();
  circle->SetRadius(1);
  EXPECT_TRUE(circle->OverlapPoint({-14, 0}));  // the larger scale grows the radius; the rim counts
  EXPECT_FALSE(circle->OverlapPoint({-14.1f, 0}));

  auto p = engine::SceneObject::Create("Poly");
  p->transform().SetPosition({0, 0, 50});
  auto poly = p->AddComponent<engine::PolygonCollider2D>();
  // A new polygon collider has one path, so the count has to grow before index 1 can be set.
  poly->SetPathCount(2);
  poly->SetPath(0, kSquare);
  poly->SetPath(1, {{3, 3}, {7, 3}, {7, 7}, {3, 7}});
  EXPECT_TRUE(poly->OverlapPoint({1, 1}));
  EXPECT_FALSE(poly->OverlapPoint({5, 5}));
  // Both paths have four points, so a result of 4 rather than 8 shows that points() returns a
  // single path.
  EXPECT_EQ(poly->points().size(), 4u);
}

TEST_F(PhysicsTest, DisabledInactiveOrDetachedCollidersHoldNothing) {
  auto o = engine::SceneObject::Create("Shape");
  auto box = o->AddComponent<engine::BoxCollider2D>();
  EXPECT_TRUE(box->OverlapPoint({0, 0}));
  EXPECT_FALSE(box->OverlapPoint({kNaN, 0}));
  box->SetEnabled(false);
  EXPECT_FALSE(box->OverlapPoint({0, 0}));
  // Enabled again first, so that the next check fails to hit because of the inactive object alone.
  box->SetEnabled(true);
  o->SetActive(false);
  EXPECT_FALSE(box->OverlapPoint({0, 0}));
  // Built without a scene object, so it has no transform to be placed by; the query has to answer
  // false instead of failing.
  engine::BoxCollider2D detached;
  EXPECT_FALSE(detached.OverlapPoint({0, 0}));
}

TEST_F(PhysicsTest, APolygonColliderKeepsAtLeastOnePathAndChecksIndices) {
  engine::PolygonCollider2D poly;
  EXPECT_EQ(poly.pathCount(), 1);
  EXPECT_EQ(poly.points().size(), 4u);  // a unit square until set
  EXPECT_THROW(poly.SetPathCount(0), std::invalid_argument);
  EXPECT_THROW(poly.GetPath(1), std::out_of_range);
  EXPECT_THROW(poly.SetPath(-1, {}), std::out_of_range);
  // Growing the count adds empty paths; they can be read at once and enclose nothing until set.
  poly.SetPathCount(3);
  EXPECT_TRUE(poly.GetPath(2).empty());
}

// A is created before B and both cover the origin, so the single query returns A's collider and
// the full query lists B's second. Box and circle go through the same search. Deactivating A moves
// the single result on to B, and a miss gives null.
TEST_F(PhysicsTest, OverlapPointFindsActiveCollidersInSceneOrder) {
  auto a = engine::SceneObject::Create("A");
  auto b = engine::SceneObject::Create("B");
  auto boxA = a->AddComponent<engine::BoxCollider2D>();
  auto boxB = b->AddComponent<engine::CircleCollider2D>();
  auto far = engine::SceneObject::Create("Far");
  far->transform().SetPosition({50, 0, 0});
  far->AddComponent<engine::BoxCollider2D>();
  EXPECT_EQ(engine::Physics2D::OverlapPoint({0, 0}), boxA);
  const auto all = engine::Physics2D::OverlapPointAll({0, 0});
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1], boxB);
  a->SetActive(false);
  EXPECT_EQ(engine::Physics2D::OverlapPoint({0, 0}), boxB);
  EXPECT_EQ(engine::Physics2D::OverlapPoint({20, 20}), nullptr);
}

}  // namespace
