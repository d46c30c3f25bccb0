// 3D rigid-body simulation on Bullet: physics worlds, rigid bodies and box and
// sphere colliders.
//
// Every scene made with LocalPhysicsMode::Physics3D has a world of its own,
// stepped only by PhysicsScene::Simulate; every other scene shares the
// default world, which the frame service "physics" steps in fixed steps
// while automatic simulation is on. A body joins the world of its object's
// scene when it is enabled on an active object and leaves when disabled or
// destroyed; a collider on an object without a body is static. Bodies are
// built from their object's colliders before the next step, in the order
// they joined, so a roll built the same way twice is bit for bit the same.
//
// Everything here runs on the engine's main thread.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/core/core.h"

namespace engine {

namespace physics_detail {
class World;
}  // namespace physics_detail

// A handle to one physics world. Copies refer to the same world; a handle
// outlives its world safely (a scene unload ends the scene's world), and
// then IsValid is false and Simulate throws.
class PhysicsScene {
 public:
  PhysicsScene() = default;
  bool IsValid() const { return !world_.expired(); }
  // One step of exactly `step` seconds, then the poses of the dynamic bodies
  // are written to their objects' transforms. A step that is not finite or
  // not above 0: std::invalid_argument; no world: std::logic_error.
  void Simulate(float step) const;
  friend bool operator==(const PhysicsScene& a, const PhysicsScene& b) {
    return !a.world_.owner_before(b.world_) && !b.world_.owner_before(a.world_);
  }

 private:
  friend PhysicsScene GetPhysicsScene(Scene& scene);
  friend PhysicsScene GetDefaultPhysicsScene();
  explicit PhysicsScene(std::weak_ptr<physics_detail::World> world) : world_(std::move(world)) {}
  std::weak_ptr<physics_detail::World> world_;
};

// The scene's own world for a Physics3D scene (made on first use, ended when
// the scene unloads), else the default world.
PhysicsScene GetPhysicsScene(Scene& scene);
PhysicsScene GetDefaultPhysicsScene();

namespace Physics {
inline constexpr float kGravityY = -9.81f;
// The most scaled time one frame feeds into automatic stepping.
inline constexpr float kMaximumDeltaTime = 0.333f;
// Whether the frame service steps the default world (on by default; local
// worlds are never stepped by it).
bool autoSimulation();
void SetAutoSimulation(bool on);
}  // namespace Physics

// A box or sphere shape on an object; static unless the object has a body.
class Collider : public SceneComponent {
 public:
  static constexpr float kDefaultFriction = 0.6f;

  Vec3f center() const { return center_; }
  void SetCenter(Vec3f center);
  float friction() const { return friction_; }
  void SetFriction(float friction);
  float bounciness() const { return bounciness_; }
  void SetBounciness(float bounciness);

 protected:
  Collider() = default;
  void OnEnable() override;
  void OnDisable() override;
  // Something that shapes the object's body changed.
  void Changed();

  Vec3f center_{0, 0, 0};
  float friction_ = kDefaultFriction;
  float bounciness_ = 0.0f;

 private:
  friend class physics_detail::World;
  std::weak_ptr<physics_detail::World> world_;
  uint64_t entry_ = 0;
};

class BoxCollider final : public Collider {
 public:
  BoxCollider() = default;
  Vec3f size() const { return size_; }
  void SetSize(Vec3f size);

 private:
  ENGINE_COMPONENT(BoxCollider);
  Vec3f size_{1, 1, 1};
};

class SphereCollider final : public Collider {
 public:
  SphereCollider() = default;
  float radius() const { return radius_; }
  void SetRadius(float radius);

 private:
  ENGINE_COMPONENT(SphereCollider);
  float radius_ = 0.5f;
};

// A body moved by its world. Its frame is the object's pivot; its shapes are
// its object's enabled colliders, scaled by the object's lossy scale.
class Rigidbody final : public SceneComponent {
 public:
  static constexpr float kDefaultMass = 1.0f;
  static constexpr float kDefaultAngularDrag = 0.05f;

  Rigidbody() = default;

  float mass() const { return mass_; }
  void SetMass(float mass);
  bool useGravity() const { return useGravity_; }
  void SetUseGravity(bool on);
  bool isKinematic() const { return isKinematic_; }
  void SetIsKinematic(bool on);
  float drag() const { return drag_; }
  void SetDrag(float drag);
  float angularDrag() const { return angularDrag_; }
  void SetAngularDrag(float drag);

  // The body's velocity (the start value until it joins a world); degrees
  // per second for the angular one.
  Vec3f velocity() const;
  void SetVelocity(Vec3f velocity);
  Vec3f angularVelocity() const;
  void SetAngularVelocity(Vec3f degreesPerSecond);

  // The pose the world holds for the body (the object's until it joins one).
  Vec3f position() const;
  Quatf rotation() const;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  ENGINE_COMPONENT(Rigidbody);
  friend class physics_detail::World;
  void Changed();

  float mass_ = kDefaultMass;
  bool useGravity_ = true;
  bool isKinematic_ = false;
  float drag_ = 0.0f;
  float angularDrag_ = kDefaultAngularDrag;
  Vec3f velocity_{0, 0, 0};
  Vec3f angularVelocity_{0, 0, 0};
  std::weak_ptr<physics_detail::World> world_;
  uint64_t entry_ = 0;
};

}  // namespace engine
