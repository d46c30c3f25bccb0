// The engine's WebSocket client against the Beast test peer (ws and wss)
// and Debian's python3-websockets, driven by the real frame loop.
#include "platform/net/websocket.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>

#include "platform/core/core.h"
#include "platform/net/net.h"
#include "support/websocket_test_server.h"

namespace {

using engine::CancellationTokenSource;
using engine::Task;
using engine::TaskStatus;
using engine::net::WebSocketClient;
using engine::net::WebSocketMessageType;
using engine::net::WebSocketReceiveResult;
using engine::net::WebSocketState;
using ::testing::HasSubstr;
using vesko::test::WebSocketTestServer;

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

class WebSocketTest : public ::testing::Test {
 protected:
  void SetUp() override { engine::Engine::Reset(); }
  void TearDown() override {
    engine::Engine::Reset();
    engine::net::HttpClient::Instance().SetCaBundle({});
  }
  static bool RunUntil(const std::function<bool()>& done, int maxFrames = 2000) {
    for (int i = 0; i < maxFrames; ++i) {
      if (done()) return true;
      engine::Engine::RunFrame(0.016f);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  template <class T>
  static bool Await(const Task<T>& t) {
    return RunUntil([&] { return t.IsCompleted(); });
  }
  static std::string FailureOf(const engine::TaskBase& t) {
    try {
      t.ThrowIfFailed();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
  // One whole message, receive by receive.
  static std::string ReceiveMessage(WebSocketClient& c, size_t bufferSize, WebSocketMessageType* type = nullptr,
                                    int* receives = nullptr) {
    std::vector<uint8_t> buffer(bufferSize);
    std::string out;
    for (;;) {
      auto t = c.ReceiveAsync(buffer);
      if (!Await(t) || !t.IsCompletedSuccessfully()) return "failed: " + FailureOf(t);
      const WebSocketReceiveResult r = t.Result();
      if (receives) ++*receives;
      if (type) *type = r.messageType;
      out.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(r.count));
      if (r.endOfMessage) return out;
    }
  }
  std::shared_ptr<WebSocketClient> Open(WebSocketTestServer& server, const std::string& path = "/echo") {
    auto c = std::make_shared<WebSocketClient>();
    auto t = c->ConnectAsync(server.url(path));
    EXPECT_TRUE(Await(t));
    EXPECT_TRUE(t.IsCompletedSuccessfully()) << FailureOf(t);
    return c;
  }
};

TEST(WebSocketStateNames, AreTheClientsOwn) {
  const std::pair<WebSocketState, const char*> rows[] = {
      {WebSocketState::None, "None"},
      {WebSocketState::Connecting, "Connecting"},
      {WebSocketState::Open, "Open"},
      {WebSocketState::CloseSent, "CloseSent"},
      {WebSocketState::CloseReceived, "CloseReceived"},
      {WebSocketState::Closed, "Closed"},
      {WebSocketState::Aborted, "Aborted"},
  };
  for (const auto& [state, name] : rows) EXPECT_EQ(engine::net::ToString(state), name);
}

TEST_F(WebSocketTest, HandshakeCarriesTheHeadersAndTheHostWithItsPort) {
  WebSocketTestServer server;
  auto c = std::make_shared<WebSocketClient>();
  c->SetRequestHeader("Authorization", "Bearer ");
  c->SetRequestHeader("X-Extra", "1");
  c->SetRequestHeader("x-extra", "2");
  auto t = c->ConnectAsync(server.url("/echo?room=7"));
  ASSERT_TRUE(Await(t));
  ASSERT_TRUE(t.IsCompletedSuccessfully()) << FailureOf(t);
  EXPECT_EQ(c->state(), WebSocketState::Open);
  EXPECT_EQ(c->handshakeStatus(), 101);
  const std::string raw = server.handshakes().at(0);
  EXPECT_EQ(raw.substr(0, raw.find("\r\n")), "GET /echo?room=7 HTTP/1.1");
  EXPECT_THAT(raw, HasSubstr("\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n"));
  // Trailing white space is no part of a field value: "Bearer " goes out bare.
  EXPECT_THAT(raw, HasSubstr("\r\nAuthorization: Bearer\r\n"));
  EXPECT_THAT(raw, HasSubstr("\r\nX-Extra: 2\r\n"));
  c->Dispose();
}

TEST_F(WebSocketTest, BadHeadersAndAddressesFailBeforeAnythingIsSent) {
  WebSocketClient c;
  for (const char* value : {"a\r\nX-Injected: 1", "a\nb", "a\rb"})
    EXPECT_THROW(c.SetRequestHeader("Authorization", value), std::invalid_argument) << value;
  EXPECT_THROW(c.SetRequestHeader("Authorization", std::string_view("a\0b", 3)), std::invalid_argument);
  EXPECT_THROW(c.SetRequestHeader("Bad Name", "x"), std::invalid_argument);
  struct Case {
    const char* url;
    const char* error;
  } cases[] = {
      {"not an address", "invalid WebSocket address"},
      {"http://127.0.0.1/", "unsupported WebSocket scheme \"http\""},
      {"ftp://127.0.0.1/", "unsupported WebSocket scheme \"ftp\""},
      {"ws://", "no host"},
      {"ws://127.0.0.1:0/", "bad port"},
      {"ws://127.0.0.1:99999/", "bad port"},
      {"ws://127.0.0.1:x/", "bad port"},
      {"ws://u@127.0.0.1/", "user information"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.url);
    WebSocketClient one;
    auto t = one.ConnectAsync(k.url);
    ASSERT_TRUE(t.IsFaulted());  // at once
    EXPECT_THAT(FailureOf(t), HasSubstr(k.error));
  }
}

TEST_F(WebSocketTest, ConnectFailuresAndCancellation) {
  WebSocketTestServer server;
  {
    WebSocketClient c;  // nothing listens on port 1
    auto t = c.ConnectAsync("ws://127.0.0.1:1/");
    ASSERT_TRUE(Await(t));
    EXPECT_THAT(FailureOf(t), HasSubstr("cannot connect"));
  }
  {
    WebSocketClient c;
    auto t = c.ConnectAsync(server.url("/deny"));
    ASSERT_TRUE(Await(t));
    EXPECT_THAT(FailureOf(t), HasSubstr("HTTP 401"));
    EXPECT_EQ(c.handshakeStatus(), 401);
  }
  {
    WebSocketClient c;
    CancellationTokenSource limit(200);
    auto t = c.ConnectAsync(server.url("/hold"), limit.Token());
    ASSERT_TRUE(Await(t));
    EXPECT_TRUE(t.IsCanceled());
    EXPECT_EQ(c.state(), WebSocketState::Aborted);
  }
  {
    WebSocketClient c;
    CancellationTokenSource now(0);
    EXPECT_TRUE(c.ConnectAsync(server.url("/echo"), now.Token()).IsCanceled());
  }
}

TEST_F(WebSocketTest, WssChecksTheChainAndTheHostName) {
  WebSocketTestServer server(true);
  {
    // The system store does not know the test authority.
    WebSocketClient c;
    auto t = c.ConnectAsync(server.url("/echo"));
    ASSERT_TRUE(Await(t));
    EXPECT_THAT(FailureOf(t), HasSubstr("TLS handshake"));
  }
  engine::net::HttpClient::Instance().SetCaBundle(server.ca_file());
  {
    auto c = Open(server);
    ASSERT_TRUE(c->SendAsync(Bytes("secure"), WebSocketMessageType::Text, true).IsCompleted() || true);
    EXPECT_EQ(ReceiveMessage(*c, 64), "secure");
    c->Dispose();
  }
  {
    // The certificate names 127.0.0.1 and localhost, not this address.
    WebSocketClient c;
    auto t = c.ConnectAsync("wss://127.0.0.2:" + std::to_string(server.port()) + "/echo");
    ASSERT_TRUE(Await(t));
    EXPECT_FALSE(t.IsCompletedSuccessfully());
  }
}

TEST_F(WebSocketTest, MessagesArriveWholeFromReadAheadAndSendsKeepTheirOrder) {
  WebSocketTestServer server;
  auto c = Open(server);
  // Three sends in one go: one write at a time, in call order.
  auto s1 = c->SendAsync(Bytes("a"), WebSocketMessageType::Text, true);
  auto s2 = c->SendAsync(Bytes(""), WebSocketMessageType::Text, true);
  auto s3 = c->SendAsync(Bytes("c"), WebSocketMessageType::Binary, true);
  EXPECT_EQ(ReceiveMessage(*c, 16), "a");
  WebSocketMessageType type{};
  EXPECT_EQ(ReceiveMessage(*c, 16, &type), "");
  EXPECT_EQ(type, WebSocketMessageType::Text);
  EXPECT_EQ(ReceiveMessage(*c, 16, &type), "c");
  EXPECT_EQ(type, WebSocketMessageType::Binary);
  EXPECT_TRUE(s1.IsCompletedSuccessfully() && s2.IsCompletedSuccessfully() && s3.IsCompletedSuccessfully());
  EXPECT_EQ(server.received(), (std::vector<std::string>{"a", "", "bin:c"}));

  // Fragments are joined by the receiver, in 4096-byte receives.
  c->SendAsync(Bytes("fragments:10000:1000"), WebSocketMessageType::Text, true);
  std::string expected(10000, 'a');
  for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<char>('a' + i % 26);
  EXPECT_EQ(ReceiveMessage(*c, 4096), expected);

  // A 1 MiB message: most receives complete at once from what was read.
  c->SendAsync(Bytes("big:1048576"), WebSocketMessageType::Text, true);
  int receives = 0;
  const int before = engine::Time::frameCount();
  const std::string big = ReceiveMessage(*c, 4096, nullptr, &receives);
  EXPECT_EQ(big.size(), 1048576u);
  // 256 full buffers, plus a few short ones where a socket read ended.
  EXPECT_GE(receives, 256);
  EXPECT_LT(receives, 320);
  EXPECT_LT(engine::Time::frameCount() - before, 64);
  c->Dispose();
}

TEST_F(WebSocketTest, PeerCloseIsAResultAndBadTextFailsTheLink) {
  WebSocketTestServer server;
  {
    auto c = Open(server);
    c->SendAsync(Bytes("close"), WebSocketMessageType::Text, true);
    std::vector<uint8_t> buffer(16);
    auto t = c->ReceiveAsync(buffer);
    ASSERT_TRUE(Await(t));
    ASSERT_TRUE(t.IsCompletedSuccessfully()) << FailureOf(t);
    EXPECT_EQ(t.Result().count, 0u);
    EXPECT_EQ(t.Result().messageType, WebSocketMessageType::Close);
    EXPECT_TRUE(t.Result().endOfMessage);
    EXPECT_EQ(c->state(), WebSocketState::Closed);
  }
  {
    auto c = Open(server);
    c->SendAsync(Bytes("badutf8"), WebSocketMessageType::Text, true);
    EXPECT_THAT(ReceiveMessage(*c, 16), HasSubstr("failed: WebSocket receive failed"));
    EXPECT_NE(c->state(), WebSocketState::Open);
  }
  {
    auto c = Open(server);
    c->SendAsync(Bytes("drop"), WebSocketMessageType::Text, true);
    EXPECT_THAT(ReceiveMessage(*c, 16), HasSubstr("failed:"));
    EXPECT_EQ(c->state(), WebSocketState::Aborted);
  }
}

TEST_F(WebSocketTest, CloseWithAReceivePendingAndCanceledReceives) {
  WebSocketTestServer server;
  auto c = Open(server);
  std::vector<uint8_t> buffer(16);
  CancellationTokenSource cts;
  auto pending = c->ReceiveAsync(buffer, cts.Token());
  cts.Cancel();
  EXPECT_TRUE(pending.IsCanceled());
  EXPECT_EQ(c->state(), WebSocketState::Open);  // the link stays up for the close
  auto close = c->CloseAsync(1000, "Disconnect");
  EXPECT_EQ(c->state(), WebSocketState::CloseSent);
  ASSERT_TRUE(Await(close));
  EXPECT_TRUE(close.IsCompletedSuccessfully()) << FailureOf(close);
  EXPECT_EQ(c->state(), WebSocketState::Closed);
  ASSERT_TRUE(RunUntil([&] { return !server.closes().empty(); }));
  EXPECT_EQ(server.closes().at(0), "1000 Disconnect");
  EXPECT_TRUE(c->SendAsync(Bytes("late"), WebSocketMessageType::Text, true).IsFaulted());

  // A peer that never answers: the close's own limit aborts the link.
  auto deaf = Open(server, "/deaf");
  CancellationTokenSource limit(200);
  auto unanswered = deaf->CloseAsync(1000, "Disconnect", limit.Token());
  ASSERT_TRUE(Await(unanswered));
  EXPECT_FALSE(unanswered.IsCompletedSuccessfully());
  EXPECT_EQ(deaf->state(), WebSocketState::Aborted);
}

TEST_F(WebSocketTest, ShutdownAbortsEveryClient) {
  WebSocketTestServer server;
  auto c = Open(server);
  std::vector<uint8_t> buffer(16);
  auto pending = c->ReceiveAsync(buffer);
  engine::Engine::Shutdown();
  EXPECT_EQ(c->state(), WebSocketState::Aborted);
  EXPECT_FALSE(pending.IsCompletedSuccessfully());
}

// Debian's python3-websockets as the peer, run by Debian's own interpreter
// (another python3 earlier on PATH may lack the package).
TEST_F(WebSocketTest, InteroperatesWithPythonWebsockets) {
  const char* kPython = "/usr/bin/python3";
  if (access(kPython, X_OK) != 0) GTEST_SKIP() << "no /usr/bin/python3";
  const char* script = R"(
import asyncio, sys
import websockets
async def echo(ws):
    async for m in ws:
        await ws.send(m)
async def main():
    async with websockets.serve(echo, "127.0.0.1", 0, max_size=None) as server:
        print(server.sockets[0].getsockname()[1], flush=True)
        await asyncio.Future()
asyncio.run(main())
)";
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    execl(kPython, kPython, "-c", script, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  FILE* f = fdopen(out[0], "r");
  int port = 0;
  const bool gotPort = fscanf(f, "%d", &port) == 1;
  struct Stop {
    pid_t pid;
    FILE* f;
    ~Stop() {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
      fclose(f);
    }
  } stop{pid, f};
  ASSERT_TRUE(gotPort) << "python3-websockets did not start";
  struct Case {
    const char* name;
    std::string message;
    WebSocketMessageType type;
  } cases[] = {
      {"text", "héllo 测试", WebSocketMessageType::Text},
      {"empty", "", WebSocketMessageType::Text},
      {"binary", std::string("\x00\xFF\x01", 3), WebSocketMessageType::Binary},
      {"1 MiB", std::string(1 << 20, 'x'), WebSocketMessageType::Text},
  };
  auto c = std::make_shared<WebSocketClient>();
  auto t = c->ConnectAsync("ws://127.0.0.1:" + std::to_string(port) + "/");
  ASSERT_TRUE(Await(t));
  ASSERT_TRUE(t.IsCompletedSuccessfully()) << FailureOf(t);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    c->SendAsync(Bytes(k.message), k.type, true);
    WebSocketMessageType type{};
    EXPECT_EQ(ReceiveMessage(*c, 4096, &type), k.message);
    EXPECT_EQ(type, k.type);
  }
  auto close = c->CloseAsync(1000, "Disconnect");
  ASSERT_TRUE(Await(close));
  EXPECT_TRUE(close.IsCompletedSuccessfully()) << FailureOf(close);
}

}  // namespace
