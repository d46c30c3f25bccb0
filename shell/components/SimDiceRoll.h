// A designer's tool that records the throw of a die in a physics world of its
// own, 250 fixed steps ahead within one call, and plays the recorded poses
// back on its first child, one pose per frame. The designer runs it through
// the editor commands "Record" and "Play"; the scene then saves `poses`.
//
// Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/core/core.h"

// The die's pose after one step, as its rigid body reports it.
struct Pose {
  engine::Vec3f pos;
  engine::Quatf rot;
};
ENGINE_RECORD(Pose, member("pos", &Pose::pos), member("rot", &Pose::rot));

class SimDiceRoll final : public engine::SceneComponent {
 public:
  static constexpr int kRecordedSteps = 250;
  static constexpr const char* kPhysicsSceneName = "PhysicsScene";

  SimDiceRoll() = default;

  // Templates of the same scene: the die (saved inactive, with a rigid body)
  // and the ground it falls onto.
  std::shared_ptr<engine::SceneObject> prefab;
  std::shared_ptr<engine::SceneObject> groundPrefab;
  std::vector<Pose> poses;

  // Editor commands. Record runs the roll in the physics scene that Start
  // made (std::logic_error before Start) and replaces `poses` only once all
  // steps ran; on failure the active scene and automatic stepping are
  // restored, the instances it made are gone and `poses` is unchanged.
  void Record();
  // Starts a playback routine on the first child (std::out_of_range without
  // one); the first pose is applied inside this call.
  void Play();

 protected:
  void Start() override;

 private:
  ENGINE_COMPONENT(SimDiceRoll);
  engine::FrameRoutine PlayPoses();

  // The scene with the recorder's own physics world; it lives until a
  // single-mode load unloads it.
  engine::Scene* extraScene_ = nullptr;
};
