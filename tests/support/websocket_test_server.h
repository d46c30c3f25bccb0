// A WebSocket peer for tests (Boost.Beast, blocking, one thread per
// connection) on an ephemeral loopback port, plain or TLS with a
// certificate of the throw-away test authority.
//
// By path:
//   /echo     echoes every message with its type; a text message that is a
//             command makes it act instead (below)
//   /deny     answers the handshake with 401
//   /hold     accepts the connection and never answers the handshake
//   /deaf     completes the handshake, then never reads (a close from the
//             client stays unanswered)
// Commands on /echo:
//   "fragments:N:M"  one text message of N bytes ('a'..'z' repeating) in
//                    fragments of M bytes
//   "big:N"          one text message of N bytes in one frame
//   "binary:TEXT"    TEXT as one binary message
//   "badutf8"        a text frame holding bytes that are not UTF-8
//   "close"          a close 1000 "bye" from the server
//   "drop"           the connection cut without a close
//   "three"          three text messages "1", "2", "3" in one go
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_server.h"

namespace vesko::test {

class WebSocketTestServer {
 public:
  explicit WebSocketTestServer(bool tls = false);
  ~WebSocketTestServer();  // closes every connection and joins the threads
  WebSocketTestServer(const WebSocketTestServer&) = delete;
  WebSocketTestServer& operator=(const WebSocketTestServer&) = delete;

  int port() const;
  // "ws://127.0.0.1:<port>" + path (wss:// with TLS).
  std::string url(std::string_view path) const;
  // PEM of the authority that issued the server's certificate (TLS only).
  const std::filesystem::path& ca_file() const;

  // Raw bytes of every opening handshake request that arrived, in order.
  std::vector<std::string> handshakes() const;
  // Text of every message the server received (binary ones prefixed "bin:").
  std::vector<std::string> received() const;
  // The close code and reason of every close the server received ("1000 Disconnect").
  std::vector<std::string> closes() const;

  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vesko::test
