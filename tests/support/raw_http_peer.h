// A plain-HTTP loopback peer that records the exact bytes of each request
// (head and body) and answers every one with "200 ok", closing the
// connection. For tests that check what goes out on the wire: header order,
// headers nobody asked for, bodies byte for byte.
//
//   vesko::test::RawHttpPeer peer;
//   ... request peer.url("/x") ...
//   peer.requests()[0]  // "GET /x HTTP/1.1\r\nHost: ...\r\n\r\n"
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vesko::test {

class RawHttpPeer {
 public:
  RawHttpPeer();
  ~RawHttpPeer();  // stops listening and joins its thread
  RawHttpPeer(const RawHttpPeer&) = delete;
  RawHttpPeer& operator=(const RawHttpPeer&) = delete;

  int port() const;
  // "http://127.0.0.1:<port>" + path.
  std::string url(std::string_view path) const;
  // Every complete request so far, in arrival order.
  std::vector<std::string> requests() const;

  // The header lines of a raw request, without the request line ("Name: value").
  static std::vector<std::string> HeaderLines(std::string_view request);
  // The bytes after the blank line.
  static std::string Body(std::string_view request);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vesko::test
