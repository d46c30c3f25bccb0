// Cameras, the screen and rays: the main camera, and the conversions
// between screen and world points in both projections.
#include "platform/render/render.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using engine::Camera;
using engine::Vec3f;

// Checks how the main camera is chosen and how cameras convert between pixels, world points and
// rays. The fixture fixes the screen at 1000 by 500, so the aspect ratio is 2 and expected
// positions can be worked out by hand. Screen points carry the distance in front of the camera as
// z. Because the screen size is static state, the default resolution is put back after each test.
class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::Reset();
    engine::Screen::SetResolution(1000, 500);
  }
  void TearDown() override {
    engine::Engine::Reset();
    engine::Screen::SetResolution(engine::Screen::kDefaultWidth, engine::Screen::kDefaultHeight);
  }
  static std::shared_ptr<Camera> MakeCamera(const std::string& name, const std::string& tag) {
    auto o = engine::SceneObject::Create(name);
    o->SetTag(tag);
    return o->AddComponent<Camera>();
  }
};

void ExpectNear(Vec3f a, Vec3f b, float eps = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// The untagged camera is created first, so creation order alone cannot make it the main one.
// Disabling the component and deactivating its object each remove a camera from both main() and
// allCameras(), which leaves just the untagged camera at the end.
TEST_F(RenderTest, MainIsTheFirstEnabledCameraTaggedMainCamera) {
  EXPECT_EQ(Camera::main(), nullptr);
  auto untagged = MakeCamera("Side", engine::SceneObject::kUntagged);
  auto first = MakeCamera("First", Camera::kMainCameraTag);
  auto second = MakeCamera("Second", Camera::kMainCameraTag);
  EXPECT_EQ(Camera::main(), first);
  first->SetEnabled(false);
  EXPECT_EQ(Camera::main(), second);
  second->sceneObject()->SetActive(false);
  EXPECT_EQ(Camera::main(), nullptr);
  EXPECT_EQ(Camera::allCameras().size(), 1u);
  EXPECT_EQ(Camera::allCameras().front(), untagged);
}

TEST_F(RenderTest, AnOrthographicCameraMapsTheScreenOntoItsView) {
  auto cam = MakeCamera("Cam", Camera::kMainCameraTag);
  cam->SetOrthographic(true);
  // The size is half the view's height, so with an aspect ratio of 2 the half width is 10.
  cam->SetOrthographicSize(5);
  cam->transform()->SetPosition({10, 20, -10});
  // 1000x500: the view is 20 wide and 10 high around (10, 20).
  ExpectNear(cam->ScreenToWorldPoint({0, 0, 10}), {0, 15, 0});
  ExpectNear(cam->ScreenToWorldPoint({1000, 500, 10}), {20, 25, 0});
  ExpectNear(cam->WorldToScreenPoint({10, 20, 5}), {500, 250, 15});
  // A point behind the camera is still converted; its negative z, -12 - (-10) = -2, is what tells
  // it apart.
  ExpectNear(cam->WorldToScreenPoint({10, 20, -12}), {500, 250, -2});
  const engine::Ray ray = cam->ScreenPointToRay({750, 125, 0});
  ExpectNear(ray.direction, {0, 0, 1});
  // Pixel (750, 125) lies a quarter of the view right of and below the centre: 10 + 5 = 15 and 20
  // - 2.5 = 17.5. Orthographic rays are parallel and start on the near plane.
  ExpectNear(ray.origin, {15, 17.5f, -10 + cam->nearClipPlane()});
}

TEST_F(RenderTest, APerspectiveCameraRoundTripsScreenPointsAtAnyDistance) {
  auto cam = MakeCamera("Cam", Camera::kMainCameraTag);
  cam->SetFieldOfView(90);
  cam->transform()->SetPosition({1, 2, 3});
  cam->transform()->SetLocalEulerAngles({0, 90, 0});  // looks along +x
  // At distance 4 the view is 8 high and 16 wide.
  ExpectNear(cam->ScreenToWorldPoint({500, 500, 4}), {5, 6, 3});
  // Facing +x, the right of the screen points along -z. The right edge at distance 4 is 8 away
  // from the centre, so z is 3 - 8 = -5.
  ExpectNear(cam->ScreenToWorldPoint({1000, 250, 4}), {5, 2, -5});
  struct Case {
    Vec3f screen;
  };
  for (const Case& c : {Case{{0, 0, 1}}, Case{{123, 456, 7.5f}}, Case{{999, 1, 300}}}) {
    ExpectNear(cam->WorldToScreenPoint(cam->ScreenToWorldPoint(c.screen)), c.screen, 2e-2f);
  }
  // The ray through a screen point passes the world points shown there.
  const engine::Ray ray = cam->ScreenPointToRay({200, 100, 0});
  const Vec3f far = cam->ScreenToWorldPoint({200, 100, 50});
  const Vec3f toFar = (far - ray.origin).normalized();
  ExpectNear(toFar, ray.direction);
  EXPECT_NEAR(ray.direction.magnitude(), 1.0f, 1e-5f);
}

// A refused size leaves the current one in place, so the height is still 500 after both failures.
TEST_F(RenderTest, TheScreenRefusesSizesBelowOnePixel) {
  EXPECT_EQ(engine::Screen::width(), 1000);
  EXPECT_THROW(engine::Screen::SetResolution(0, 10), std::invalid_argument);
  EXPECT_THROW(engine::Screen::SetResolution(10, -1), std::invalid_argument);
  EXPECT_EQ(engine::Screen::height(), 500);
}

TEST_F(RenderTest, TheTagTravelsThroughSceneFiles) {
  auto o = engine::SceneObject::Create("Cam");
  EXPECT_EQ(o->tag(), "Untagged");
  o->SetTag(Camera::kMainCameraTag);
  o->AddComponent<Camera>()->SetDepth(3);
  const std::string text = engine::SceneFile::SaveText(engine::SceneManager::GetActiveScene());
  // The reset discards the original camera, so the one found after loading must come from the
  // saved text. Finding it through main() proves that the tag survived.
  engine::Engine::Reset();
  engine::SceneManager::LoadScene("Loaded", [&](engine::Scene& s) { engine::SceneFile::LoadText(s, text); });
  auto main = Camera::main();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->depth(), 3);
  EXPECT_EQ(main->sceneObject()->Name(), "Cam");
}

}  // namespace
