// Small-file fetches from a loopback HTTPS server through the engine's HTTP
// client: all at once under the client's transfer limit, against one after
// the other. Connections are kept alive between iterations in both cases.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/net/net.h"
#include "support/test_server.h"

namespace {

using engine::net::HttpClient;
using engine::net::HttpRequest;
using engine::net::HttpRequestResult;

constexpr int kFiles = 200;
constexpr size_t kFileSize = 4096;

struct Content {
  vesko::test::TempDir dir;
  vesko::test::TestServer server;
  std::vector<std::string> urls;
  Content() {
    for (int i = 0; i < kFiles; ++i) {
      const std::string name = "f" + std::to_string(i) + ".bin";
      dir.Write(name, std::string(kFileSize, static_cast<char>('a' + i % 26)));
      urls.push_back(server.url("/" + name));
    }
    server.ServeDirectory(dir.path());
    HttpClient::Instance().SetCaBundle(server.ca_file());
  }
};

Content& content() {
  static Content c;
  return c;
}

bool FetchAll(int limit) {
  HttpClient& client = HttpClient::Instance();
  client.SetMaxConcurrentTransfers(limit);
  std::vector<std::shared_ptr<HttpRequest>> requests;
  requests.reserve(kFiles);
  int done = 0;
  for (const auto& url : content().urls) {
    requests.push_back(HttpRequest::Get(url));
    requests.back()->OnCompleted([&done] { ++done; });
    requests.back()->Send();
  }
  while (done < kFiles) client.Poll(5);
  for (const auto& r : requests)
    if (r->result() != HttpRequestResult::Success || r->text().size() != kFileSize) return false;
  return true;
}

bool FetchSequentially() {
  HttpClient& client = HttpClient::Instance();
  for (const auto& url : content().urls) {
    auto r = HttpRequest::Get(url);
    r->Send();
    while (!r->IsDone()) client.Poll(5);
    if (r->result() != HttpRequestResult::Success || r->text().size() != kFileSize) return false;
  }
  return true;
}

void BM_HttpParallel(benchmark::State& state) {
  const int limit = static_cast<int>(state.range(0));
  content();
  for (auto _ : state) {
    if (!FetchAll(limit)) {
      state.SkipWithError("a request failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
  state.SetBytesProcessed(state.iterations() * kFiles * static_cast<int64_t>(kFileSize));
}
BENCHMARK(BM_HttpParallel)->Arg(4)->Arg(10)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HttpSequential(benchmark::State& state) {
  content();
  for (auto _ : state) {
    if (!FetchSequentially()) {
      state.SkipWithError("a request failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
  state.SetBytesProcessed(state.iterations() * kFiles * static_cast<int64_t>(kFileSize));
}
BENCHMARK(BM_HttpSequential)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
