/*
 * Tests the script debugger from the outside, over real loopback connections. The helpers find
 * this process's listening sockets through Linux's /proc, fetch HTTP pages and pick a free port.
 * The tests cover port -1, which opens nothing, a fixed port, and port 0, where the chosen port is
 * read back from debugPort(). HttpGet blocks the test's own thread, so the page list has to be
 * answered without a tick, while debugger messages need Tick and so a client on a second thread.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "platform/core/core.h"
#include "script_environment_test_support.h"

using engine::LogCapture;
using engine::LogLevel;
using engine::script::ScriptEnvironment;
using vesko::test::EvalString;
using vesko::test::MakeEnv;
using vesko::test::TickUntil;

namespace {

// Listening TCP sockets that belong to this process: the socket inodes of
// /proc/self/fd matched against the LISTEN rows of /proc/net/tcp{,6}.
std::set<std::string> OwnListeningSockets() {
  std::set<std::string> listening;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    // The first line holds the column titles.
    std::getline(in, line);
    while (std::getline(in, line)) {
      std::istringstream row(line);
      // The inode is the tenth column when split at spaces, because the queue and timer pairs are
      // joined by colons and read as one word each.
      std::string slot, local, remote, state, queues, timer, retransmit, uid, timeout, inode;
      row >> slot >> local >> remote >> state >> queues >> timer >> retransmit >> uid >> timeout >> inode;
      // The kernel prints the state in hex; 0A is LISTEN.
      if (state == "0A") listening.insert(inode);
    }
  }
  std::set<std::string> own;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    // A descriptor can be gone by the time its link is read. The error code lets the loop skip it
    // where the other overload would throw.
    std::error_code ec;
    std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
    if (ec || target.rfind("socket:[", 0) != 0) continue;
    // For "socket:[12345]" the prefix is 8 characters long, and 14 - 9 leaves the 5 digits without
    // the closing bracket.
    std::string inode = target.substr(8, target.size() - 9);
    if (listening.count(inode)) own.insert(inode);
  }
  return own;
}

// A plain HTTP/1.0 GET on 127.0.0.1; the whole response, or "" when nothing answers.
std::string HttpGet(int port, const std::string& path) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return "";
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval timeout{10, 0};  // a server that stops answering fails the test instead of hanging it
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string response;
  // A refused connection leaves the response empty, which is how a test sees that the port is
  // closed.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
    if (::send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
      // The inspector keeps the connection open: read the head, then
      // Content-Length bytes of body.
      char buffer[4096];
      ssize_t n;
      size_t expected = std::string::npos;
      // A closed connection gives 0 and a timeout -1. Both end the loop, and whatever has arrived
      // so far is returned.
      while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
        response.append(buffer, static_cast<size_t>(n));
        size_t head = response.find("\r\n\r\n");
        if (head == std::string::npos) continue;
        if (expected == std::string::npos) {
          size_t field = response.find("Content-Length: ");
          // The head's end plus its 4-byte blank line plus the body length gives the full size: a
          // head ending at 100 with 50 bytes of body makes 154. The 16 skips "Content-Length: ".
          // Without that field the response counts as complete as it stands.
          expected = field != std::string::npos && field < head ? head + 4 + std::stoul(response.substr(field + 16))
                                                                : response.size();
        }
        if (response.size() >= expected) break;
      }
    }
  }
  ::close(fd);
  return response;
}

// Binds to port 0, so the system picks a free port, reads the number back and closes the socket
// again so that the caller can use it. Returns -1 if a step fails.
int FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  int port = -1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0) {
    port = ntohs(addr.sin_port);
  }
  ::close(fd);
  return port;
}

}  // namespace

TEST(ScriptDebugger, PortMinusOneOpensNothing) {
  // Compares sets of inodes taken before and after, so sockets the process already had open don't
  // matter.
  std::set<std::string> before = OwnListeningSockets();
  auto env = MakeEnv(-1);
  env->Eval("1", "quiet.js");
  env->Tick();
  EXPECT_EQ(env->debugPort(), -1);
  EXPECT_EQ(OwnListeningSockets(), before);
}

TEST(ScriptDebugger, InspectorAnswersOnItsPortUntilDisposed) {
  int port = FreePort();
  ASSERT_GT(port, 0);
  std::set<std::string> before = OwnListeningSockets();
  auto env = MakeEnv(port);
  EXPECT_EQ(env->debugPort(), port);
  EXPECT_GT(OwnListeningSockets().size(), before.size());
  std::string list = HttpGet(port, "/json/list");
  EXPECT_NE(list.find("200 OK"), std::string::npos) << list;
  EXPECT_NE(list.find("\"webSocketDebuggerUrl\""), std::string::npos) << list;
  EXPECT_NE(list.find("ws://127.0.0.1:" + std::to_string(port) + "/"), std::string::npos) << list;

  // A second environment cannot have the same port: it says so and runs.
  {
    // Capturing starts before the environment is made, because the failure to listen is logged
    // during creation.
    LogCapture log;
    auto second = MakeEnv(port);
    EXPECT_EQ(second->debugPort(), -1);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "script debugger could not listen on 127.0.0.1:" + std::to_string(port)));
    EXPECT_EQ(EvalString(*second, "'runs without debugger'"), "runs without debugger");
  }
  env->Dispose();
  // Checked from both sides: nothing answers on the port, and the process holds the same listening
  // sockets as at the start.
  EXPECT_EQ(HttpGet(port, "/json/list"), "");
  EXPECT_EQ(OwnListeningSockets(), before);
}

TEST(ScriptDebugger, ChunksShowInTheDebuggerUnderTheirNames) {
  namespace beast = boost::beast;
  namespace asio = boost::asio;
  auto env = MakeEnv(0);
  ASSERT_GT(env->debugPort(), 0);
  // Runs before a client connects, so the debugger has to report chunks that were already loaded
  // when it is enabled.
  env->Eval("function visibleToDevTools() { return 1; }", "game/visible-chunk.js");

  std::string list = HttpGet(env->debugPort(), "/json/list");
  size_t at = list.find("ws://127.0.0.1:");
  ASSERT_NE(at, std::string::npos) << list;
  std::string url = list.substr(at, list.find('"', at) - at);
  std::string target = url.substr(url.find('/', 5));

  // The debugger's messages are served by the environment's tick, so the
  // client runs on its own thread while this one ticks. The client stays
  // connected: disposing the environment must not wait for it to leave.
  std::atomic<bool> seen{false};
  std::atomic<bool> consoleSeen{false};
  std::atomic<bool> connectionEnded{false};
  std::string failure;  // read only after the client has ended
  std::atomic<bool> failed{false};
  std::thread client([&] {
    try {
      asio::io_context io;
      asio::ip::tcp::resolver resolver(io);
      beast::websocket::stream<asio::ip::tcp::socket> ws(io);
      asio::connect(ws.next_layer(), resolver.resolve("127.0.0.1", std::to_string(env->debugPort())));
      ws.handshake("127.0.0.1", target);
      ws.write(asio::buffer(std::string(R"({"id":1,"method":"Debugger.enable"})")));
      ws.write(asio::buffer(std::string(R"({"id":2,"method":"Runtime.enable"})")));
      // Has no normal end: the read throws once the environment is disposed, and the one break is
      // for a failure.
      for (;;) {
        beast::flat_buffer buffer;
        ws.read(buffer);
        std::string message = beast::buffers_to_string(buffer.data());
        if (message.find("Debugger.scriptParsed") != std::string::npos &&
            message.find("\"url\":\"game/visible-chunk.js\"") != std::string::npos) {
          seen = true;
        }
        if (message.find("Runtime.consoleAPICalled") != std::string::npos &&
            message.find("shown in DevTools") != std::string::npos) {
          consoleSeen = true;
        }
        // The chunk has to be announced before the answer to request 1, so an answer that comes
        // while seen is still false is a failure.
        if (message.find("\"id\":1,") != std::string::npos && !seen) {
          failure = "enable answered before the chunk was listed";
          failed = true;
          break;
        }
      }
    } catch (const std::exception& e) {
      // An exception before the console line arrived is a real failure; afterwards it is just the
      // session being closed.
      if (!consoleSeen) {
        failure = e.what();
        failed = true;
      }
      connectionEnded = true;  // expected once the environment goes away under the session
    }
  });
  // Also stops on failed, so a client that gave up doesn't keep the test ticking until the limit.
  bool listed = TickUntil(*env, [&] { return seen.load() || failed.load(); });
  // Console lines reach the engine log and, with a debugger, DevTools.
  LogCapture log;
  env->Eval("console.warn('shown in DevTools')", "console.js");
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "shown in DevTools"));
  bool consoleShown = TickUntil(*env, [&] { return consoleSeen.load() || failed.load(); });
  // Must come before the join: the client is blocked in a read that ends when the environment
  // closes the connection, so joining first would wait forever.
  env->Dispose();
  client.join();
  EXPECT_TRUE(listed && seen) << failure;
  EXPECT_TRUE(consoleShown && consoleSeen) << failure;
  EXPECT_TRUE(connectionEnded);
}
