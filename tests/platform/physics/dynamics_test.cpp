// Rigid bodies: free fall against the integrator's closed form, worlds per
// scene and automatic stepping, shapes placed by collider centre and scale,
// rotations handed to and from Bullet unchanged.
#include "platform/physics/dynamics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core_test_support.h"

using namespace engine;

namespace {

// Drives rigid bodies through a physics world in fixed steps of 0.02 s and compares the results
// with values worked out by hand. Most tests step a world directly through a PhysicsScene handle;
// the automatic-stepping tests run engine frames instead. An object joins the world of the scene
// that is active when it is created, so the tests with a local world make that scene active before
// building bodies. Automatic simulation is a process-wide switch that the fixture sets back around
// each test.
constexpr float kStep = 0.02f;

class DynamicsTest : public vesko::test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Some tests switch this static flag off. Setting it here and again in TearDown keeps one
    // test's choice from reaching the next.
    Physics::SetAutoSimulation(true);
  }
  void TearDown() override {
    Physics::SetAutoSimulation(true);
    EngineTest::TearDown();
  }

  // Builds a falling box in the currently active scene; callers that want a local world must
  // activate that scene first. The collider keeps its default unit size.
  static std::shared_ptr<SceneObject> Die(Vec3f at) {
    auto o = SceneObject::Create("die");
    o->transform().SetPosition(at);
    o->AddComponent<BoxCollider>();
    o->AddComponent<Rigidbody>();
    return o;
  }
  static std::shared_ptr<SceneObject> Ground() {
    auto g = SceneObject::Create("ground");
    // The box is 1 high and centred at y -0.5, so its top lies at y 0. Without a Rigidbody it
    // stays put and serves as the floor.
    g->transform().SetPosition({0, -0.5f, 0});
    g->AddComponent<BoxCollider>()->SetSize({20, 1, 20});
    return g;
  }
};

TEST_F(DynamicsTest, AFreeFallFollowsTheSemiImplicitEulerSteps) {
  Scene& local = SceneManager::CreateScene("Local", LocalPhysicsMode::Physics3D);
  SceneManager::SetActiveScene(local);
  auto die = Die({0, 3, 0});
  auto body = die->GetComponent<Rigidbody>();
  const PhysicsScene world = GetPhysicsScene(local);
  for (int i = 0; i < 250; ++i) world.Simulate(kStep);
  // v after n steps: -g n dt; y: 3 - g dt^2 n (n + 1) / 2, here 5 s in all.
  EXPECT_NEAR(body->position().y, -120.1155f, 1e-3f);
  EXPECT_NEAR(body->velocity().y, -49.05f, 1e-3f);
  EXPECT_EQ(die->transform().position(), body->position());
}

TEST_F(DynamicsTest, StepsThatAreNotFiniteOrNotPositiveAreRefused) {
  const PhysicsScene world = GetDefaultPhysicsScene();
  for (float step : {0.0f, -kStep, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    EXPECT_THROW(world.Simulate(step), std::invalid_argument) << step;
  }
  // A default-constructed handle refers to no world, so even a valid step is refused.
  EXPECT_THROW(PhysicsScene().Simulate(kStep), std::logic_error);
}

TEST_F(DynamicsTest, OnlyTheDefaultWorldIsSteppedByFramesAndOnlyWhileAutomatic) {
  // Created before the local scene becomes active, so this die belongs to the default world, while
  // the second one belongs to the local world.
  auto shared = Die({0, 3, 0});
  Scene& local = SceneManager::CreateScene("Local", LocalPhysicsMode::Physics3D);
  SceneManager::SetActiveScene(local);
  auto own = Die({0, 3, 0});
  EXPECT_NE(GetPhysicsScene(local), GetDefaultPhysicsScene());
  EXPECT_EQ(GetPhysicsScene(*shared->scene()), GetDefaultPhysicsScene());

  Frames(5);
  EXPECT_LT(shared->transform().position().y, 3.0f);
  // The comparison is exact because the local world must not have been stepped at all; a single
  // step would already change y.
  EXPECT_EQ(own->transform().position().y, 3.0f);

  Physics::SetAutoSimulation(false);
  const float y = shared->transform().position().y;
  Frames(5);
  EXPECT_EQ(shared->transform().position().y, y);
}

TEST_F(DynamicsTest, ALongFrameFeedsAtMostAThirdOfASecond) {
  auto die = Die({0, 100, 0});
  Engine::RunFrame(2.0f);
  // 0.333 s in steps of 0.02: 16 steps.
  const float v16 = -9.81f * kStep * 16;
  // 17 steps would need 0.34 s, more than the cap feeds. The expected speed is -3.1392; one step
  // more or less shifts it by 0.1962, and an uncapped frame of 2 s would reach about -19.62.
  EXPECT_NEAR(die->GetComponent<Rigidbody>()->velocity().y, v16, 1e-4f);
}

TEST_F(DynamicsTest, ADisabledBodyLeavesTheWorldAndAnUnloadedScenesWorldEnds) {
  Scene& local = SceneManager::CreateScene("Local", LocalPhysicsMode::Physics3D);
  SceneManager::SetActiveScene(local);
  auto die = Die({0, 3, 0});
  const PhysicsScene world = GetPhysicsScene(local);
  // Disabling takes the body out of the simulation while its object stays in the scene. One step
  // is enough to show it, since a live body would drop to 2.996.
  die->GetComponent<Rigidbody>()->SetEnabled(false);
  world.Simulate(kStep);
  EXPECT_EQ(die->transform().position().y, 3.0f);

  // Loading another scene unloads the local one and ends its world. The handle outlives that
  // world, so it has to report itself invalid and refuse to step.
  SceneManager::LoadScene("Next", [](Scene&) {});
  EXPECT_FALSE(world.IsValid());
  EXPECT_THROW(world.Simulate(kStep), std::logic_error);
}

TEST_F(DynamicsTest, ACollidersCentreAndTheObjectsScaleShapeTheBody) {
  Physics::SetAutoSimulation(false);
  Ground();
  // A unit box whose bottom is at the pivot, doubled: it rests with its pivot
  // on the ground's top (y 0), standing 2 high.
  auto die = SceneObject::Create("die");
  die->transform().SetPosition({0, 1, 0});
  die->transform().SetLocalScale({2, 2, 2});
  // The centre is scaled with the object: 0.5 * 2 puts it 1 above the pivot, and the half height
  // is 1, so the bottom meets the pivot. With an unscaled centre the pivot would come to rest near
  // y 0.5.
  die->AddComponent<BoxCollider>()->SetCenter({0, 0.5f, 0});
  die->AddComponent<Rigidbody>();
  for (int i = 0; i < 200; ++i) GetDefaultPhysicsScene().Simulate(kStep);
  EXPECT_NEAR(die->transform().position().y, 0.0f, 0.05f);

  // A sphere of radius 0.5 scaled by 3 on one axis rests on a radius of 1.5.
  auto ball = SceneObject::Create("ball");
  // At x 5 with radius 1.5 the ball spans 3.5 to 6.5, clear of the die around x 0 and still over
  // the ground, which ends at x 10.
  ball->transform().SetPosition({5, 3, 0});
  ball->transform().SetLocalScale({1, 3, 1});
  ball->AddComponent<SphereCollider>();
  ball->AddComponent<Rigidbody>();
  for (int i = 0; i < 200; ++i) GetDefaultPhysicsScene().Simulate(kStep);
  EXPECT_NEAR(ball->transform().position().y, 1.5f, 0.05f);
}

TEST_F(DynamicsTest, RotationsAndAngularVelocitiesKeepTheEnginesConventions) {
  Scene& local = SceneManager::CreateScene("Local", LocalPhysicsMode::Physics3D);
  SceneManager::SetActiveScene(local);
  auto die = Die({0, 0, 0});
  die->transform().SetRotation(Quatf::Euler(0, 0, 30));
  auto body = die->GetComponent<Rigidbody>();
  // Bullet keeps the rotation as a matrix: equal to the last bit or so.
  EXPECT_LT(Quatf::Angle(body->rotation(), Quatf::Euler(0, 0, 30)), 1e-3f);
  // A quaternion and its negation describe the same rotation, so checking one component pins the
  // sign as well: z is sin(15 degrees), about 0.2588.
  EXPECT_NEAR(body->rotation().z, Quatf::Euler(0, 0, 30).z, 1e-6f);

  die->transform().SetRotation(Quatf::identity());
  // Without gravity the position can be compared exactly at the end, and without angular drag the
  // spin keeps its speed.
  body->SetUseGravity(false);
  body->SetAngularDrag(0);
  // Angular velocity is in degrees per second here, so 50 steps of 0.02 s turn the body by 90
  // degrees.
  body->SetAngularVelocity({0, 90, 0});
  const PhysicsScene world = GetPhysicsScene(local);
  for (int i = 0; i < 50; ++i) world.Simulate(kStep);  // one second
  EXPECT_LT(Quatf::Angle(body->rotation(), Quatf::Euler(0, 90, 0)), 0.01f);
  EXPECT_EQ(body->position(), (Vec3f{0, 0, 0}));
  EXPECT_NEAR(body->angularVelocity().y, 90.0f, 1e-3f);
}

TEST_F(DynamicsTest, AKinematicBodyFollowsItsObjectAndIsNotMovedByTheWorld) {
  Physics::SetAutoSimulation(false);
  auto platform = Die({0, 2, 0});
  platform->GetComponent<Rigidbody>()->SetIsKinematic(true);
  GetDefaultPhysicsScene().Simulate(kStep);
  EXPECT_EQ(platform->transform().position().y, 2.0f);
  // The object is moved through its transform; the next step must see the body at the new place,
  // neither pulled back nor dropped by gravity.
  platform->transform().SetPosition({1, 2, 0});
  GetDefaultPhysicsScene().Simulate(kStep);
  EXPECT_EQ(platform->GetComponent<Rigidbody>()->position(), (Vec3f{1, 2, 0}));
}

}  // namespace
