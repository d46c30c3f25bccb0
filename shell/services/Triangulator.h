// Ear clipping of a simple 2D polygon into the index list of a flat mesh.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/math/math.h"

namespace vesko {

class Triangulator final {
 public:
  Triangulator() = delete;

  // `points` are the polygon's corners in order along its outline, in
  // either direction (x right, y up); the outline closes from the last point
  // back to the first, so the first point must not be repeated at the end.
  // Gives three indices into `points` per triangle, every triangle wound
  // clockwise, the last triangle found first: 3·(n − 2) indices in all. An
  // outline that cannot be cut completely (fewer than three points, all
  // collinear, self-intersecting, repeated points, which are compared by
  // position in the list, not by coordinates) gives an empty list, never
  // part of a mesh.
  static std::vector<int32_t> GenerateIndices(std::span<const engine::Vec2f> points);

 private:
  // The signed area, positive for a counter-clockwise outline.
  static float Area(std::span<const engine::Vec2f> points);
  // Whether the corner at position v of `V` (between positions u and w) is
  // an ear: strictly convex and no other of the first n corners inside it.
  static bool Snip(std::span<const engine::Vec2f> points, int u, int v, int w, int n, std::span<const int32_t> V);
  // Inclusive: points on an edge or a corner count as inside.
  static bool InsideTriangle(engine::Vec2f A, engine::Vec2f B, engine::Vec2f C, engine::Vec2f P);
};

}  // namespace vesko
