// Cameras, the screen and rays: what the engine needs of rendering without
// drawing anything. A camera looks along its object's forward (+z), y up;
// screen points are in pixels from the bottom left, with z the distance in
// front of the camera along its view, in world units.
//
// Everything here runs on the engine's main thread.
#pragma once

#include <memory>
#include <vector>

#include "platform/assets/assets.h"
#include "platform/core/core.h"

namespace engine {

// A half-line: origin and a unit direction.
struct Ray {
  Vec3f origin{0, 0, 0};
  Vec3f direction{0, 0, 1};

  Ray() = default;
  // The direction is normalised.
  Ray(Vec3f origin, Vec3f direction) : origin(origin), direction(direction.normalized()) {}
  Vec3f GetPoint(float distance) const { return origin + direction * distance; }
};

// The player's screen in pixels (the player's --screen WxH sets it).
namespace Screen {
inline constexpr int kDefaultWidth = 1080;
inline constexpr int kDefaultHeight = 1920;
int width();
int height();
// Sizes below 1: std::invalid_argument.
void SetResolution(int width, int height);
}  // namespace Screen

class Camera final : public SceneComponent {
 public:
  static constexpr const char* kMainCameraTag = "MainCamera";

  Camera() = default;

  // The first enabled camera of the loaded scenes (active objects, scene
  // order, depth first) whose object is tagged "MainCamera"; null when none.
  static std::shared_ptr<Camera> main();
  // Every enabled camera on an active object, in the same order.
  static std::vector<std::shared_ptr<Camera>> allCameras();

  bool orthographic() const { return orthographic_; }
  void SetOrthographic(bool value) { orthographic_ = value; }
  // Half the view's height in world units (orthographic).
  float orthographicSize() const { return orthographicSize_; }
  void SetOrthographicSize(float value) { orthographicSize_ = value; }
  // Vertical field of view in degrees (perspective).
  float fieldOfView() const { return fieldOfView_; }
  void SetFieldOfView(float value) { fieldOfView_ = value; }
  float nearClipPlane() const { return nearClipPlane_; }
  void SetNearClipPlane(float value) { nearClipPlane_ = value; }
  float farClipPlane() const { return farClipPlane_; }
  void SetFarClipPlane(float value) { farClipPlane_ = value; }
  // Cameras with a higher depth draw later, on top.
  float depth() const { return depth_; }
  void SetDepth(float value) { depth_ = value; }

  // What Render() fills the target with before drawing.
  ColorRGBA backgroundColor() const { return backgroundColor_; }
  void SetBackgroundColor(ColorRGBA color) { backgroundColor_ = color; }
  // The target Render() draws into; null (the default) draws nowhere.
  // Lifetime: shared.
  const std::shared_ptr<RenderTexture>& targetTexture() const { return targetTexture_; }
  void SetTargetTexture(std::shared_ptr<RenderTexture> target) { targetTexture_ = std::move(target); }
  // Draws the enabled renderers of the loaded scenes into the target now,
  // once: the background, then by sorting order, far to near (see
  // platform/render/renderers.h). Without a live target: nothing.
  void Render();
  int64_t renderCount() const { return renderCount_; }

  // The whole screen.
  int pixelWidth() const { return Screen::width(); }
  int pixelHeight() const { return Screen::height(); }
  float aspect() const { return static_cast<float>(pixelWidth()) / static_cast<float>(pixelHeight()); }

  // The view's half width and half height at `distance` in front of the
  // camera (the same at every distance when orthographic).
  Vec2f HalfExtentsAt(float distance) const;

  // The ray from the near plane through the screen point (its z is unused).
  Ray ScreenPointToRay(Vec3f screenPoint) const;
  // The world point shown at (x, y), screenPoint.z in front of the camera.
  Vec3f ScreenToWorldPoint(Vec3f screenPoint) const;
  // The screen point of a world point; z is its distance in front of the
  // camera along the view (negative behind it).
  Vec3f WorldToScreenPoint(Vec3f worldPoint) const;

 private:
  ENGINE_COMPONENT(Camera);
  // Camera space ignores the object's scale. A camera on no object sits at
  // the origin looking along +z.
  Vec3f Position() const;
  Quatf Rotation() const;

  bool orthographic_ = false;
  float orthographicSize_ = 5.0f;
  float fieldOfView_ = 60.0f;
  float nearClipPlane_ = 0.3f;
  float farClipPlane_ = 1000.0f;
  float depth_ = 0.0f;
  ColorRGBA backgroundColor_{0.19f, 0.3f, 0.47f, 0.0f};
  std::shared_ptr<RenderTexture> targetTexture_;
  int64_t renderCount_ = 0;
};

}  // namespace engine
