// Lifetime of the loopback test server that the network suites share: other
// suites make one per test and stop it at once, so stopping must never hang.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/net/net.h"
#include "support/test_server.h"

namespace {

using engine::net::HttpClient;
using engine::net::HttpRequest;
using vesko::test::TestServer;
using vesko::test::TestServerOptions;

int OpenDescriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

int ListeningSocket() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 1) != 0)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool Connects(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

class TestServerLifetime : public ::testing::TestWithParam<bool> {};

// Made and destroyed at once, before any request, many times over — while
// other listening sockets come and go on another thread and take the
// descriptor numbers the stopped servers free (as a script debugger's or a
// second server's would).
TEST_P(TestServerLifetime, StopsAtOnceAfterCreation) {
  const int before = OpenDescriptors();
  std::atomic<bool> quit{false};
  std::thread other([&] {
    while (!quit) {
      int fd = ListeningSocket();
      std::this_thread::yield();
      if (fd >= 0) ::close(fd);
    }
  });
  constexpr int kServers = 200;
  for (int i = 0; i < kServers; ++i) {
    TestServer server(TestServerOptions{.tls = GetParam(), .certificate = std::nullopt});
    ASSERT_GT(server.port(), 0);
  }
  quit = true;
  other.join();
  EXPECT_EQ(OpenDescriptors(), before) << "every server closes what it opened";
}

INSTANTIATE_TEST_SUITE_P(Servers, TestServerLifetime, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Https" : "Http"; });

TEST(TestServerStop, AnswersHeldRequestsRefusesConnectionsAndRepeats) {
  TestServer server;
  HttpClient::Instance().SetCaBundle(server.ca_file());
  server.Handle("/held", [](const vesko::test::TestRequest&) {
    return vesko::test::TestResponse::Text(200, "released by stopping");
  });
  server.Hold("/held");
  auto held = HttpRequest::Get(server.url("/held"));
  held->Send();
  for (int polls = 0; server.hits("/held") == 0; ++polls) {
    ASSERT_LT(polls, 3000) << "request never arrived";
    HttpClient::Instance().Poll(20);
  }
  const int port = server.port();
  ASSERT_TRUE(Connects(port));
  server.Stop();  // answers the held request and returns
  EXPECT_FALSE(Connects(port)) << "a stopped server accepts nothing";
  server.Stop();
  for (int polls = 0; !held->IsDone(); ++polls) {
    ASSERT_LT(polls, 3000) << "held request never ended";
    HttpClient::Instance().Poll(20);
  }
  EXPECT_EQ(held->result(), engine::net::HttpRequestResult::Success) << held->error();
  EXPECT_EQ(held->text(), "released by stopping");
  HttpClient::Instance().CloseIdleConnections();
}

}  // namespace
