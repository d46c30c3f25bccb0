// The vector helpers as scripts call them: one table of calls with their
// exact single-precision results, run through the wrappers in the real V8,
// plus the member table and the geometry the angles stand for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/core.h"
#include "platform/script/script.h"
#include "shell/boot/binding/ScriptBindingRegistry.h"
#include "shell/services/GeometryWrappers.h"
#include "shell/services/VectorHelper.h"
#include "tests/support/script_test_support.h"

namespace {

using engine::Quatf;
using engine::Vec3f;
using engine::script::MemberKind;
using StaticWrappers::ScriptBindingRegistry;
using StaticWrappers::Vesko_VectorHelper_Wrap;
using vesko::VectorHelper;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

std::vector<float> Q(Quatf q) { return {q.x, q.y, q.z, q.w}; }

TEST(GeometryTables, VectorHelperTableInOrderWithoutConstructor) {
  using W = Vesko_VectorHelper_Wrap;
  constexpr auto M = MemberKind::Method;
  vesko::test::ExpectMemberTable(
      ScriptBindingRegistry::GetMemberTable_Vesko_VectorHelper_Wrap(),
      {
          {"RotateToNormal_static", "RotateToNormal", true, M, W::F_RotateToNormal, nullptr},
          {"ClosestPointOnSegment_static", "ClosestPointOnSegment", true, M, W::F_ClosestPointOnSegment, nullptr},
          {"ProjectOntoPlane_static", "ProjectOntoPlane", true, M, W::F_ProjectOntoPlane, nullptr},
          {"Abs_static", "Abs", true, M, W::F_Abs, nullptr},
          {"AlmostZero_static", "AlmostZero", true, M, W::F_AlmostZero, nullptr},
          {"Angle_static", "Angle", true, M, W::F_Angle, nullptr},
          {"SignedAngle_static", "SignedAngle", true, M, W::F_SignedAngle, nullptr},
          {"SafeFromToRotation_static", "SafeFromToRotation", true, M, W::F_SafeFromToRotation, nullptr},
      });
}

class VectorHelperScript : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::Reset();
    env = engine::script::ScriptEnvironment::Create(
        std::make_shared<engine::script::DefaultModuleLoader>(std::vector<std::filesystem::path>{}), -1);
  }
  void TearDown() override {
    env->Dispose();
    engine::Engine::Reset();
  }
  // The result of `call` (on VectorHelper, with v(x, y, z) for a vector) as
  // floats: a number or truth value as one, a vector as three, a
  // quaternion as four. Minus zero keeps its sign.
  std::vector<float> Call(const std::string& call) {
    const std::string text = vesko::test::RunScript(*env, R"(
      const H = Vesko.VectorHelper, V = Engine.Vec3f;
      const v = (x, y, z) => new V(x, y, z);
      const up = V.up, right = V.right, forward = V.forward, zero = V.zero;
      const num = (x) => (Object.is(x, -0) ? "-0" : String(Number(x)));
      const r = )" + call + R"(;
      if (typeof r !== "object") return num(r);
      return (r instanceof Engine.Quatf ? [r.x, r.y, r.z, r.w] : [r.x, r.y, r.z]).map(num).join(" ");)");
    std::vector<float> out;
    std::istringstream words(text);
    for (std::string w; words >> w;) {
      char* end = nullptr;
      const double d = std::strtod(w.c_str(), &end);
      if (*end != '\0') {
        ADD_FAILURE() << call << " gave " << text;
        return {};
      }
      // Each result is a float widened exactly: narrowing back loses nothing.
      EXPECT_TRUE(std::isnan(d) || static_cast<double>(static_cast<float>(d)) == d) << call << ": " << w;
      out.push_back(static_cast<float>(d));
    }
    return out;
  }
  std::unique_ptr<engine::script::ScriptEnvironment> env;
};

struct Case {
  const char* call;
  std::vector<float> expected;
};

bool SameFloat(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

TEST_F(VectorHelperScript, ResultsAreExactSinglePrecision) {
  const Vec3f up = Vec3f::up();
  const Case cases[] = {
      // Nearly parallel vectors keep their angle (an arccosine gives 0).
      {"H.Angle(v(1, 0, 0), v(1, 1e-4, 0))", {0.0057295780f}},
      {"H.Angle(v(3, 4, 0), v(3, 4, 0))", {0.0f}},
      {"H.Angle(v(3, 4, 0), v(-3, -4, 0))", {180.0f}},
      {"H.Angle(v(0, 0, 2), v(0, 5, 0))", {90.0f}},
      // Too short to have a direction: the zero vector.
      {"H.Angle(zero, v(1, 0, 0))", {90.0f}},
      {"H.Angle(v(0.00001, 0, 0), v(0, 2, 0))", {90.0f}},
      {"H.Angle(v(1e-6, 0, 0), v(0, 1e-6, 0))", {0.0f}},
      {"H.Angle(zero, zero)", {0.0f}},
      {"H.Angle(v(NaN, 0, 0), v(1, 0, 0))", {90.0f}},
      // Left-handed, y up: right to forward is a turn to the left.
      {"H.SignedAngle(right, forward, up)", {-90.0f}},
      {"H.SignedAngle(forward, right, up)", {90.0f}},
      {"H.SignedAngle(v(2, 0, 1), v(2, 0, 1), up)", {0.0f}},
      {"H.SignedAngle(v(2, 0, 1), v(-2, 0, -1), up)", {180.0f}},
      {"H.SignedAngle(right, forward, zero)", {90.0f}},
      // Strict tests on squared lengths; epsilon 0 catches nothing.
      {"H.AlmostZero(v(0.5, 0, 0), 0.5)", {0.0f}},
      {"H.AlmostZero(v(0.25, 0.25, 0.25), 0.5)", {1.0f}},
      {"H.AlmostZero(zero, 0)", {0.0f}},
      // Narrowed on both sides: 0.1f · 0.1f is not below itself.
      {"H.AlmostZero(v(0.1, 0, 0), 0.1)", {0.0f}},
      {"H.ClosestPointOnSegment(v(5, 1, 0), zero, v(2, 0, 0), 0.001)", {1.0f}},
      {"H.ClosestPointOnSegment(v(-5, 1, 0), zero, v(2, 0, 0), 0.001)", {0.0f}},
      {"H.ClosestPointOnSegment(v(1, 7, 0), zero, v(2, 0, 0), 0.001)", {0.5f}},
      // The squared length 0.25 is compared with epsilon itself.
      {"H.ClosestPointOnSegment(v(0.4, 0, 0), zero, v(0.5, 0, 0), 0.3)", {0.0f}},
      {"H.ClosestPointOnSegment(v(0.4, 0, 0), zero, v(0.5, 0, 0), 0.2)", {0.8f}},
      {"H.ClosestPointOnSegment(v(3, 3, 3), v(1, 1, 1), v(1, 1, 1), 0)", {kNaN}},
      {"H.ProjectOntoPlane(v(1, 2, 3), v(0, 1, 0))", {1.0f, 0.0f, 3.0f}},
      // A normal of length 2 takes off four times the component along it.
      {"H.ProjectOntoPlane(v(1, 2, 3), v(0, 2, 0))", {1.0f, -6.0f, 3.0f}},
      {"H.Abs(v(-1, -0, 2.5))", {1.0f, 0.0f, 2.5f}},
      {"H.RotateToNormal(up)", {0.0f, 0.0f, 0.0f, 1.0f}},
      {"H.RotateToNormal(v(0, 0, 3))", Q(Quatf::FromToRotation(up, {0, 0, 1}))},
      // Opposite vectors turn half way round up, parallel ones not at all.
      {"H.SafeFromToRotation(v(1, 2, 3), v(-1, -2, -3), up, 0.001)", Q(Quatf::AngleAxis(180.0f, up))},
      {"H.SafeFromToRotation(v(1, 2, 3), v(1, 2, 3), up, 0.001)", Q(Quatf::AngleAxis(0.0f, up))},
      // Also below the engine's shortest axis, where epsilon alone lets the
      // cross product through.
      {"H.SafeFromToRotation(v(1, 2, 3), v(-1, -2, -3), up, 0)", Q(Quatf::AngleAxis(180.0f, up))},
      {"H.SafeFromToRotation(right, v(-1, 1e-7, 0), up, 1e-8)",
       Q(Quatf::AngleAxis(VectorHelper::Angle({1, 0, 0}, {-1, 1e-7f, 0}), up))},
      {"H.SafeFromToRotation(right, forward, up, 0.001)", Q(Quatf::AngleAxis(90.0f, {0, -1, 0}))},
      // Anything that is not a vector reads as zero; extra arguments are
      // ignored, missing ones read as undefined.
      {"H.Angle(5, v(1, 0, 0))", {90.0f}},
      {"H.Abs('x')", {0.0f, 0.0f, 0.0f}},
      {"H.Abs(new Engine.Vec2f(-1, -2))", {0.0f, 0.0f, 0.0f}},
      {"H.AlmostZero(null, 1, 2, 3)", {1.0f}},
      {"H.AlmostZero(zero)", {0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    const std::vector<float> got = Call(c.call);
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i)
      EXPECT_TRUE(SameFloat(got[i], c.expected[i])) << i << ": " << got[i] << " != " << c.expected[i];
  }
}

TEST_F(VectorHelperScript, ArgumentsAreCopiesAndNewIsRefused) {
  EXPECT_EQ(vesko::test::RunScript(*env, R"(
      const a = new Engine.Vec3f(-1, -2, -3);
      const b = Vesko.VectorHelper.Abs(a);
      b.x = 9;
      return [a.x, b.x, Vesko.VectorHelper.Abs(a).x, b instanceof Engine.Vec3f].join(" ");)"),
            "-1 9 1 true");
  EXPECT_EQ(
      vesko::test::RunScript(*env, "try { new Vesko.VectorHelper(); return 'made'; } catch (e) { return e.message; }"),
      "[binding] Vesko.VectorHelper has no constructor: scripts cannot create one");
}

// The angles mean what a left-handed, y-up caller expects: turning a by
// SignedAngle(a, b, up) about up brings it onto b, and the safe rotation
// turns v1 onto v2.
TEST(VectorHelper, RotationsTurnOneVectorOntoTheOther) {
  const Vec3f up = Vec3f::up();
  const std::pair<Vec3f, Vec3f> flat[] = {
      {{1, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}}, {{1, 0, 1}, {-1, 0, 0.2f}}, {{3, 0, -1}, {-2, 0, -5}}};
  for (const auto& [a, b] : flat) {
    const Vec3f turned = Quatf::AngleAxis(VectorHelper::SignedAngle(a, b, up), up) * a;
    EXPECT_TRUE(engine::ApproxEqual(turned.normalized(), b.normalized(), 1e-5f)) << a.x << "," << a.z;
  }
  const std::pair<Vec3f, Vec3f> any[] = {
      {{1, 2, 3}, {-4, 0.5f, 2}}, {{0, 1, 0}, {0, -1, 0.001f}}, {{2, 0, 0}, {0, 7, 0}}};
  for (const auto& [a, b] : any) {
    const Vec3f turned = VectorHelper::SafeFromToRotation(a, b, up, 0.001f) * a;
    EXPECT_TRUE(engine::ApproxEqual(turned.normalized(), b.normalized(), 1e-4f)) << a.x << "," << b.x;
    const Vec3f n = VectorHelper::RotateToNormal(a) * up;
    EXPECT_TRUE(engine::ApproxEqual(n, a.normalized(), 1e-5f));
  }
}

}  // namespace
