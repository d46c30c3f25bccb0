// Ear clipping against polygon size (quadratic: the 1000-gon against the
// 100-gon, and a comb of about 1000 corners against the 1000-gon), and one
// frame of 10,000 moving springs against one frame over 10,000 objects
// whose component has an empty Update, on root objects and under one
// unrotated parent.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "platform/core/core.h"
#include "shell/components/Spring.h"
#include "shell/services/Triangulator.h"

namespace {

using engine::Vec2f;
using engine::Vec3f;

constexpr int kObjects = 10000;
constexpr float kFrame = 0.02f;

std::vector<Vec2f> RegularPolygon(int n) {
  std::vector<Vec2f> points;
  for (int i = 0; i < n; ++i) {
    const float a = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(n);
    points.push_back({std::cos(a), std::sin(a)});
  }
  return points;
}

// A saw-tooth comb, counter-clockwise: a base strip with `teeth` spikes.
std::vector<Vec2f> Comb(int teeth) {
  std::vector<Vec2f> points{{0, -1}, {2.0f * static_cast<float>(teeth), -1}};
  for (int i = teeth - 1; i >= 0; --i) {
    points.push_back({2.0f * static_cast<float>(i) + 2.0f, 0});
    points.push_back({2.0f * static_cast<float>(i) + 1.0f, 10});
  }
  points.push_back({0, 0});
  return points;
}

void BM_TriangulateRegularPolygon(benchmark::State& state) {
  const auto points = RegularPolygon(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(vesko::Triangulator::GenerateIndices(points));
  state.counters["corners"] = static_cast<double>(points.size());
}
BENCHMARK(BM_TriangulateRegularPolygon)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_TriangulateComb(benchmark::State& state) {
  const auto points = Comb(500);
  for (auto _ : state) benchmark::DoNotOptimize(vesko::Triangulator::GenerateIndices(points));
  state.counters["corners"] = static_cast<double>(points.size());
}
BENCHMARK(BM_TriangulateComb)->Unit(benchmark::kMicrosecond);

// The per-frame cost of a component that does nothing, for comparison.
class EmptyUpdate : public engine::SceneComponent {
 protected:
  void Update() override {}
};

void FreshScene() {
  engine::Engine::Reset();
  engine::SceneManager::SetActiveScene(engine::SceneManager::CreateScene("bench"));
}

void BM_FrameOfEmptyUpdates(benchmark::State& state) {
  FreshScene();
  for (int i = 0; i < kObjects; ++i) engine::SceneObject::Create("Box")->AddComponent<EmptyUpdate>();
  engine::Engine::RunFrame(kFrame);
  for (auto _ : state) engine::Engine::RunFrame(kFrame);
  engine::Engine::Reset();
}
BENCHMARK(BM_FrameOfEmptyUpdates)->Unit(benchmark::kMicrosecond);

// Springs that never rest (undamped, epsilon 0), so every frame steps all
// of them; range(0) 1 puts them under one unrotated, translated parent.
void BM_FrameOfMovingSprings(benchmark::State& state) {
  FreshScene();
  std::shared_ptr<engine::SceneObject> parent;
  if (state.range(0) == 1) {
    parent = engine::SceneObject::Create("Parent");
    parent->transform().SetPosition({1, 2, 3});
  }
  for (int i = 0; i < kObjects; ++i) {
    auto object = engine::SceneObject::Create("Mover", parent ? &parent->transform() : nullptr);
    auto spring = object->AddComponent<vesko::Spring>();
    spring->damping = 0;
    spring->epsilon = 0;
    spring->MoveTo({static_cast<float>(i % 100), 1, -1});
  }
  engine::Engine::RunFrame(kFrame);
  for (auto _ : state) engine::Engine::RunFrame(kFrame);
  engine::Engine::Reset();
}
BENCHMARK(BM_FrameOfMovingSprings)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
