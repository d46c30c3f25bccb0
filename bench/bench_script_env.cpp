// Script environment: creation and disposal (every boot and reboot pays it),
// memory kept across repeated environments, and the per-frame fixed costs.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "platform/script/script.h"

using engine::script::DefaultModuleLoader;
using engine::script::ScriptEnvironment;

namespace {

std::unique_ptr<ScriptEnvironment> MakeEnv(int port) {
  return ScriptEnvironment::Create(std::make_shared<DefaultModuleLoader>(std::vector<std::filesystem::path>{}), port);
}

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      long kib = 0;
      status >> kib;
      return kib;
    }
    status.ignore(1 << 12, '\n');
  }
  return 0;
}

void BM_CreateDispose(benchmark::State& state) {
  MakeEnv(-1)->Dispose();  // process set-up is not part of the figure
  for (auto _ : state) {
    auto env = MakeEnv(-1);
    env->Dispose();
  }
}
BENCHMARK(BM_CreateDispose)->Unit(benchmark::kMillisecond);

void BM_CreateDisposeWithDebugger(benchmark::State& state) {
  MakeEnv(-1)->Dispose();
  for (auto _ : state) {
    auto env = MakeEnv(0);
    env->Dispose();
  }
}
BENCHMARK(BM_CreateDisposeWithDebugger)->Unit(benchmark::kMillisecond);

// Resident memory growth over repeated environments that each did some work:
// a leak per environment shows as growth that scales with the count.
void BM_ResidentGrowthPerEnvironment(benchmark::State& state) {
  MakeEnv(-1)->Dispose();
  for (int i = 0; i < 5; ++i) {  // warm the allocator
    auto env = MakeEnv(-1);
    env->Eval("global.big = new Array(200000).fill('x').map((v, i) => v + i); setInterval(() => {}, 10);", "w.js");
  }
  long start = ResidentKiB();
  long cycles = 0;
  for (auto _ : state) {
    auto env = MakeEnv(-1);
    env->Eval("global.big = new Array(200000).fill('x').map((v, i) => v + i); setInterval(() => {}, 10);", "w.js");
    env->Tick();
    env->Dispose();
    ++cycles;
  }
  state.counters["rss_growth_kib_per_env"] =
      benchmark::Counter(cycles ? static_cast<double>(ResidentKiB() - start) / static_cast<double>(cycles) : 0.0);
}
BENCHMARK(BM_ResidentGrowthPerEnvironment)->Iterations(40)->Unit(benchmark::kMillisecond);

void BM_TickIdle(benchmark::State& state) {
  auto env = MakeEnv(-1);
  env->Eval("setInterval(() => {}, 1000)", "idle.js");
  for (auto _ : state) env->Tick();
}
BENCHMARK(BM_TickIdle);

void BM_EvalSmall(benchmark::State& state) {
  auto env = MakeEnv(-1);
  for (auto _ : state) env->Eval("global.counter = (global.counter || 0) + 1", "small.js");
}
BENCHMARK(BM_EvalSmall);

}  // namespace

BENCHMARK_MAIN();
