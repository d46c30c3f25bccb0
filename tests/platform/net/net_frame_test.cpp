// The client inside the engine: the frame loop drives it, routines await it.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/core/core.h"
#include "platform/net/net.h"
#include "support/test_server.h"

namespace {

using engine::net::HttpClient;
using engine::net::HttpRequest;
using engine::net::HttpRequestResult;
using vesko::test::TestRequest;
using vesko::test::TestResponse;
using vesko::test::TestServer;

class Fetcher : public engine::SceneComponent {
 public:
  explicit Fetcher(std::string url) : url_(std::move(url)) {}
  bool finished = false;
  HttpRequestResult result = HttpRequestResult::InProgress;
  std::string text;

 protected:
  void Start() override { StartRoutine(Run()); }

 private:
  engine::FrameRoutine Run() {
    auto request = HttpRequest::Get(url_);
    request->Send();
    co_await request;
    result = request->result();
    text = request->text();
    finished = true;
    request->Dispose();
  }
  std::string url_;
};

class HttpFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::Reset();
    HttpClient::Instance().SetCaBundle(server_.ca_file());
    server_.Handle("/hello", [](const TestRequest&) { return TestResponse::Text(200, "hello"); });
  }
  void TearDown() override {
    server_.ReleaseHeld();
    engine::Engine::Reset();
    HttpClient::Instance().AbortAll();
  }
  // Runs frames until `done`; the limit only guards against a hang.
  static void FramesUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      ASSERT_LT(std::chrono::steady_clock::now(), end);
      engine::Engine::RunFrame(0.016f);
    }
  }
  TestServer server_;
};

TEST_F(HttpFrameTest, RoutineAwaitsARequestThatTheFrameLoopDrives) {
  auto object = engine::SceneObject::Create("fetch");
  auto fetcher = object->AddComponent<Fetcher>(server_.url("/hello"));
  FramesUntil([&] { return fetcher->finished; });
  EXPECT_EQ(fetcher->result, HttpRequestResult::Success);
  EXPECT_EQ(fetcher->text, "hello");
  EXPECT_TRUE(HttpClient::Instance().idle());
}

TEST_F(HttpFrameTest, DestroyingTheRoutinesObjectCancelsItsRequest) {
  server_.Hold("/held");
  auto object = engine::SceneObject::Create("fetch");
  auto fetcher = object->AddComponent<Fetcher>(server_.url("/held"));
  FramesUntil([&] { return server_.hits("/held") == 1 && HttpClient::Instance().activeTransfers() == 1; });
  engine::DestroyImmediate(*object);
  EXPECT_EQ(HttpClient::Instance().activeTransfers(), 0);
  EXPECT_FALSE(fetcher->finished);
}

TEST_F(HttpFrameTest, FailingCallbacksAreLoggedAsErrors) {
  engine::LogCapture log;
  auto request = HttpRequest::Get(server_.url("/hello"));
  bool second = false;
  bool engineSide = false;
  request->OnCompleted([] { throw std::runtime_error("boom"); });
  request->OnCompleted([&] { second = true; });
  // Through the engine's operation interface too.
  std::static_pointer_cast<engine::AsyncOperation>(request)->OnCompleted([&] { engineSide = true; });
  request->Send();
  FramesUntil([&] { return second; });
  EXPECT_TRUE(engineSide);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "HTTP request completion callback failed: boom"));
}

}  // namespace
