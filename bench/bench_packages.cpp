// Package download of many bundle files from a loopback HTTPS server through
// the asset-package manager (10 at once, driven by the frame loop), against
// `curl --parallel` fetching the same files with the same limit. Each
// iteration starts with an empty cache and no open connections.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "platform/net/net.h"
#include "platform/packages/packages.h"
#include "support/test_server.h"
#include "tools/pack/pack.h"

namespace {

namespace fs = std::filesystem;
constexpr int kFiles = 200;
constexpr size_t kFileSize = 16 * 1024;
constexpr int kParallel = 10;

class Remote : public engine::RemoteAddressService {
 public:
  explicit Remote(std::string base) : base_(std::move(base)) {}
  std::string GetRemoteMainURL(const std::string& f) override { return base_ + "/" + f; }
  std::string GetRemoteFallbackURL(const std::string& f) override { return base_ + "/" + f; }

 private:
  std::string base_;
};

struct Content {
  vesko::test::TempDir src{"vesko-bench-src"};
  vesko::test::TempDir served{"vesko-bench-server"};
  vesko::test::TempDir work{"vesko-bench-work"};
  vesko::test::TestServer server;
  vesko::pack::Result built;
  Content() {
    // One folder per asset: one bundle file each.
    uint32_t x = 12345;
    for (int i = 0; i < kFiles; ++i) {
      std::string body(kFileSize, '\0');
      for (auto& c : body) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
      src.Write("Assets/F" + std::to_string(i) + "/data.bytes", body);
    }
    vesko::pack::Options o;
    o.source = src.path();
    o.package = "BenchPackage";
    o.version = "1";
    o.out = served.path();
    built = vesko::pack::BuildPackage(o);
    server.ServeDirectory(served.path());
    engine::net::HttpClient::Instance().SetCaBundle(server.ca_file());
  }
};

Content& content() {
  static Content c;
  return c;
}

// A headless frame loop that does not spin: between frames it waits for
// network activity (returning as soon as there is some), at most 5 ms.
void RunUntil(const std::function<bool()>& done) {
  while (!done()) {
    engine::Engine::RunFrame(0.0f);
    engine::net::HttpClient::Instance().Poll(5);
  }
}

void BM_PackageDownload(benchmark::State& state) {
  Content& c = content();
  int run = 0;
  for (auto _ : state) {
    // Untimed: a fresh cache and a package brought to the manifest.
    engine::Engine::Reset();
    engine::AssetPackageManager::Shutdown();
    engine::net::HttpClient::Instance().AbortAll();
    engine::ApplicationSettings s;
    s.persistentDataPath = c.work / ("run" + std::to_string(run++));
    engine::Application::Configure(s);
    engine::AssetPackageManager::Initialize();
    auto p = engine::AssetPackageManager::CreatePackage("BenchPackage");
    engine::HostPlayModeParameters params;
    params.remoteServices = std::make_shared<Remote>(c.server.url("/pc"));
    auto init = p->InitializeAsync(params);
    RunUntil([&] { return init->IsDone(); });
    auto man = p->UpdatePackageManifestAsync("1", true, 60);
    RunUntil([&] { return man->IsDone(); });
    engine::net::HttpClient::Instance().AbortAll();  // no warm connections

    auto t0 = std::chrono::steady_clock::now();
    auto d = p->CreateResourceDownloader(kParallel, 3, 60);
    d->BeginDownload();
    RunUntil([&] { return d->IsDone(); });
    auto t1 = std::chrono::steady_clock::now();
    if (d->Status() != engine::OperationStatus::Succeeded || d->TotalDownloadCount() != kFiles) {
      state.SkipWithError(("download failed: " + d->Error()).c_str());
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    std::error_code ec;
    fs::remove_all(s.persistentDataPath, ec);
  }
  engine::AssetPackageManager::Shutdown();
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_PackageDownload)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_CurlParallel(benchmark::State& state) {
  if (std::system("command -v curl >/dev/null 2>&1") != 0) {
    state.SkipWithError("curl is not installed");
    return;
  }
  Content& c = content();
  const fs::path out = c.work / "curl";
  const fs::path cfg = c.work / "curl.cfg";
  {
    std::ofstream f(cfg);
    for (const auto& b : c.built.manifest.bundles)
      f << "url = \"" << c.server.url("/pc/" + b.name) << "\"\noutput = \"" << (out / b.name).string() << "\"\n";
  }
  const std::string cmd = "curl --silent --no-progress-meter --fail --parallel --parallel-max " +
                          std::to_string(kParallel) + " --create-dirs --cacert " + c.server.ca_file().string() +
                          " -K " + cfg.string() + " 2>/dev/null";
  for (auto _ : state) {
    std::error_code ec;
    fs::remove_all(out, ec);
    auto t0 = std::chrono::steady_clock::now();
    int rc = std::system(cmd.c_str());
    auto t1 = std::chrono::steady_clock::now();
    if (rc != 0) {
      state.SkipWithError("curl failed");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_CurlParallel)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
