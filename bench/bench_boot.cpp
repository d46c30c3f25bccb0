// Boot time: from loading "BootScene" to the evaluated script, in a new
// process (manager, package and engine state made afresh) whose cache is
// warm, so only the version request goes to the loopback content server.
// Frames run back to back; the frame count is reported as a counter. The
// offline boot (built-in files, no server) is measured beside it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <string>

#include "platform/core/core.h"
#include "platform/net/net.h"
#include "platform/packages/packages.h"
#include "shell/boot/BootLoader.h"
#include "shell/boot/JsBridge.h"
#include "shell/boot/PackageServices.h"
#include "support/test_server.h"
#include "tools/pack/pack.h"

namespace {

namespace fs = std::filesystem;

struct Setup {
  vesko::test::TempDir src{"vesko-bench-boot-src"};
  vesko::test::TempDir served{"vesko-bench-boot-server"};
  vesko::test::TempDir app{"vesko-bench-boot-app"};
  vesko::test::TestServer server;
  Setup() {
    // A script of some size, as games ship, plus a few other assets.
    std::string script = "globalThis.state = {frames: 0};\n";
    for (int i = 0; i < 2000; ++i) {
      script += "function f" + std::to_string(i) + "(x) { return x * " + std::to_string(i) + " + 1; }\n";
    }
    src.Write("Assets/Res/JS/bundle.txt", script);
    for (int i = 0; i < 20; ++i) src.Write("Assets/Res/Data" + std::to_string(i) + "/d.txt", std::string(8192, 'x'));
    vesko::pack::Options o;
    o.source = src.path();
    o.package = "DefaultPackage";
    o.version = "1";
    o.out = served.path();
    o.builtin = app / "StreamingAssets";
    o.resources = app / "Resources";
    vesko::pack::BuildPackage(o);
    server.ServeDirectory(served.path());
    engine::net::HttpClient::Instance().SetCaBundle(server.ca_file());
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

void NewProcess(const fs::path& data) {
  engine::Engine::Reset();
  engine::AssetPackageManager::Shutdown();
  engine::net::HttpClient::Instance().AbortAll();
  vesko::PackageServices::StreamingAssetsHelper::Reset();
  engine::Resources::UnloadUnusedAssetsNow();
  engine::ApplicationSettings s;
  s.persistentDataPath = data;
  s.streamingAssetsPath = setup().app / "StreamingAssets";
  s.resourcesPath = setup().app / "Resources";
  engine::Application::Configure(s);
}

// Runs one boot; returns the frames it took (-1 when it did not finish).
int64_t Boot(const std::string& fields) {
  const std::string scene = R"({"format": "vesko-scene", "version": 1, "objects": [{"name": "Boot",
      "components": [{"type": "Vesko.BootLoader", "fields": )" +
                            fields + "}]}]}";
  engine::SceneManager::RegisterScene(
      "BootScene", [scene](engine::Scene& s) { engine::SceneFile::LoadText(s, scene, "BootScene"); });
  engine::SceneManager::LoadScene("BootScene");
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int64_t frames = 0;
  for (;;) {
    auto host = vesko::JsBridge::instance();
    if (engine::IsAlive(host) && host->enabled()) return frames;
    if (std::chrono::steady_clock::now() > limit) return -1;
    engine::Engine::RunFrame(0.016f);
    engine::net::HttpClient::Instance().Poll(1);
    ++frames;
  }
}

void RunBoots(benchmark::State& state, const std::string& fields, const fs::path& data) {
  engine::LogCapture quiet;  // keep the boot's lines off the report
  NewProcess(data);
  if (Boot(fields) < 0) {  // warms the cache
    state.SkipWithError("the first boot did not finish");
    return;
  }
  int64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    NewProcess(data);
    state.ResumeTiming();
    const int64_t n = Boot(fields);
    if (n < 0) {
      state.SkipWithError("boot did not finish");
      break;
    }
    frames += n;
  }
  state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
  engine::Engine::Reset();
  engine::AssetPackageManager::Shutdown();
}

void BM_BootHostWarmCache(benchmark::State& state) {
  RunBoots(state, R"({"playMode": 2, "resHostServer": ")" + setup().server.base_url() + "\"}",
           setup().app / "data-host");
}
BENCHMARK(BM_BootHostWarmCache)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_BootOffline(benchmark::State& state) { RunBoots(state, R"({"playMode": 1})", setup().app / "data-offline"); }
BENCHMARK(BM_BootOffline)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
