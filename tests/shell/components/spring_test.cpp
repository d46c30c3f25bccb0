// The spring mover in a real engine, stepped with Engine::RunFrame(0.02f),
// on root objects (whose world position is their own): the trajectory, the
// rest and snap rules, the guard against diverging constants, the scene
// fields and the script surface through the real V8.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/core.h"
#include "platform/script/script.h"
#include "shell/boot/binding/ScriptBindingRegistry.h"
#include "shell/components/Spring.h"
#include "shell/components/SpringWrappers.h"
#include "tests/support/script_test_support.h"

namespace {

using engine::Engine;
using engine::Vec3f;
using vesko::Spring;

constexpr float kFrame = 0.02f;

class SpringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine::Reset();
    engine::SceneManager::SetActiveScene(engine::SceneManager::CreateScene("spring-test"));
  }
  void TearDown() override {
    if (env) env->Dispose();
    Engine::Reset();
  }
  // A root object at `at` with a spring that has run its start step.
  std::shared_ptr<Spring> RestingSpring(Vec3f at = {0, 0, 0}, const char* name = "Mover") {
    auto object = engine::SceneObject::Create(name);
    object->transform().SetPosition(at);
    auto spring = object->AddComponent<Spring>();
    Engine::RunFrame(kFrame);
    return spring;
  }
  static Vec3f Position(const Spring& s) { return s.transform()->position(); }
  // Frames until the spring rests (at most `limit`).
  static int FramesToRest(const Spring& s, int limit = 1000) {
    int frames = 0;
    while (s.enabled() && frames < limit) {
      Engine::RunFrame(kFrame);
      ++frames;
    }
    return frames;
  }
  std::string Js(std::string_view source) {
    if (!env)
      env = engine::script::ScriptEnvironment::Create(
          std::make_shared<engine::script::DefaultModuleLoader>(std::vector<std::filesystem::path>{}), -1);
    return vesko::test::RunScript(*env, source);
  }
  std::unique_ptr<engine::script::ScriptEnvironment> env;
};

TEST_F(SpringTest, ANewSpringHasItsDefaultsAndStandsStillAfterItsStartStep) {
  auto object = engine::SceneObject::Create("Mover");
  object->transform().SetPosition({1, 2, 3});
  auto spring = object->AddComponent<Spring>();
  EXPECT_EQ(spring->mass, 1.0f);
  EXPECT_EQ(spring->stiffness, 2.0f);
  EXPECT_EQ(spring->damping, 1.0f);
  EXPECT_EQ(spring->speed, 10.0f);
  EXPECT_EQ(spring->epsilon, 0.001f);
  EXPECT_EQ(spring->to, Vec3f(0, 0, 0));
  EXPECT_EQ(spring->velocity, Vec3f(0, 0, 0));
  EXPECT_TRUE(spring->enabled());
  Engine::RunFrame(kFrame);
  EXPECT_FALSE(spring->enabled());
  EXPECT_EQ(Position(*spring), Vec3f(1, 2, 3));
}

// One semi-implicit Euler step per frame over speed × frame time, summed in
// this order; from rest at 0 towards 1 the default spring rests after 45
// frames and lands exactly on the target.
TEST_F(SpringTest, MoveToFollowsTheSpringFrameByFrameAndLandsExactlyOnTheTarget) {
  auto spring = RestingSpring();
  spring->MoveTo({1, 0, 0});
  EXPECT_TRUE(spring->enabled());
  EXPECT_EQ(spring->to, Vec3f(1, 0, 0));
  float p = 0, v = 0;
  const float k = 10.0f * kFrame;
  int frames = 0;
  while (spring->enabled() && frames < 100) {
    Engine::RunFrame(kFrame);
    ++frames;
    const float f = (p - 1.0f) * -2.0f - v * 1.0f;
    v = v + (f / 1.0f) * k;
    p = p + v * k;
    SCOPED_TRACE(frames);
    EXPECT_EQ(spring->velocity.x, v);
    if (spring->enabled()) {
      EXPECT_EQ(Position(*spring), Vec3f(p, 0, 0));
      EXPECT_NE(p, 1.0f);
    }
  }
  EXPECT_EQ(frames, 45);
  EXPECT_EQ(Position(*spring), Vec3f(1, 0, 0));
  EXPECT_LT(v * v, 0.001f * 0.001f);
  // At rest it stays put.
  Engine::RunFrame(kFrame);
  EXPECT_EQ(Position(*spring), Vec3f(1, 0, 0));
}

// The start step must not cancel a motion that MoveTo started before it.
TEST_F(SpringTest, MoveToBeforeTheFirstFrameMovesFromThatFrame) {
  auto spring = engine::SceneObject::Create("Mover")->AddComponent<Spring>();
  spring->MoveTo({1, 0, 0});
  Engine::RunFrame(kFrame);
  EXPECT_TRUE(spring->enabled());
  // The first step from rest, with k = speed × frame time: v = 2k, p = v·k.
  const float k = 10.0f * kFrame;
  EXPECT_EQ(Position(*spring), Vec3f((2.0f * k) * k, 0, 0));
  EXPECT_EQ(FramesToRest(*spring), 44);
  EXPECT_EQ(Position(*spring), Vec3f(1, 0, 0));
}

TEST_F(SpringTest, MoveToWhereARestingSpringStandsSnapsWithoutMoving) {
  auto spring = RestingSpring({0.5f, 0, 0});
  spring->MoveTo({0.5005f, 0, 0});
  EXPECT_FALSE(spring->enabled());
  EXPECT_EQ(Position(*spring), Vec3f(0.5005f, 0, 0));
  EXPECT_EQ(spring->to, Vec3f(0.5005f, 0, 0));
  // Strict: an offset of exactly epsilon starts a motion.
  auto exact = RestingSpring({0, 0, 0}, "Exact");
  exact->epsilon = 0.5f;
  exact->MoveTo({0.5f, 0, 0});
  EXPECT_TRUE(exact->enabled());
  EXPECT_EQ(Position(*exact), Vec3f(0, 0, 0));
}

TEST_F(SpringTest, ANewTargetDuringAMotionKeepsTheVelocity) {
  auto spring = RestingSpring();
  spring->MoveTo({1, 0, 0});
  for (int i = 0; i < 5; ++i) Engine::RunFrame(kFrame);
  const Vec3f velocity = spring->velocity;
  const Vec3f position = Position(*spring);
  ASSERT_GT(velocity.x, 0.0f);
  spring->MoveTo({-3, 0, 2});
  EXPECT_EQ(spring->velocity, velocity);
  EXPECT_EQ(Position(*spring), position);
  EXPECT_EQ(spring->to, Vec3f(-3, 0, 2));
  EXPECT_TRUE(spring->enabled());
  FramesToRest(*spring);
  EXPECT_EQ(Position(*spring), Vec3f(-3, 0, 2));
}

TEST_F(SpringTest, MassZeroSuspendsTheStep) {
  auto spring = RestingSpring();
  spring->MoveTo({1, 0, 0});
  spring->mass = 0;
  for (int i = 0; i < 50; ++i) Engine::RunFrame(kFrame);
  EXPECT_TRUE(spring->enabled());
  EXPECT_EQ(Position(*spring), Vec3f(0, 0, 0));
  spring->mass = 1;
  EXPECT_EQ(FramesToRest(*spring), 45);
}

// With no time to integrate only the velocity test decides.
TEST_F(SpringTest, SpeedZeroKeepsAMovingSpringInPlaceAndLandsOneStartedFromRest) {
  auto moving = RestingSpring({0, 0, 0}, "Moving");
  moving->MoveTo({1, 0, 0});
  Engine::RunFrame(kFrame);
  const Vec3f position = Position(*moving), velocity = moving->velocity;
  moving->speed = 0;
  for (int i = 0; i < 10; ++i) Engine::RunFrame(kFrame);
  EXPECT_TRUE(moving->enabled());
  EXPECT_EQ(Position(*moving), position);
  EXPECT_EQ(moving->velocity, velocity);
  // A frame time of zero does the same.
  moving->speed = 10;
  Engine::RunFrame(0.0f);
  EXPECT_EQ(Position(*moving), position);

  auto still = RestingSpring({0, 0, 0}, "Still");
  still->speed = 0;
  still->MoveTo({5, 0, 0});
  Engine::RunFrame(kFrame);
  EXPECT_FALSE(still->enabled());
  EXPECT_EQ(Position(*still), Vec3f(5, 0, 0));
}

// The rest test looks at the velocity alone: an undamped overshoot that
// turns at about 2 ends there, on the target 1.
TEST_F(SpringTest, TheTurningPointOfAnOvershootEndsTheMotionOnTheTarget) {
  auto spring = RestingSpring();
  spring->damping = 0;
  spring->epsilon = 0.05f;
  spring->MoveTo({1, 0, 0});
  for (int i = 0; i < 10; ++i) Engine::RunFrame(kFrame);
  ASSERT_TRUE(spring->enabled());
  EXPECT_GT(Position(*spring).x, 1.9f);
  Engine::RunFrame(kFrame);
  EXPECT_FALSE(spring->enabled());
  EXPECT_EQ(Position(*spring), Vec3f(1, 0, 0));
}

TEST_F(SpringTest, ASmallMoveCompletesInOneFrame) {
  auto spring = RestingSpring({1, 1, 1});
  spring->MoveTo({1.002f, 1, 1});
  EXPECT_TRUE(spring->enabled());
  Engine::RunFrame(kFrame);
  EXPECT_FALSE(spring->enabled());
  EXPECT_EQ(Position(*spring), Vec3f(1.002f, 1, 1));
}

// Stiffness 1000 at speed 10 overflows to -inf in the 24th step and would
// stay NaN from then on; the spring stops on its target instead, says so
// once, and moves normally after the next MoveTo.
TEST_F(SpringTest, ADivergingStepPutsTheObjectOnTheTargetAndStops) {
  auto spring = RestingSpring();
  spring->stiffness = 1000;
  spring->MoveTo({1, 0, 0});
  engine::LogCapture log;
  for (int i = 0; i < 23; ++i) Engine::RunFrame(kFrame);
  ASSERT_TRUE(spring->enabled());
  EXPECT_EQ(log.Count(engine::LogLevel::Warning), 0u);
  Engine::RunFrame(kFrame);
  EXPECT_FALSE(spring->enabled());
  EXPECT_EQ(Position(*spring), Vec3f(1, 0, 0));
  EXPECT_EQ(spring->velocity, Vec3f(0, 0, 0));
  EXPECT_EQ(log.Count(engine::LogLevel::Warning), 1u);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "\"Mover\""));
  for (int i = 0; i < 5; ++i) Engine::RunFrame(kFrame);
  EXPECT_EQ(log.Count(engine::LogLevel::Warning), 1u);

  spring->stiffness = 2;
  spring->MoveTo({0, 0, 0});
  EXPECT_LT(FramesToRest(*spring), 100);
  EXPECT_EQ(Position(*spring), Vec3f(0, 0, 0));
}

TEST_F(SpringTest, TheSceneKeepsTheFiveConstantsOnly) {
  engine::Scene& scene = engine::SceneManager::GetActiveScene();
  engine::SceneFile::LoadText(scene, R"({"format": "vesko-scene", "version": 1, "objects": [
      {"name": "Mover", "components": [{"type": "Vesko.Spring", "fields":
        {"mass": 2, "stiffness": 3.5, "damping": 0.25, "speed": 4, "epsilon": 0.01}}]}]})");
  auto spring = engine::SceneObject::Find("Mover")->GetComponent<Spring>();
  ASSERT_NE(spring, nullptr);
  EXPECT_EQ(spring->mass, 2.0f);
  EXPECT_EQ(spring->stiffness, 3.5f);
  EXPECT_EQ(spring->damping, 0.25f);
  EXPECT_EQ(spring->speed, 4.0f);
  EXPECT_EQ(spring->epsilon, 0.01f);
  spring->to = {7, 8, 9};
  spring->velocity = {1, 1, 1};
  const std::string fields = engine::ComponentRegistry::Instance().ReadFields(*spring);
  EXPECT_NE(fields.find("\"stiffness\""), std::string::npos) << fields;
  EXPECT_EQ(fields.find("\"to\""), std::string::npos) << fields;
  EXPECT_EQ(fields.find("\"velocity\""), std::string::npos) << fields;
  const auto* info = engine::ComponentRegistry::Instance().Find("Vesko.Spring");
  ASSERT_NE(info, nullptr);
  std::vector<std::string> names;
  for (const auto& f : info->fields) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"mass", "stiffness", "damping", "speed", "epsilon"}));
  // Saved and read back into a fresh scene.
  const std::string saved = engine::SceneFile::SaveText(scene);
  Engine::Reset();
  engine::SceneManager::SetActiveScene(engine::SceneManager::CreateScene("again"));
  engine::SceneFile::LoadText(engine::SceneManager::GetActiveScene(), saved);
  auto again = engine::SceneObject::Find("Mover")->GetComponent<Spring>();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->stiffness, 3.5f);
  EXPECT_EQ(again->epsilon, 0.01f);
  EXPECT_EQ(again->to, Vec3f(0, 0, 0));
}

TEST(SpringTables, SpringTableInOrder) {
  using W = StaticWrappers::Vesko_Spring_Wrap;
  constexpr auto P = engine::script::MemberKind::Property;
  vesko::test::ExpectMemberTable(
      StaticWrappers::ScriptBindingRegistry::GetMemberTable_Vesko_Spring_Wrap(), W::Constructor,
      {
          {"MoveTo", "MoveTo", false, engine::script::MemberKind::Method, W::M_MoveTo, nullptr},
          {"mass", "mass", false, P, nullptr, W::G_mass, W::S_mass},
          {"stiffness", "stiffness", false, P, nullptr, W::G_stiffness, W::S_stiffness},
          {"damping", "damping", false, P, nullptr, W::G_damping, W::S_damping},
          {"speed", "speed", false, P, nullptr, W::G_speed, W::S_speed},
          {"epsilon", "epsilon", false, P, nullptr, W::G_epsilon, W::S_epsilon},
          {"to", "to", false, P, nullptr, W::G_to, W::S_to},
          {"velocity", "velocity", false, P, nullptr, W::G_velocity, W::S_velocity},
      });
}

TEST_F(SpringTest, ScriptsSetNarrowedNumbersAndCopiedVectors) {
  auto spring = RestingSpring();
  EXPECT_EQ(Js(R"(
      const s = Engine.SceneObject.Find("Mover").GetComponent(Vesko.Spring);
      s.mass = 0.1;
      const v = new Engine.Vec3f(1, 2, 3);
      s.to = v;
      v.x = 9;
      const got = s.to;
      got.y = 9;
      return [s.mass === Math.fround(0.1), s.to.x, s.to.y, s.enabled, s.velocity.x, s.epsilon === Math.fround(0.001)]
          .join(" ");)"),
            "true 1 2 false 0 true");
  // Setting `to` stored it without starting anything.
  EXPECT_EQ(spring->to, Vec3f(1, 2, 3));
  EXPECT_FALSE(spring->enabled());
  EXPECT_EQ(Js(R"(
      const s = Engine.SceneObject.Find("Mover").GetComponent(Vesko.Spring);
      const target = new Engine.Vec3f(0, 1, 0);
      s.mass = 1;
      s.MoveTo(target);
      target.y = 5;
      return [s.enabled, s.to.y].join(" ");)"),
            "true 1");
  EXPECT_EQ(FramesToRest(*spring), 45);
  EXPECT_EQ(Position(*spring), Vec3f(0, 1, 0));
}

TEST_F(SpringTest, ScriptsAddASpringAndMoveItFromTheNextFrame) {
  engine::SceneObject::Create("Box");
  EXPECT_EQ(Js(R"(
      const s = Engine.SceneObject.Find("Box").AddComponent(Vesko.Spring);
      s.MoveTo(new Engine.Vec3f(0, 0, 1));
      return s.enabled;)"),
            "true");
  Engine::RunFrame(kFrame);
  auto spring = engine::SceneObject::Find("Box")->GetComponent<Spring>();
  EXPECT_TRUE(spring->enabled());
  const float k = 10.0f * kFrame;
  EXPECT_EQ(Position(*spring), Vec3f(0, 0, (2.0f * k) * k));
}

// A spring made by the constructor is on no object: its properties work,
// MoveTo fails as a script exception instead of reaching for an object.
TEST_F(SpringTest, AConstructedSpringHasNothingToMove) {
  EXPECT_EQ(Js(R"(
      const s = new Vesko.Spring();
      s.stiffness = 4;
      let failure = "none";
      try { s.MoveTo(new Engine.Vec3f(1, 0, 0)); } catch (e) { failure = e.message; }
      return [s.stiffness, s.to.x, failure.includes("no scene object")].join(" ");)"),
            "4 0 true");
}

}  // namespace
