// Conventions of the math types: y up, left-handed, degrees, Euler z-x-y.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>

#include "platform/math/math.h"

using namespace engine;

namespace {

TEST(Math, EulerAppliesZThenXThenY) {
  const Quatf q = Quatf::Euler(30, 60, 45);
  const Quatf composed =
      Quatf::AngleAxis(60, Vec3f::up()) * Quatf::AngleAxis(30, Vec3f::right()) * Quatf::AngleAxis(45, Vec3f::forward());
  EXPECT_TRUE(ApproxEqual(q, composed));
  const Vec3f p{1, 2, 3};
  EXPECT_TRUE(ApproxEqual(q * p, composed * p, 1e-4f));
  // Left-handed, y up: +90 about y turns forward (z) into right (x).
  EXPECT_TRUE(ApproxEqual(Quatf::Euler(0, 90, 0) * Vec3f::forward(), Vec3f::right()));
  // +90 about x turns up into forward.
  EXPECT_TRUE(ApproxEqual(Quatf::Euler(90, 0, 0) * Vec3f::up(), Vec3f::forward()));
  // +90 about z turns right into up.
  EXPECT_TRUE(ApproxEqual(Quatf::Euler(0, 0, 90) * Vec3f::right(), Vec3f::up()));
}

TEST(Math, EulerAnglesRoundTrip) {
  const Vec3f cases[] = {{10, 20, 30}, {0, 0, 0}, {80, 170, 350}, {300, 45, 5}, {0, 270, 0}};
  for (const Vec3f e : cases) {
    const Quatf q = Quatf::Euler(e);
    const Vec3f back = q.eulerAngles();
    EXPECT_TRUE(ApproxEqual(Quatf::Euler(back), q, 1e-5f)) << e.x << " " << e.y << " " << e.z;
    EXPECT_GE(back.x, 0.0f);
    EXPECT_LT(back.y, 360.0f);
  }
}

TEST(Math, RotationHelpers) {
  const Quatf r = Quatf::FromToRotation({1, 0, 0}, {0, 1, 0});
  EXPECT_TRUE(ApproxEqual(r * Vec3f{1, 0, 0}, {0, 1, 0}));
  const Quatf opposite = Quatf::FromToRotation({0, 0, 1}, {0, 0, -1});
  EXPECT_TRUE(ApproxEqual(opposite * Vec3f{0, 0, 1}, {0, 0, -1}));
  EXPECT_EQ(Quatf::FromToRotation({0, 0, 0}, {1, 0, 0}), Quatf::identity());
  EXPECT_TRUE(ApproxEqual(Quatf::LookRotation({1, 0, 0}) * Vec3f::forward(), {1, 0, 0}));
  EXPECT_NEAR(Quatf::Angle(Quatf::identity(), Quatf::Euler(0, 90, 0)), 90.0f, 1e-3f);
  EXPECT_TRUE(ApproxEqual(Quatf::Inverse(r) * (r * Vec3f{3, 4, 5}), {3, 4, 5}, 1e-4f));
  EXPECT_TRUE(ApproxEqual(Quatf::Slerp(Quatf::identity(), Quatf::Euler(0, 90, 0), 0.5f), Quatf::Euler(0, 45, 0)));
  EXPECT_NEAR(Vec3f::Angle({1, 0, 0}, {0, 1, 0}), 90.0f, 1e-4f);
  EXPECT_EQ(Vec3f::Cross({1, 0, 0}, {0, 1, 0}), (Vec3f{0, 0, 1}));
}

TEST(Math, MatricesAndRects) {
  const Mat4f m = Mat4f::TRS({1, 2, 3}, Quatf::Euler(0, 90, 0), {2, 2, 2});
  EXPECT_TRUE(ApproxEqual(m.MultiplyPoint3x4({0, 0, 1}), {3, 2, 3}, 1e-5f));
  EXPECT_TRUE(ApproxEqual(m.inverse().MultiplyPoint3x4({3, 2, 3}), {0, 0, 1}, 1e-5f));
  EXPECT_EQ(Mat4f::Scale({0, 1, 1}).inverse(), Mat4f::zero());
  EXPECT_EQ(Mat4f::identity() * m, m);
  const RectF r{0, 0, 10, 5};
  EXPECT_TRUE(r.Contains({0, 0}));
  EXPECT_FALSE(r.Contains({10, 5}));
  EXPECT_TRUE((RectF{10, 5, -10, -5}).Contains({5, 2}));
  EXPECT_EQ(r.center(), (Vec2f{5, 2.5f}));
  EXPECT_TRUE(r.Overlaps({9, 4, 3, 3}));
  EXPECT_EQ(Vec3f{}.normalized(), Vec3f::zero());
}

// Our builds keep subnormals, so the smallest positive float is the
// smallest subnormal, bit pattern 1; nothing positive lies below it.
TEST(Math, EpsilonIsTheSmallestPositiveFloat) {
  const float e = Mathf::Epsilon();
  EXPECT_EQ(e, std::numeric_limits<float>::denorm_min());
  EXPECT_EQ(std::bit_cast<uint32_t>(e), 1u);
  volatile float v = e;
  EXPECT_EQ(v / 2.0f, 0.0f);
  EXPECT_EQ(Mathf::Epsilon(), e);
}

}  // namespace
