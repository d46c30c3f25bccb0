// Moves its own object to a target world position along a damped spring and
// switches itself off once the motion has come to rest. Idle until MoveTo;
// designers set the constants in the scene, scripts change them and call
// MoveTo as Vesko.Spring.
//
// The component's enabled flag is the mover's state: enabled while moving,
// disabled at rest. One semi-implicit Euler step per frame, over `speed`
// times the scaled frame time, in single precision. Main thread only.
// The moved position is the object's world position: a root object lands
// exactly on `to`, a child as exactly as its parent's matrix allows.
#pragma once

#include "platform/core/core.h"
#include "platform/math/math.h"
#include "platform/script/binding.h"

namespace vesko {

class Spring : public engine::SceneComponent {
 public:
  // Saved with the scene.
  float mass = 1.0f;  // 0 suspends the per-frame step
  float stiffness = 2.0f;
  float damping = 1.0f;
  float speed = 10.0f;     // time scale of each step
  float epsilon = 0.001f;  // rest threshold of the velocity (and of MoveTo's snap)
  // Script-only, not saved.
  engine::Vec3f to{0.0f, 0.0f, 0.0f};
  engine::Vec3f velocity{0.0f, 0.0f, 0.0f};

  // Sets the target and starts the motion; a spring already at rest at
  // `pos` (offset and velocity both almost zero) is put exactly on it and
  // stays disabled. A new target during a motion keeps the velocity.
  // A spring on no scene object (made by the script's constructor) has
  // nothing to move: engine::script::NullReferenceError.
  void MoveTo(engine::Vec3f pos);

 protected:
  void Start() override;
  void Update() override;

 private:
  // A MoveTo before the first frame started a motion that the start step
  // must not cancel.
  bool motionRequested_ = false;
};

}  // namespace vesko

ENGINE_SCRIPT_CLASS(vesko::Spring, "Vesko.Spring", engine::SceneComponent)
