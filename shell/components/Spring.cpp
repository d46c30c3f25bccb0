/*
 * Drives an object towards a target with a damped spring, one integration step per Update. MoveTo
 * stores the target and enables the component; Update disables it again at rest or when the
 * numbers diverge. Start disables a spring that nobody has set in motion.
 */
#include "shell/components/Spring.h"

#include <cmath>

#include "shell/services/VectorHelper.h"

namespace vesko {

using engine::Vec3f;

ENGINE_REGISTER_COMPONENT(Spring, "Vesko.Spring", field("mass", &Spring::mass), field("stiffness", &Spring::stiffness),
                          field("damping", &Spring::damping), field("speed", &Spring::speed),
                          field("epsilon", &Spring::epsilon));

namespace {
bool IsFinite(Vec3f v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}  // namespace

void Spring::MoveTo(Vec3f pos) {
  engine::Transform* t = transform();
  if (t == nullptr) throw engine::script::NullReferenceError("Spring.MoveTo: the spring is on no scene object");
  // This branch leaves motionRequested_ alone, so a snap before the first frame still lets Start
  // disable the spring.
  if (VectorHelper::AlmostZero(t->position() - pos, epsilon) && VectorHelper::AlmostZero(velocity, epsilon)) {
    to = pos;
    t->SetPosition(pos);
    return;
  }
  to = pos;
  motionRequested_ = true;
  SetEnabled(true);
}

void Spring::Start() {
  // Freshly loaded or added springs stand still until MoveTo, unless MoveTo
  // came first.
  if (!motionRequested_) SetEnabled(false);
}

void Spring::Update() {
  // Also keeps the divisions by mass below from dividing by zero.
  if (mass == 0.0f) return;
  engine::Transform& t = *transform();
  const float k = speed * engine::Time::deltaTime();
  const Vec3f p = t.position();
  const Vec3f f{(p.x - to.x) * -stiffness - velocity.x * damping, (p.y - to.y) * -stiffness - velocity.y * damping,
                (p.z - to.z) * -stiffness - velocity.z * damping};
  // The new velocity, not the old one, moves the position. With the default constants and a 0.02 s
  // frame, k is 0.2: from rest at 0 towards 1, the force is 2, the velocity 0.4 and the next
  // position 0.08.
  const Vec3f v{velocity.x + (f.x / mass) * k, velocity.y + (f.y / mass) * k, velocity.z + (f.z / mass) * k};
  const Vec3f next{p.x + v.x * k, p.y + v.y * k, p.z + v.z * k};
  if (!IsFinite(v) || !IsFinite(next)) {
    // Constants that make the step unstable would carry the object off to
    // infinity and then NaN for good; stop at the target instead.
    engine::Log::Warning("Spring on \"" + sceneObject()->Name() +
                         "\": the motion diverged (check mass, stiffness, damping and speed); stopped at the target");
    velocity = Vec3f{0.0f, 0.0f, 0.0f};
    t.SetPosition(to);
    SetEnabled(false);
    return;
  }
  velocity = v;
  t.SetPosition(next);
  if (VectorHelper::AlmostZero(velocity, epsilon)) {
    t.SetPosition(to);
    SetEnabled(false);
  }
}

}  // namespace vesko
