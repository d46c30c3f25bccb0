// The dice recorder's roll built by hand on Bullet, as the reference its
// tests and benchmark compare the recorder with.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <vector>

#include "platform/physics/dynamics.h"
#include "shell/components/SimDiceRoll.h"

namespace vesko::test {

// The demo's die and ground, built by hand on Bullet in the order Record adds
// them, with the engine's settings written out.
inline std::vector<Pose> DirectRoll(const engine::SceneObject& dieTemplate, const engine::SceneObject& groundTemplate,
                                    float step = 0.02f) {
  // The world keeps plain pointers to these four, so they are declared first and, destroyed in
  // reverse order, outlive it.
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
  // Set before any body is added, because addRigidBody hands the world's gravity to the body.
  world.setGravity(btVector3(0, -9.81f, 0));

  const auto groundBox = groundTemplate.GetComponent<engine::BoxCollider>();
  const engine::Vec3f gs = groundBox->size(), gp = groundTemplate.transform().position();
  // btBoxShape takes half extents: a size of 2 becomes 1 each way from the centre.
  btBoxShape groundShape(btVector3(gs.x * 0.5f, gs.y * 0.5f, gs.z * 0.5f));
  // Mass 0 makes the body static, so zero inertia is enough.
  btRigidBody::btRigidBodyConstructionInfo groundInfo(0, nullptr, &groundShape, btVector3(0, 0, 0));
  groundInfo.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), btVector3(gp.x, gp.y, gp.z));
  groundInfo.m_friction = groundBox->friction();
  groundInfo.m_restitution = groundBox->bounciness();
  btRigidBody ground(groundInfo);
  world.addRigidBody(&ground);

  const auto box = dieTemplate.GetComponent<engine::BoxCollider>();
  const auto rb = dieTemplate.GetComponent<engine::Rigidbody>();
  const engine::Vec3f ds = box->size(), dp = dieTemplate.transform().position();
  const engine::Quatf dr = dieTemplate.transform().rotation();
  btBoxShape dieShape(btVector3(ds.x * 0.5f, ds.y * 0.5f, ds.z * 0.5f));
  btVector3 inertia;
  dieShape.calculateLocalInertia(rb->mass(), inertia);
  btRigidBody::btRigidBodyConstructionInfo dieInfo(rb->mass(), nullptr, &dieShape, inertia);
  // No motion state is given, so this transform alone places the body. btQuaternion takes x, y, z,
  // w in that order.
  dieInfo.m_startWorldTransform = btTransform(btQuaternion(dr.x, dr.y, dr.z, dr.w), btVector3(dp.x, dp.y, dp.z));
  dieInfo.m_friction = box->friction();
  dieInfo.m_restitution = box->bounciness();
  dieInfo.m_linearDamping = rb->drag();
  dieInfo.m_angularDamping = rb->angularDrag();
  btRigidBody die(dieInfo);
  world.addRigidBody(&die);
  // Degrees per second become radians per second, as Bullet wants: 90 gives about 1.5708.
  const engine::Vec3f v = rb->velocity(), w = rb->angularVelocity() * 0.017453292f;
  die.setLinearVelocity(btVector3(v.x, v.y, v.z));
  die.setAngularVelocity(btVector3(w.x, w.y, w.z));

  std::vector<Pose> out;
  for (int i = 0; i < SimDiceRoll::kRecordedSteps; ++i) {
    // With the fixed step equal to the elapsed time, each call runs exactly one substep and leaves
    // nothing over to interpolate.
    world.stepSimulation(step, 1, step);
    const btTransform& t = die.getWorldTransform();
    const btQuaternion q = t.getRotation();
    // Stored after the step, so the first pose is one step into the roll, not the start pose.
    out.push_back(Pose{{t.getOrigin().x(), t.getOrigin().y(), t.getOrigin().z()}, {q.x(), q.y(), q.z(), q.w()}});
  }
  // The bodies are destroyed before the world, so they must leave it first.
  world.removeRigidBody(&die);
  world.removeRigidBody(&ground);
  return out;
}

}  // namespace vesko::test
