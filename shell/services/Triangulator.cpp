#include "shell/services/Triangulator.h"

#include <algorithm>
#include <cstddef>

namespace vesko {

using engine::Vec2f;

namespace {
constexpr int kCornersPerTriangle = 3;
// Attempts allowed per ear, per remaining corner, before the outline counts
// as one that cannot be cut.
constexpr int kAttemptsPerCorner = 2;
}  // namespace

float Triangulator::Area(std::span<const Vec2f> points) {
  const std::size_t n = points.size();
  float area = 0.0f;
  for (std::size_t p = n - 1, q = 0; q < n; p = q++) area += points[p].x * points[q].y - points[q].x * points[p].y;
  return area * 0.5f;
}

bool Triangulator::InsideTriangle(Vec2f A, Vec2f B, Vec2f C, Vec2f P) {
  const float acrossBC = (C.x - B.x) * (P.y - B.y) - (C.y - B.y) * (P.x - B.x);
  const float acrossAB = (B.x - A.x) * (P.y - A.y) - (B.y - A.y) * (P.x - A.x);
  const float acrossCA = (A.x - C.x) * (P.y - C.y) - (A.y - C.y) * (P.x - C.x);
  return acrossBC >= 0.0f && acrossAB >= 0.0f && acrossCA >= 0.0f;
}

bool Triangulator::Snip(std::span<const Vec2f> points, int u, int v, int w, int n, std::span<const int32_t> V) {
  const Vec2f A = points[static_cast<std::size_t>(V[static_cast<std::size_t>(u)])];
  const Vec2f B = points[static_cast<std::size_t>(V[static_cast<std::size_t>(v)])];
  const Vec2f C = points[static_cast<std::size_t>(V[static_cast<std::size_t>(w)])];
  // Convex only when the cross product is strictly positive.
  if (engine::Mathf::Epsilon() > (B.x - A.x) * (C.y - A.y) - (B.y - A.y) * (C.x - A.x)) return false;
  for (int p = 0; p < n; ++p) {
    if (p == u || p == v || p == w) continue;
    if (InsideTriangle(A, B, C, points[static_cast<std::size_t>(V[static_cast<std::size_t>(p)])])) return false;
  }
  return true;
}

std::vector<int32_t> Triangulator::GenerateIndices(std::span<const Vec2f> points) {
  const int n = static_cast<int>(std::min<std::size_t>(points.size(), INT32_MAX));
  if (n < kCornersPerTriangle || points.size() != static_cast<std::size_t>(n)) return {};

  // The working list runs counter-clockwise.
  std::vector<int32_t> V(static_cast<std::size_t>(n));
  const bool counterClockwise = Area(points) > 0.0f;
  for (int i = 0; i < n; ++i) V[static_cast<std::size_t>(i)] = counterClockwise ? i : n - 1 - i;

  std::vector<int32_t> indices;
  indices.reserve(static_cast<std::size_t>(n - 2) * kCornersPerTriangle);
  int nv = n;
  int count = kAttemptsPerCorner * nv;
  for (int v = nv - 1; nv > 2;) {
    // No ear within the allowed attempts: not a simple polygon. A partial
    // mesh would pass the failure off as a result, so give nothing.
    if (count <= 0) return {};
    --count;
    const int u = v < nv ? v : 0;
    v = u + 1 < nv ? u + 1 : 0;
    const int w = v + 1 < nv ? v + 1 : 0;
    if (Snip(points, u, v, w, nv, V)) {
      indices.push_back(V[static_cast<std::size_t>(u)]);
      indices.push_back(V[static_cast<std::size_t>(v)]);
      indices.push_back(V[static_cast<std::size_t>(w)]);
      V.erase(V.begin() + v);
      --nv;
      count = kAttemptsPerCorner * nv;
    }
  }
  // Ears come off counter-clockwise; reversed, every triangle runs clockwise.
  std::reverse(indices.begin(), indices.end());
  return indices;
}

}  // namespace vesko
