// The dice recorder's Record on the demo's templates against the same
// 250-step roll built, stepped and read directly on Bullet.
#include <benchmark/benchmark.h>

#include "platform/physics/dynamics.h"
#include "shell/components/SimDiceRoll.h"
#include "support/bullet_roll.h"

namespace {

const std::filesystem::path kDiceScene = std::filesystem::path(VESKO_SOURCE_DIR) / "demo/scenes/DiceScene.json";
constexpr float kStep = 0.02f;

std::shared_ptr<SimDiceRoll> LoadRecorder() {
  engine::Engine::Reset();
  engine::SceneManager::RegisterSceneFile("DiceScene", kDiceScene);
  engine::SceneManager::LoadScene("DiceScene");
  auto recorder = engine::FindObjectOfType<SimDiceRoll>();
  engine::Engine::RunFrame(kStep);  // Start makes the physics scene
  return recorder;
}

void BM_RecordOnTheEngine(benchmark::State& state) {
  engine::LogCapture quiet;
  auto recorder = LoadRecorder();
  for (auto _ : state) {
    recorder->Record();
    engine::Engine::RunFrame(kStep);  // the frame that ends the instances
    benchmark::DoNotOptimize(recorder->poses.data());
  }
  engine::Engine::Reset();
}
BENCHMARK(BM_RecordOnTheEngine)->Unit(benchmark::kMicrosecond);

void BM_RollDirectlyOnBullet(benchmark::State& state) {
  auto recorder = LoadRecorder();
  for (auto _ : state) {
    auto poses = vesko::test::DirectRoll(*recorder->prefab, *recorder->groundPrefab, kStep);
    benchmark::DoNotOptimize(poses.data());
  }
  engine::Engine::Reset();
}
BENCHMARK(BM_RollDirectlyOnBullet)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
