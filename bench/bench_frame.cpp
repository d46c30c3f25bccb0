// The frame loop: one frame over 10,000 components, and resuming 10,000
// waiting frame routines; plus one task-context turn of queued continuations.
#include <benchmark/benchmark.h>

#include "platform/core/core.h"

namespace {

using namespace engine;

class Ticker : public SceneComponent {
 public:
  int64_t updates = 0;

 protected:
  void Update() override { ++updates; }
  void LateUpdate() override { ++updates; }
};

// 10,000 components on 1,000 objects (10 each), all started.
void BM_FrameOver10000Components(benchmark::State& state) {
  Engine::Reset();
  std::vector<std::shared_ptr<Ticker>> tickers;
  for (int o = 0; o < 1000; ++o) {
    auto obj = SceneObject::Create("o" + std::to_string(o));
    for (int c = 0; c < 10; ++c) tickers.push_back(obj->AddComponent<Ticker>());
  }
  Engine::RunFrame(0.016f);  // Start
  for (auto _ : state) Engine::RunFrame(0.016f);
  state.SetItemsProcessed(state.iterations() * 10000);
  benchmark::DoNotOptimize(tickers.front()->updates);
  tickers.clear();
  Engine::Reset();
}
BENCHMARK(BM_FrameOver10000Components)->Unit(benchmark::kMicrosecond);

// A component that only hosts routines.
class Host : public SceneComponent {};

FrameRoutine Loop(int64_t* steps) {
  for (;;) {
    co_await NextFrame{};
    ++*steps;
  }
}

// One frame in which 10,000 routines each resume once (the components have
// no Update of their own, so the frame is mostly routine resumption).
void BM_ResumeRoutines(benchmark::State& state) {
  Engine::Reset();
  const int n = static_cast<int>(state.range(0));
  int64_t steps = 0;
  std::vector<std::shared_ptr<Host>> hosts;
  for (int i = 0; i < n / 10; ++i) {
    auto host = SceneObject::Create("h")->AddComponent<Host>();
    for (int r = 0; r < 10; ++r) host->StartRoutine(Loop(&steps));
    hosts.push_back(host);
  }
  for (auto _ : state) Engine::RunFrame(0.016f);
  state.SetItemsProcessed(steps);
  hosts.clear();
  Engine::Reset();
}
BENCHMARK(BM_ResumeRoutines)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Routines waiting on a condition that stays false: the per-frame polling cost.
void BM_PollWaitingRoutines(benchmark::State& state) {
  Engine::Reset();
  bool never = false;
  auto host = SceneObject::Create("h")->AddComponent<Host>();
  for (int r = 0; r < 10000; ++r) {
    host->StartRoutine([](bool* flag) -> FrameRoutine { co_await WaitUntil{[flag] { return *flag; }}; }(&never));
  }
  for (auto _ : state) Engine::RunFrame(0.016f);
  state.SetItemsProcessed(state.iterations() * 10000);
  host.reset();
  Engine::Reset();
}
BENCHMARK(BM_PollWaitingRoutines)->Unit(benchmark::kMicrosecond);

Task<void> Chain(int* done) {
  co_await YieldTurn();
  ++*done;
}

// One task turn running 10,000 queued continuations.
void BM_TaskTurn(benchmark::State& state) {
  Engine::Reset();
  int done = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<Task<void>> tasks;
    tasks.reserve(10000);
    for (int i = 0; i < 10000; ++i) tasks.push_back(Chain(&done));
    state.ResumeTiming();
    TaskContext::RunTurn();
  }
  state.SetItemsProcessed(state.iterations() * 10000);
  Engine::Reset();
}
BENCHMARK(BM_TaskTurn)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
