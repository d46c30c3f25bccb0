/*
 * Simulates a die's fall ahead of time in a separate physics scene and later replays the stored
 * poses. Start creates the scene, Record steps it in a plain loop and fills `poses`, and Play
 * starts a routine that reads them frame by frame. Record switches two engine-wide settings, the
 * active scene and automatic stepping, and puts both back on success and on failure.
 */
#include "shell/components/SimDiceRoll.h"

#include <stdexcept>
#include <string>

#include "platform/core/editor.h"
#include "platform/physics/dynamics.h"
#include "shell/boot/FloatText.h"

namespace Log = engine::Log;
namespace SceneManager = engine::SceneManager;

void SimDiceRoll::Start() {
  extraScene_ = &SceneManager::CreateScene(kPhysicsSceneName, engine::LocalPhysicsMode::Physics3D);
}

void SimDiceRoll::Record() {
  if (extraScene_ == nullptr || !extraScene_->isLoaded()) {
    throw std::logic_error("Record: no physics scene (the recorder has not started, or its scene was unloaded)");
  }
  const double t0 = engine::Time::realtimeSinceStartup();
  // Both old values are read before either is changed, as the restore on each way out depends on
  // them.
  engine::Scene& previous = SceneManager::GetActiveScene();
  const engine::PhysicsScene world = engine::GetPhysicsScene(*extraScene_);
  const bool autoSimulation = engine::Physics::autoSimulation();
  SceneManager::SetActiveScene(*extraScene_);
  engine::Physics::SetAutoSimulation(false);

  std::shared_ptr<engine::SceneObject> ground, die;
  std::vector<Pose> recorded;
  try {
    if (!groundPrefab || !groundPrefab->IsAlive()) throw std::invalid_argument("Record: groundPrefab is not set");
    if (!prefab || !prefab->IsAlive()) throw std::invalid_argument("Record: prefab is not set");
    ground = engine::Instantiate(*groundPrefab);
    die = engine::Instantiate(*prefab);
    // The template is saved inactive, so its copy has to be switched on before stepping.
    die->SetActive(true);
    auto body = die->GetComponent<engine::Rigidbody>();
    if (!body) throw std::invalid_argument("Record: the die '" + prefab->Name() + "' has no Rigidbody");
    recorded.reserve(kRecordedSteps);
    // Game time covered is 250 times the fixed step: with a step of 0.02 s, 5 seconds of motion.
    for (int i = 0; i < kRecordedSteps; ++i) {
      world.Simulate(engine::Time::fixedDeltaTime());
      // Stored after the step, so the first entry is the pose one step into the fall, not the
      // starting pose.
      recorded.push_back(Pose{body->position(), body->rotation()});
    }
  } catch (...) {
    // The designer's scene stays active and the engine keeps its physics,
    // whatever failed.
    engine::DestroyImmediate(die);
    engine::DestroyImmediate(ground);
    engine::Physics::SetAutoSimulation(autoSimulation);
    SceneManager::SetActiveScene(previous);
    throw;
  }
  poses = std::move(recorded);
  // Taken before the cleanup; the logged seconds cover setup and simulation.
  const double dt = engine::Time::realtimeSinceStartup() - t0;
  engine::Destroy(die);
  engine::Destroy(ground);
  engine::Physics::SetAutoSimulation(autoSimulation);
  SceneManager::SetActiveScene(previous);
  Log::Info("simulate frames" + vesko::FloatText(static_cast<float>(dt)));
}

void SimDiceRoll::Play() {
  if (transform() == nullptr || transform()->childCount() == 0) {
    throw std::out_of_range("Play: the recorder has no child to move");
  }
  StartRoutine(PlayPoses());
}

engine::FrameRoutine SimDiceRoll::PlayPoses() {
  // Fixed at the start: a list that grows during playback is still played only up to this count.
  const size_t count = poses.size();
  // A shared handle, because the routine outlives this call; IsAlive below then notices an object
  // destroyed between two frames.
  std::shared_ptr<engine::SceneObject> target =
      transform()->GetChild(0)->sceneObject()->SharedAs<engine::SceneObject>();
  for (size_t i = 0; i < count; ++i) {
    // A Record during playback may have shortened the list.
    if (i >= poses.size()) {
      Log::Error("SimDiceRoll: the recording changed during playback; it ends at pose " + std::to_string(i));
      co_return;
    }
    if (!target->IsAlive()) co_return;
    target->transform().SetPosition(poses[i].pos);
    target->transform().SetRotation(poses[i].rot);
    co_await engine::NextFrame{};
  }
}

ENGINE_REGISTER_COMPONENT(SimDiceRoll, "SimDiceRoll", field("prefab", &SimDiceRoll::prefab),
                          field("groundPrefab", &SimDiceRoll::groundPrefab), field("poses", &SimDiceRoll::poses));
ENGINE_EDITOR_COMMAND(SimDiceRoll, "Record", Record);
ENGINE_EDITOR_COMMAND(SimDiceRoll, "Play", Play);
