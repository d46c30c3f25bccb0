/*
 * Decides whether a world point lies in a box, circle or polygon collider, by counting edge
 * crossings or, for circles, by comparing distances. A query walks the loaded colliders;
 * OverlapPoint turns away inactive ones and NaN points, then passes the object's matrix to the
 * shape's own ContainsWorld, which places the shape in the world and tests there. World shapes are
 * worked out anew for each query, so moving an object or changing a shape needs no cache update.
 */
#include "platform/physics/physics.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace engine {

bool PointInPath(const Vec2f* points, size_t count, Vec2f p) {
  if (count < 3) return false;
  // Crossings of the ray from p towards +x. An edge counts when it spans p's
  // height with its lower end at or below p and its upper end above, which
  // keeps left and bottom edges in and right and top edges out.
  bool inside = false;
  // Starting from the last point closes the outline, so a path need not repeat its first point.
  const Vec2f* prev = &points[count - 1];
  for (size_t i = 0; i < count; ++i) {
    const Vec2f& cur = points[i];
    // A horizontal edge has both ends on the same side and is skipped, so the division below never
    // gets equal heights.
    if ((cur.y > p.y) != (prev->y > p.y)) {
      // Double precision keeps the crossing exact enough that a point on an
      // edge lands on the side the rule says.
      const double t = (static_cast<double>(p.y) - cur.y) / (static_cast<double>(prev->y) - cur.y);
      const double x = cur.x + t * (static_cast<double>(prev->x) - cur.x);
      // On a unit square around 0, p = (-0.5, 0) passes only the right edge's test and is inside;
      // p = (0.5, 0) passes neither and is outside.
      if (static_cast<double>(p.x) < x) inside = !inside;
    }
    prev = &cur;
  }
  return inside;
}

bool PointInPaths(const std::vector<std::vector<Vec2f>>& paths, Vec2f p) {
  if (std::isnan(p.x) || std::isnan(p.y)) return false;
  bool inside = false;
  for (const auto& path : paths) {
    if (PointInPath(path.data(), path.size(), p)) inside = !inside;
  }
  return inside;
}

// ------------------------------------------------------------------ colliders

bool Collider2D::OverlapPoint(Vec2f worldPoint) const {
  if (!isActiveAndEnabled() || !transform()) return false;
  if (std::isnan(worldPoint.x) || std::isnan(worldPoint.y)) return false;
  return ContainsWorld(transform()->localToWorldMatrix(), worldPoint);
}

Vec2f Collider2D::Place(const Mat4f& localToWorld, Vec2f local) const {
  // The offset is added before the matrix, so it turns and scales with the object: offset (1, 0)
  // at scale 2 moves the shape 2 units.
  const Vec3f w = localToWorld.MultiplyPoint3x4({local.x + offset_.x, local.y + offset_.y, 0});
  return {w.x, w.y};
}

bool BoxCollider2D::ContainsWorld(const Mat4f& m, Vec2f p) const {
  const float hx = size_.x / 2.0f;
  const float hy = size_.y / 2.0f;
  // The corners must run round the box in order, or the outline would cross itself. Either winding
  // works, so mirrored objects need no special case.
  const Vec2f corners[] = {Place(m, {-hx, -hy}), Place(m, {hx, -hy}), Place(m, {hx, hy}), Place(m, {-hx, hy})};
  return PointInPath(corners, std::size(corners), p);
}

bool CircleCollider2D::ContainsWorld(const Mat4f& m, Vec2f p) const {
  const Vec2f centre = Place(m, {0, 0});
  // Relies on OverlapPoint having checked that transform() is not null.
  const Vec3f scale = transform()->lossyScale();
  // Mirroring must not make the radius negative: radius 0.5 at scale (-3, 2) gives 1.5.
  const float r = radius_ * std::max(std::fabs(scale.x), std::fabs(scale.y));
  return (p - centre).sqrMagnitude() <= r * r;
}

PolygonCollider2D::PolygonCollider2D() : paths_{{{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}}} {}

size_t PolygonCollider2D::CheckedIndex(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= paths_.size()) {
    throw std::out_of_range("path index " + std::to_string(index) + " is out of range (count " +
                            std::to_string(paths_.size()) + ")");
  }
  return static_cast<size_t>(index);
}

void PolygonCollider2D::SetPathCount(int count) {
  // points(), SetPoints and the registered "points" field all use paths_.front(), which needs a
  // path to exist.
  if (count < 1) throw std::invalid_argument("a polygon collider keeps at least one path");
  paths_.resize(static_cast<size_t>(count));
}

const std::vector<Vec2f>& PolygonCollider2D::GetPath(int index) const { return paths_[CheckedIndex(index)]; }

void PolygonCollider2D::SetPath(int index, std::vector<Vec2f> points) {
  paths_[CheckedIndex(index)] = std::move(points);
}

bool PolygonCollider2D::ContainsWorld(const Mat4f& m, Vec2f p) const {
  bool inside = false;
  for (const auto& path : paths_) {
    // The scratch buffer is resized for each path, so no points of a longer earlier path remain.
    placed_.resize(path.size());
    for (size_t i = 0; i < path.size(); ++i) placed_[i] = Place(m, path[i]);
    // Parity runs across paths: a point in an island within a hole flips three times and is inside
    // again.
    if (PointInPath(placed_.data(), placed_.size(), p)) inside = !inside;
  }
  return inside;
}

ENGINE_REGISTER_COMPONENT(BoxCollider2D, "Engine.BoxCollider2D", field("offset", &BoxCollider2D::offset_),
                          field("size", &BoxCollider2D::size_));
ENGINE_REGISTER_COMPONENT(CircleCollider2D, "Engine.CircleCollider2D", field("offset", &CircleCollider2D::offset_),
                          field("radius", &CircleCollider2D::radius_));
ENGINE_REGISTER_COMPONENT(PolygonCollider2D, "Engine.PolygonCollider2D", field("offset", &PolygonCollider2D::offset_),
                          FieldInfo{"points", &FieldTypeOf<std::vector<Vec2f>>(), [](SceneComponent& c) -> void* {
                                      return &static_cast<PolygonCollider2D&>(c).paths_.front();
                                    }});

// ------------------------------------------------------------------ queries

namespace Physics2D {
std::vector<std::shared_ptr<Collider2D>> OverlapPointAll(Vec2f worldPoint) {
  std::vector<std::shared_ptr<Collider2D>> out;
  for (auto& c : FindObjectsOfType<Collider2D>()) {
    if (c->OverlapPoint(worldPoint)) out.push_back(std::move(c));
  }
  return out;
}
std::shared_ptr<Collider2D> OverlapPoint(Vec2f worldPoint) {
  for (auto& c : FindObjectsOfType<Collider2D>()) {
    if (c->OverlapPoint(worldPoint)) return c;
  }
  return nullptr;
}
}  // namespace Physics2D

}  // namespace engine
