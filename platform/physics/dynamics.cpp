// Rigid bodies on Bullet. The world owns every Bullet object; components hold
// only a weak link and an entry id, so either side may go first.
#include "platform/physics/dynamics.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_map>
#include <vector>

// The -float64 build of Bullet needs other headers; mixing them corrupts
// memory without a word.
static_assert(sizeof(btScalar) == sizeof(float), "Bullet must be the single-precision build");

namespace engine {

namespace physics_detail {
namespace {
constexpr float kDeg2Rad = 0.017453292f;
constexpr float kRad2Deg = 57.29578f;

btVector3 ToBt(Vec3f v) { return btVector3(v.x, v.y, v.z); }
Vec3f FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
// The engine's rotation formula is Bullet's: the components map straight.
btQuaternion ToBt(Quatf q) { return btQuaternion(q.x, q.y, q.z, q.w); }
Quatf FromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }
Vec3f Abs(Vec3f v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }
}  // namespace

// Holds one Entry for each enabled collider or body that joined. Changes only mark entries dirty;
// Bullet objects are made again in Sync at the next step, or in BodyOf when someone asks earlier,
// so several setters in a row cost one rebuild.
class World {
 public:
  World() : dispatcher_(&config_), world_(&dispatcher_, &broadphase_, &solver_, &config_) {
    world_.setGravity(btVector3(0, Physics::kGravityY, 0));
  }
  // Bullet's world still visits the objects in it while it is destroyed, so the bodies have to
  // leave it before the entries free them.
  ~World() {
    for (auto& e : entries_) Unbuild(*e);
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // The entry starts dirty and without a Bullet object. Ids count up from 1 and are not reused, so
  // a stale id finds nothing instead of another component's entry.
  uint64_t Add(const std::shared_ptr<SceneComponent>& owner, bool isBody) {
    auto e = std::make_unique<Entry>();
    e->id = nextId_++;
    e->owner = owner;
    e->isBody = isBody;
    entries_.push_back(std::move(e));
    return entries_.back()->id;
  }

  void Remove(uint64_t id) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [id](const auto& e) { return e->id == id; });
    if (it == entries_.end()) return;
    Unbuild(**it);
    entries_.erase(it);
  }

  void MarkDirty(uint64_t id) {
    if (Entry* e = Find(id)) e->dirty = true;
  }

  // Static colliders of an object change when its body comes or goes.
  void MarkObjectDirty(const SceneObject* object) {
    for (auto& e : entries_) {
      auto owner = e->owner.lock();
      if (owner && owner->sceneObject() == object) e->dirty = true;
    }
  }

  void Simulate(float step) {
    if (!std::isfinite(step) || step <= 0.0f) {
      throw std::invalid_argument("Simulate: the step must be a finite number of seconds above 0");
    }
    Sync();
    // One substep of exactly `step`, no interpolation: the poses read back are
    // the simulated ones.
    world_.stepSimulation(step, 1, step);
    // Only dynamic bodies write to their objects. Static and kinematic ones take their pose from
    // the object in Sync, so writing back would gain nothing.
    for (auto& e : entries_) {
      if (!e->rb || !e->dynamic) continue;
      auto owner = e->owner.lock();
      if (!owner || owner->sceneObject() == nullptr) continue;
      const btTransform& t = e->rb->getWorldTransform();
      Transform& tr = owner->sceneObject()->transform();
      tr.SetPosition(FromBt(t.getOrigin()));
      tr.SetRotation(FromBt(t.getRotation()));
      // What the transform reads back (a parent's matrix may round it): only a
      // change made by someone else after this moves the body.
      e->writtenPos = tr.position();
      e->writtenRot = tr.rotation();
    }
  }

  // The body's Bullet object, built now when it is due. Null for a body that
  // is not in this world.
  btRigidBody* BodyOf(uint64_t id) {
    Entry* e = Find(id);
    if (e == nullptr) return nullptr;
    if (e->dirty || !e->rb) Build(*e);
    return e->rb.get();
  }

 private:
  struct Entry {
    uint64_t id = 0;
    std::weak_ptr<SceneComponent> owner;  // a Rigidbody or a Collider
    bool isBody = false;
    bool dirty = true;
    bool dynamic = false;
    // Bullet's bodies and compounds keep plain pointers to their shapes and do not own them, so
    // the entry must hold every shape for as long as rb exists.
    std::vector<std::unique_ptr<btCollisionShape>> shapes;  // the body's shape last
    std::unique_ptr<btRigidBody> rb;
    Vec3f writtenPos;
    Quatf writtenRot;
  };

  Entry* Find(uint64_t id) {
    for (auto& e : entries_) {
      if (e->id == id) return e.get();
    }
    return nullptr;
  }

  // The order matters: the body leaves the world, then is destroyed, and only then go the shapes
  // it points to. An entry that was never built passes through unharmed.
  void Unbuild(Entry& e) {
    if (e.rb) world_.removeRigidBody(e.rb.get());
    e.rb.reset();
    e.shapes.clear();
  }

  // Rebuilds come first, so that the second pass finds the current bodies and carries object poses
  // into them.
  void Sync() {
    for (auto& e : entries_) {
      if (e->dirty) Build(*e);
    }
    for (auto& e : entries_) {
      if (!e->rb) continue;
      auto owner = e->owner.lock();
      if (!owner || owner->sceneObject() == nullptr) continue;
      const Transform& tr = owner->sceneObject()->transform();
      const Vec3f pos = tr.position();
      const Quatf rot = tr.rotation();
      // Kinematic bodies follow their objects; a dynamic one follows only when
      // someone moved its object since the last step.
      if (!e->dynamic || !(pos == e->writtenPos) || !(rot == e->writtenRot)) {
        e->rb->setWorldTransform(btTransform(ToBt(rot), ToBt(pos)));
        e->writtenPos = pos;
        e->writtenRot = rot;
        if (e->dynamic) e->rb->activate(true);
      }
    }
  }

  // Null for a collider that is neither a box nor a sphere. Absolute values are used because a
  // mirrored object has a negative scale, while extents must not be negative.
  static std::unique_ptr<btCollisionShape> ShapeOf(const Collider& c, Vec3f scale) {
    if (const auto* box = dynamic_cast<const BoxCollider*>(&c)) {
      const Vec3f s = Abs(Vec3f::Scale(box->size(), scale));
      // Bullet wants half extents: size (2, 1, 1) at scale (1, 3, 1) gives (1, 1.5, 0.5).
      return std::make_unique<btBoxShape>(btVector3(s.x * 0.5f, s.y * 0.5f, s.z * 0.5f));
    }
    if (const auto* sphere = dynamic_cast<const SphereCollider*>(&c)) {
      const Vec3f s = Abs(scale);
      // A sphere cannot be stretched, so the largest axis counts: radius 0.5 at scale (1, 2, -3)
      // gives 1.5.
      return std::make_unique<btSphereShape>(std::fabs(sphere->radius()) * std::max({s.x, s.y, s.z}));
    }
    return nullptr;
  }

  // Makes the entry's Bullet object from the present state of its component and object. It may
  // rightly end without one: the owner is gone or inactive, a body on the same object has taken
  // the collider over, or a lone collider has no shape.
  void Build(Entry& e) {
    Unbuild(e);
    // Cleared before the early returns, so that an entry with nothing to build is not tried again
    // at each step.
    e.dirty = false;
    auto owner = e.owner.lock();
    if (!owner || owner->sceneObject() == nullptr || !owner->isActiveAndEnabled()) return;
    SceneObject& object = *owner->sceneObject();
    const Transform& tr = object.transform();
    const Vec3f scale = tr.lossyScale();

    std::vector<std::shared_ptr<Collider>> colliders;
    if (e.isBody) {
      for (auto& c : object.GetComponents<Collider>()) {
        if (c->isActiveAndEnabled()) colliders.push_back(c);
      }
    } else {
      // A collider on an object with a body is part of that body.
      auto body = object.GetComponent<Rigidbody>();
      if (body && body->isActiveAndEnabled()) return;
      colliders.push_back(std::static_pointer_cast<Collider>(owner));
    }

    btCollisionShape* shape = nullptr;
    // A Bullet shape is centred on its body's origin, so a collider with an offset needs a
    // compound to place it, as do several colliders. A body without colliders gets an empty
    // compound and moves without touching anything.
    const bool single = colliders.size() == 1 && colliders[0]->center() == Vec3f{0, 0, 0};
    if (single) {
      e.shapes.push_back(ShapeOf(*colliders[0], scale));
      shape = e.shapes.back().get();
    } else {
      auto compound = std::make_unique<btCompoundShape>();
      for (auto& c : colliders) {
        auto child = ShapeOf(*c, scale);
        if (!child) continue;
        // The offset is in the object's own units: centre (0, 1, 0) at scale (1, 2, 1) puts the
        // child at (0, 2, 0).
        const Vec3f at = Vec3f::Scale(c->center(), scale);
        compound->addChildShape(btTransform(btQuaternion::getIdentity(), ToBt(at)), child.get());
        e.shapes.push_back(std::move(child));
      }
      e.shapes.push_back(std::move(compound));
      shape = e.shapes.back().get();
    }
    if (shape == nullptr) return;

    const auto* body = e.isBody ? static_cast<const Rigidbody*>(owner.get()) : nullptr;
    e.dynamic = body != nullptr && !body->isKinematic();
    // Bullet takes mass 0 to mean that forces cannot move the body, which is what static colliders
    // and kinematic bodies need.
    const btScalar mass = e.dynamic ? body->mass() : 0.0f;
    btVector3 inertia(0, 0, 0);
    if (e.dynamic && mass > 0.0f) shape->calculateLocalInertia(mass, inertia);

    // No motion state is given: Sync and Simulate copy the poses themselves.
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
    info.m_startWorldTransform = btTransform(ToBt(tr.rotation()), ToBt(tr.position()));
    // A Bullet body has a single friction and a single restitution, so the first enabled collider
    // decides for the whole body.
    if (!colliders.empty()) {
      info.m_friction = colliders[0]->friction();
      info.m_restitution = colliders[0]->bounciness();
    }
    if (body != nullptr) {
      info.m_linearDamping = body->drag();
      info.m_angularDamping = body->angularDrag();
    }
    e.rb = std::make_unique<btRigidBody>(info);
    e.writtenPos = tr.position();
    e.writtenRot = tr.rotation();
    // Set before addRigidBody, which chooses the collision group by whether the body is static or
    // kinematic. Deactivation is off because the object may be moved at any time.
    if (body != nullptr && body->isKinematic()) {
      e.rb->setCollisionFlags(e.rb->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
      e.rb->setActivationState(DISABLE_DEACTIVATION);
    }
    // The flag must be there before addRigidBody, which otherwise gives the body the world's
    // gravity.
    if (body != nullptr && !body->useGravity()) {
      e.rb->setFlags(e.rb->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    }
    world_.addRigidBody(e.rb.get());
    if (body != nullptr && !body->useGravity()) e.rb->setGravity(btVector3(0, 0, 0));
    if (e.dynamic) {
      e.rb->setLinearVelocity(ToBt(body->velocity_));
      e.rb->setAngularVelocity(ToBt(body->angularVelocity_ * kDeg2Rad));
    }
  }

  // Bullet's world keeps pointers to the four parts above it. Members are made in this order and
  // destroyed in reverse, so world_ has to stay below them.
  btDefaultCollisionConfiguration config_;
  btCollisionDispatcher dispatcher_;
  btDbvtBroadphase broadphase_;
  btSequentialImpulseConstraintSolver solver_;
  btDiscreteDynamicsWorld world_;
  std::vector<std::unique_ptr<Entry>> entries_;  // in joining order
  uint64_t nextId_ = 1;
};

namespace {
struct PhysicsState {
  // Made on first use and kept for the process: bodies of every scene without
  // a world of its own share it.
  std::shared_ptr<World> defaultWorld = std::make_shared<World>();
  bool autoSimulation = true;
  float pending = 0.0f;  // scaled time not yet stepped
};

PhysicsState& State() {
  static PhysicsState* state = new PhysicsState();  // never destroyed: bodies may outlive exit order
  return *state;
}

// The world for components of this scene. A scene with local 3D physics gets its own on first
// request and keeps it; null while such a scene is not loaded, and components enabled then join no
// world.
std::shared_ptr<World> WorldFor(Scene* scene) {
  if (scene == nullptr || scene->localPhysicsMode() != LocalPhysicsMode::Physics3D) return State().defaultWorld;
  if (!scene->isLoaded()) return nullptr;
  // The cast is unchecked, so nothing but a World may be stored through SetLocalPhysics.
  auto world = std::static_pointer_cast<World>(scene->localPhysics());
  if (!world) {
    world = std::make_shared<World>();
    scene->SetLocalPhysics(world);
  }
  return world;
}

// Turns frame time into whole fixed steps and keeps the rest: with a fixed step of 0.02 and a
// frame of 0.05 it steps twice and carries 0.01 over. Scenes with their own world are not stepped
// here; PhysicsScene::Simulate moves them.
void StepDefaultWorld() {
  auto& st = State();
  if (!st.autoSimulation) {
    // Time that passes while automatic stepping is off is dropped, not caught up later.
    st.pending = 0.0f;
    return;
  }
  const float fixed = Time::fixedDeltaTime();
  // A step of 0 would never use up the pending time, and the loop below would not end.
  if (!(fixed > 0.0f)) return;
  // The cap limits how many steps one long frame can cause.
  st.pending += std::min(Time::deltaTime(), Physics::kMaximumDeltaTime);
  while (st.pending >= fixed) {
    st.defaultWorld->Simulate(fixed);
    st.pending -= fixed;
  }
}

// The constant exists for its initializer, which registers the step as a frame service at program
// start.
[[maybe_unused]] const int kPhysicsService = AddFrameService("physics", &StepDefaultWorld);
}  // namespace
}  // namespace physics_detail

using physics_detail::World;

// ------------------------------------------------------------------ worlds
void PhysicsScene::Simulate(float step) const {
  auto world = world_.lock();
  if (!world) throw std::logic_error("Simulate: the physics scene no longer exists");
  world->Simulate(step);
}

PhysicsScene GetPhysicsScene(Scene& scene) { return PhysicsScene(physics_detail::WorldFor(&scene)); }
PhysicsScene GetDefaultPhysicsScene() { return PhysicsScene(physics_detail::State().defaultWorld); }

namespace Physics {
bool autoSimulation() { return physics_detail::State().autoSimulation; }
void SetAutoSimulation(bool on) {
  auto& st = physics_detail::State();
  st.autoSimulation = on;
  st.pending = 0.0f;
}
}  // namespace Physics

// ------------------------------------------------------------------ colliders
void Collider::OnEnable() {
  auto world = physics_detail::WorldFor(sceneObject()->scene());
  if (!world) return;
  world_ = world;
  entry_ = world->Add(SharedAs<SceneComponent>(), false);
  // If the object has a body, that body must be rebuilt to take in the new collider. The body's
  // own OnEnable marks the object for the opposite reason: colliders that stood alone must give up
  // their static bodies.
  world->MarkObjectDirty(sceneObject());
}

void Collider::OnDisable() {
  if (auto world = world_.lock()) {
    // Removed first, so that only the entries staying behind are marked for rebuilding.
    world->Remove(entry_);
    world->MarkObjectDirty(sceneObject());
  }
  world_.reset();
}

void Collider::Changed() {
  // Marks the whole object, because the shape may belong to the body's entry and not to this
  // collider's.
  if (auto world = world_.lock()) world->MarkObjectDirty(sceneObject());
}

void Collider::SetCenter(Vec3f center) {
  center_ = center;
  Changed();
}
void Collider::SetFriction(float friction) {
  friction_ = friction;
  Changed();
}
void Collider::SetBounciness(float bounciness) {
  bounciness_ = bounciness;
  Changed();
}
void BoxCollider::SetSize(Vec3f size) {
  size_ = size;
  Changed();
}
void SphereCollider::SetRadius(float radius) {
  radius_ = radius;
  Changed();
}

// ------------------------------------------------------------------ bodies
void Rigidbody::OnEnable() {
  auto world = physics_detail::WorldFor(sceneObject()->scene());
  if (!world) return;
  world_ = world;
  entry_ = world->Add(SharedAs<SceneComponent>(), true);
  world->MarkObjectDirty(sceneObject());
}

void Rigidbody::OnDisable() {
  if (auto world = world_.lock()) {
    world->Remove(entry_);
    world->MarkObjectDirty(sceneObject());
  }
  world_.reset();
}

void Rigidbody::Changed() {
  // The body's own entry is enough: these settings do not change what the object's colliders
  // build.
  if (auto world = world_.lock()) world->MarkDirty(entry_);
}

void Rigidbody::SetMass(float mass) {
  mass_ = mass;
  Changed();
}
void Rigidbody::SetUseGravity(bool on) {
  useGravity_ = on;
  Changed();
}
void Rigidbody::SetIsKinematic(bool on) {
  isKinematic_ = on;
  Changed();
}
void Rigidbody::SetDrag(float drag) {
  drag_ = drag;
  Changed();
}
void Rigidbody::SetAngularDrag(float drag) {
  angularDrag_ = drag;
  Changed();
}

Vec3f Rigidbody::velocity() const {
  auto world = world_.lock();
  btRigidBody* rb = world ? world->BodyOf(entry_) : nullptr;
  return rb ? physics_detail::FromBt(rb->getLinearVelocity()) : velocity_;
}

void Rigidbody::SetVelocity(Vec3f velocity) {
  // Kept in the member too, so that a component without a Bullet body still reports the value and
  // a dynamic body built later starts with it.
  velocity_ = velocity;
  auto world = world_.lock();
  if (btRigidBody* rb = world ? world->BodyOf(entry_) : nullptr) {
    rb->setLinearVelocity(physics_detail::ToBt(velocity));
    // Bullet does not move a sleeping body, so a new velocity has to wake it.
    rb->activate(true);
  }
}

Vec3f Rigidbody::angularVelocity() const {
  auto world = world_.lock();
  btRigidBody* rb = world ? world->BodyOf(entry_) : nullptr;
  return rb ? physics_detail::FromBt(rb->getAngularVelocity()) * physics_detail::kRad2Deg : angularVelocity_;
}

// The engine counts in degrees per second and Bullet in radians: 180 becomes about 3.14159 here,
// and angularVelocity() converts back.
void Rigidbody::SetAngularVelocity(Vec3f degreesPerSecond) {
  angularVelocity_ = degreesPerSecond;
  auto world = world_.lock();
  if (btRigidBody* rb = world ? world->BodyOf(entry_) : nullptr) {
    rb->setAngularVelocity(physics_detail::ToBt(degreesPerSecond * physics_detail::kDeg2Rad));
    rb->activate(true);
  }
}

// Bullet's pose of the body. If the object's transform was just moved, this follows at the next
// step or rebuild. Without a body the transform answers, and without a transform the origin.
Vec3f Rigidbody::position() const {
  auto world = world_.lock();
  if (btRigidBody* rb = world ? world->BodyOf(entry_) : nullptr) {
    return physics_detail::FromBt(rb->getWorldTransform().getOrigin());
  }
  return transform() ? transform()->position() : Vec3f{0, 0, 0};
}

Quatf Rigidbody::rotation() const {
  auto world = world_.lock();
  if (btRigidBody* rb = world ? world->BodyOf(entry_) : nullptr) {
    return physics_detail::FromBt(rb->getWorldTransform().getRotation());
  }
  return transform() ? transform()->rotation() : Quatf::identity();
}

// The fields are bound to the members and not to the setters, so writing one does not itself call
// Changed(); Build uses the values it finds when it runs.
ENGINE_REGISTER_COMPONENT(BoxCollider, "Engine.BoxCollider", field("center", &BoxCollider::center_),
                          field("size", &BoxCollider::size_), field("friction", &BoxCollider::friction_),
                          field("bounciness", &BoxCollider::bounciness_));
ENGINE_REGISTER_COMPONENT(SphereCollider, "Engine.SphereCollider", field("center", &SphereCollider::center_),
                          field("radius", &SphereCollider::radius_), field("friction", &SphereCollider::friction_),
                          field("bounciness", &SphereCollider::bounciness_));
ENGINE_REGISTER_COMPONENT(Rigidbody, "Engine.Rigidbody", field("mass", &Rigidbody::mass_),
                          field("useGravity", &Rigidbody::useGravity_), field("isKinematic", &Rigidbody::isKinematic_),
                          field("drag", &Rigidbody::drag_), field("angularDrag", &Rigidbody::angularDrag_),
                          field("velocity", &Rigidbody::velocity_),
                          field("angularVelocity", &Rigidbody::angularVelocity_));

}  // namespace engine
