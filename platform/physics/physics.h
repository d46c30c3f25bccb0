// 2D colliders and the point test, without simulation: a collider says
// whether a world point lies in its shape. Shapes are given in the
// collider's own space (plus its offset), placed by its object's matrix, and
// tested in the world's x-y plane (z dropped).
//
// Everything here runs on the engine's main thread.
#pragma once

#include <memory>
#include <vector>

#include "platform/core/core.h"

namespace engine {

// Even-odd test of `p` against every path together, so a path inside another
// is a hole. Edges are half-open: a point on a left or bottom edge is inside,
// on a right or top edge outside. A path of fewer than three points adds
// nothing; a NaN point is outside.
bool PointInPaths(const std::vector<std::vector<Vec2f>>& paths, Vec2f p);
bool PointInPath(const Vec2f* points, size_t count, Vec2f p);

class Collider2D : public SceneComponent {
 public:
  Vec2f offset() const { return offset_; }
  void SetOffset(Vec2f offset) { offset_ = offset; }

  // Whether the world point lies in the shape. A collider that is disabled,
  // whose object is inactive or that belongs to no object holds nothing.
  bool OverlapPoint(Vec2f worldPoint) const;

 protected:
  Collider2D() = default;
  // The test in world space; the collider is known to be active here.
  virtual bool ContainsWorld(const Mat4f& localToWorld, Vec2f worldPoint) const = 0;
  // A local point plus the offset, placed by the matrix, z dropped.
  Vec2f Place(const Mat4f& localToWorld, Vec2f local) const;

  Vec2f offset_{0, 0};
};

class BoxCollider2D final : public Collider2D {
 public:
  BoxCollider2D() = default;
  Vec2f size() const { return size_; }
  void SetSize(Vec2f size) { size_ = size; }

 protected:
  bool ContainsWorld(const Mat4f& localToWorld, Vec2f worldPoint) const override;

 private:
  ENGINE_COMPONENT(BoxCollider2D);
  Vec2f size_{1, 1};
};

class CircleCollider2D final : public Collider2D {
 public:
  CircleCollider2D() = default;
  float radius() const { return radius_; }
  void SetRadius(float radius) { radius_ = radius; }

 protected:
  // The centre is placed by the matrix; the radius grows with the larger of
  // the object's x and y scale. The rim counts as inside.
  bool ContainsWorld(const Mat4f& localToWorld, Vec2f worldPoint) const override;

 private:
  ENGINE_COMPONENT(CircleCollider2D);
  float radius_ = 0.5f;
};

class PolygonCollider2D final : public Collider2D {
 public:
  // A new collider holds one path: a square of side 1 around its centre.
  PolygonCollider2D();

  // Path 0.
  const std::vector<Vec2f>& points() const { return paths_.front(); }
  void SetPoints(std::vector<Vec2f> points) { paths_.front() = std::move(points); }
  // At least one path always exists (path 0, possibly empty).
  int pathCount() const { return static_cast<int>(paths_.size()); }
  // Fewer than 1: std::invalid_argument; new paths are empty.
  void SetPathCount(int count);
  // Out of range: std::out_of_range. The reference lives until the path
  // count changes.
  const std::vector<Vec2f>& GetPath(int index) const;
  void SetPath(int index, std::vector<Vec2f> points);
  const std::vector<std::vector<Vec2f>>& paths() const { return paths_; }

 protected:
  bool ContainsWorld(const Mat4f& localToWorld, Vec2f worldPoint) const override;

 private:
  ENGINE_COMPONENT(PolygonCollider2D);
  size_t CheckedIndex(int index) const;
  // Scene files carry path 0 as "points".
  std::vector<std::vector<Vec2f>> paths_;
  mutable std::vector<Vec2f> placed_;  // scratch of the world test
};

namespace Physics2D {
// The first active collider of the loaded scenes holding the world point
// (scene order, depth first), or null.
std::shared_ptr<Collider2D> OverlapPoint(Vec2f worldPoint);
// Every active collider holding it, in the same order.
std::vector<std::shared_ptr<Collider2D>> OverlapPointAll(Vec2f worldPoint);
}  // namespace Physics2D

}  // namespace engine
