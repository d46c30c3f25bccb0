/*
 * Runs a small HTTP listener on one background thread, which takes connections one at a time,
 * reads a request, stores its raw bytes and sends a fixed answer. The constructor binds and
 * listens before it starts the thread, so a client can connect as soon as the object exists. The
 * stored requests and the stop flag are shared with the calling thread under one mutex; the
 * listener and port are set before the thread starts and stay unchanged while it runs.
 */
#include "raw_http_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace vesko::test {

namespace {

constexpr int kBacklog = 128;
constexpr int kPollMs = 50;
// The length 2 counts the body "ok"; change both together.
constexpr std::string_view kAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";

// Content-Length of a request head, 0 when absent.
size_t ContentLength(std::string_view head) {
  for (const std::string& line : RawHttpPeer::HeaderLines(head)) {
    const size_t colon = line.find(':');
    std::string name = line.substr(0, colon);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Names were lowered because header case varies. strtoull skips the space after the colon.
    if (name == "content-length" && colon != std::string::npos)
      return static_cast<size_t>(std::strtoull(line.c_str() + colon + 1, nullptr, 10));
  }
  return 0;
}

}  // namespace

struct RawHttpPeer::Impl {
  int listener = -1;
  int port = 0;
  bool stopping = false;
  mutable std::mutex mu;
  std::vector<std::string> requests;
  std::thread thread;

  void Serve() {
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(mu);
        if (stopping) return;
      }
      pollfd p{listener, POLLIN, 0};
      // The timeout brings the loop back to the stop check about every 50 ms while idle.
      if (poll(&p, 1, kPollMs) <= 0) continue;
      const int fd = accept(listener, nullptr, nullptr);
      if (fd < 0) continue;
      std::string data;
      char buf[4096];
      size_t headEnd = std::string::npos;
      for (;;) {
        pollfd q{fd, POLLIN, 0};
        // Silence for five seconds, a close or an error ends the reading; the bytes received so
        // far are still stored.
        if (poll(&q, 1, 5000) <= 0) break;
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        data.append(buf, static_cast<size_t>(n));
        // Searches all data, since the blank line can be split between two reads.
        if (headEnd == std::string::npos) headEnd = data.find("\r\n\r\n");
        // A 40-byte head with Content-Length 5 is complete at 40 + 4 + 5 = 49 bytes.
        if (headEnd != std::string::npos && data.size() >= headEnd + 4 + ContentLength(data.substr(0, headEnd))) break;
      }
      {
        // Stored before answering, so a client that has its answer finds its request in
        // requests().
        std::lock_guard<std::mutex> lock(mu);
        requests.push_back(data);
      }
      (void)!write(fd, kAnswer.data(), kAnswer.size());
      shutdown(fd, SHUT_WR);
      close(fd);
    }
  }
};

RawHttpPeer::RawHttpPeer() : impl_(std::make_unique<Impl>()) {
  impl_->listener = socket(AF_INET, SOCK_STREAM, 0);
  if (impl_->listener < 0) throw std::runtime_error("RawHttpPeer: no socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // Port 0 in addr lets the system choose; getsockname reads the choice back.
  if (bind(impl_->listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(impl_->listener, kBacklog) != 0 ||
      getsockname(impl_->listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("RawHttpPeer: cannot listen on loopback");
  impl_->port = ntohs(addr.sin_port);
  impl_->thread = std::thread([this] { impl_->Serve(); });
}

RawHttpPeer::~RawHttpPeer() {
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->stopping = true;
  }
  // Joined before the close, as Serve still polls the listener.
  impl_->thread.join();
  close(impl_->listener);
}

int RawHttpPeer::port() const { return impl_->port; }

std::string RawHttpPeer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + std::string(path);
}

std::vector<std::string> RawHttpPeer::requests() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->requests;
}

std::vector<std::string> RawHttpPeer::HeaderLines(std::string_view request) {
  std::vector<std::string> lines;
  const size_t end = request.find("\r\n\r\n");
  std::string_view head = request.substr(0, end);
  size_t at = head.find("\r\n");
  // Each pass starts at the break before a line, which skips the request line.
  while (at != std::string_view::npos) {
    const size_t next = head.find("\r\n", at + 2);
    lines.emplace_back(head.substr(at + 2, next == std::string_view::npos ? std::string_view::npos : next - at - 2));
    at = next;
  }
  return lines;
}

std::string RawHttpPeer::Body(std::string_view request) {
  const size_t end = request.find("\r\n\r\n");
  return end == std::string_view::npos ? std::string() : std::string(request.substr(end + 4));
}

}  // namespace vesko::test
