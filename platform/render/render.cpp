/*
 * Holds the screen size and converts between screen pixels and world space for a camera. The
 * conversions share the -1..1 view coordinates and HalfExtentsAt, then apply or undo the camera's
 * rotation and position. The size is one shared value read at each call, so a new resolution takes
 * effect with the next conversion.
 */
#include "platform/render/render.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace engine {

namespace {
struct ScreenSize {
  int width = Screen::kDefaultWidth;
  int height = Screen::kDefaultHeight;
};
ScreenSize& TheScreen() {
  static ScreenSize size;
  return size;
}
}  // namespace

namespace Screen {
int width() { return TheScreen().width; }
int height() { return TheScreen().height; }
void SetResolution(int width, int height) {
  // Keeps the divisors in ToViewport and Camera::aspect above zero.
  if (width < 1 || height < 1) {
    throw std::invalid_argument("screen size " + std::to_string(width) + "x" + std::to_string(height) +
                                " is not at least 1x1");
  }
  TheScreen() = {width, height};
}
}  // namespace Screen

// ------------------------------------------------------------------ cameras

std::vector<std::shared_ptr<Camera>> Camera::allCameras() {
  std::vector<std::shared_ptr<Camera>> out;
  for (auto& c : FindObjectsOfType<Camera>()) {
    if (c->enabled()) out.push_back(std::move(c));
  }
  return out;
}

std::shared_ptr<Camera> Camera::main() {
  for (auto& c : FindObjectsOfType<Camera>()) {
    if (c->enabled() && c->sceneObject()->tag() == kMainCameraTag) return c;
  }
  return nullptr;
}

Vec3f Camera::Position() const { return transform() ? transform()->position() : Vec3f{0, 0, 0}; }
Quatf Camera::Rotation() const { return transform() ? transform()->rotation() : Quatf::identity(); }

Vec2f Camera::HalfExtentsAt(float distance) const {
  if (orthographic_) return {orthographicSize_ * aspect(), orthographicSize_};
  // Half the angle spans the axis to the top edge: 60 degrees at distance 10 gives 5.77 high and,
  // at 1080x1920, 3.25 wide.
  const float halfHeight = std::tan(fieldOfView_ * kDeg2Rad / 2.0f) * distance;
  return {halfHeight * aspect(), halfHeight};
}

namespace {
// Screen pixels to -1..1 across the view.
Vec2f ToViewport(Vec3f s) {
  // At width 1080, x = 0 gives -1, 540 gives 0 and 1080 gives 1.
  return {s.x / static_cast<float>(Screen::width()) * 2.0f - 1.0f,
          s.y / static_cast<float>(Screen::height()) * 2.0f - 1.0f};
}
}  // namespace

Ray Camera::ScreenPointToRay(Vec3f screenPoint) const {
  const Vec2f v = ToViewport(screenPoint);
  const Vec2f half = HalfExtentsAt(nearClipPlane_);
  const Vec3f local{v.x * half.x, v.y * half.y, nearClipPlane_};
  const Quatf rot = Rotation();
  const Vec3f origin = Position() + rot * local;
  // Orthographic rays are parallel; only their origins differ from pixel to pixel.
  if (orthographic_) return Ray(origin, rot * Vec3f::forward());
  // Extents grow linearly with distance, so the point at distance 1 lies on the same line as the
  // near-plane point.
  const Vec2f unit = HalfExtentsAt(1.0f);
  return Ray(origin, rot * Vec3f{v.x * unit.x, v.y * unit.y, 1.0f});
}

Vec3f Camera::ScreenToWorldPoint(Vec3f screenPoint) const {
  const Vec2f v = ToViewport(screenPoint);
  // In perspective, z = 0 makes both extents 0, so every pixel maps to the camera's own position.
  const Vec2f half = HalfExtentsAt(screenPoint.z);
  return Position() + Rotation() * Vec3f{v.x * half.x, v.y * half.y, screenPoint.z};
}

Vec3f Camera::WorldToScreenPoint(Vec3f worldPoint) const {
  const Vec3f local = Quatf::Inverse(Rotation()) * (worldPoint - Position());
  // Behind a perspective camera the extents turn negative and x and y come out mirrored, so
  // callers must look at the sign of z before using them.
  const Vec2f half = HalfExtentsAt(local.z);
  const float vx = local.x / half.x;
  const float vy = local.y / half.y;
  return {(vx + 1.0f) / 2.0f * static_cast<float>(Screen::width()),
          (vy + 1.0f) / 2.0f * static_cast<float>(Screen::height()), local.z};
}

ENGINE_REGISTER_COMPONENT(Camera, "Engine.Camera", field("orthographic", &Camera::orthographic_),
                          field("orthographicSize", &Camera::orthographicSize_),
                          field("fieldOfView", &Camera::fieldOfView_), field("nearClipPlane", &Camera::nearClipPlane_),
                          field("farClipPlane", &Camera::farClipPlane_), field("depth", &Camera::depth_),
                          field("backgroundColor", &Camera::backgroundColor_));

}  // namespace engine
