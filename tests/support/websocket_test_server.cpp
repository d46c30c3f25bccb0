/*
 * Serves WebSocket connections to tests with blocking calls on threads. The constructor prepares
 * the optional TLS certificate, binds a loopback port and starts the accept thread, which polls
 * for clients and hands them to session threads. A session reads the opening handshake as raw
 * bytes, so it can record it and choose a behaviour by path before Beast takes over. Sessions
 * append what they see to lists that a mutex shares with the accessors. Stopping has a fixed
 * order: join the accept thread, shut the sockets down to wake blocked reads, then join the
 * sessions.
 */
#include "websocket_test_server.h"

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <mutex>
#include <thread>

namespace vesko::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {
// Limits one wait for a client, so the accept loop looks at `stopping` again after about 50 ms at
// the latest.
constexpr int kAcceptPollMs = 50;
constexpr std::string_view kDeny = "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// Byte i is 'a' + i % 26, so 28 bytes end in "zab".
std::string Pattern(size_t n) {
  std::string s(n, 'a');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}
}  // namespace

struct WebSocketTestServer::Impl {
  bool tls = false;
  TempDir dir{"vesko-ws"};
  std::filesystem::path caFile;
  std::unique_ptr<TestCertificateAuthority> authority;
  asio::io_context io;
  std::optional<asio::ssl::context> ssl;
  tcp::acceptor acceptor{io};
  int port = 0;
  std::atomic<bool> stopping{false};
  // Guards the three record lists, `fds` and `sessions`; the other members are set before the
  // accept thread starts.
  mutable std::mutex mu;
  std::vector<std::string> handshakes, received, closes;
  // The socket objects move into the session threads; these handles let Stop() shut them down from
  // outside.
  std::vector<int> fds;
  std::vector<std::thread> sessions;
  std::thread acceptThread;

  void Record(std::vector<std::string>& list, std::string text) {
    std::lock_guard<std::mutex> lock(mu);
    list.push_back(std::move(text));
  }

  // Blocks until the peer or Stop() ends the connection.
  template <class Next>
  static void Drain(Next& next) {
    char sink[4096];
    beast::error_code ec;
    while (!ec) next.read_some(asio::buffer(sink), ec);
  }

  // `Next` is a plain TCP socket or a TLS stream whose handshake is done, so one body serves both.
  template <class Next>
  void Session(Next& next) {
    std::string raw;
    beast::error_code ec;
    asio::read_until(next, asio::dynamic_buffer(raw), "\r\n\r\n", ec);
    if (ec) return;
    // read_until() may read beyond the blank line, so the end is searched for: "GET /
    // HTTP/1.1\r\n\r\n" gives 14 + 4 = 18.
    const size_t headEnd = raw.find("\r\n\r\n") + 4;
    // Recorded before parsing and before the path is looked at, so denied and held handshakes are
    // listed too.
    Record(handshakes, raw.substr(0, headEnd));
    http::request_parser<http::empty_body> parser;
    parser.eager(true);
    parser.put(asio::buffer(raw.data(), headEnd), ec);
    if (ec) return;
    std::string path(parser.get().target());
    // Without a '?' find() gives npos and the whole target stays.
    path = path.substr(0, path.find('?'));
    if (path == "/deny") {
      asio::write(next, asio::buffer(kDeny), ec);
      return;
    }
    if (path == "/hold") return Drain(next);
    // Holds only a reference, so `next` stays usable for raw reads and for "drop".
    websocket::stream<Next&> ws(next);
    // Zero switches off Beast's limit on message size.
    ws.read_message_max(0);
    // Makes one write() one frame, which "big:" depends on.
    ws.auto_fragment(false);
    ws.accept(parser.get(), ec);
    if (ec) return;
    // Reads below the WebSocket layer: frames are thrown away undecoded, so a close frame gets no
    // reply.
    if (path == "/deaf") return Drain(next);
    for (;;) {
      beast::flat_buffer b;
      ws.read(b, ec);
      // read() answers a client's close frame itself and then reports `closed`; a connection that
      // merely breaks leaves no entry.
      if (ec) {
        if (ec == websocket::error::closed)
          Record(closes, std::to_string(ws.reason().code) + " " + std::string(ws.reason().reason.c_str()));
        return;
      }
      const bool text = ws.got_text();
      const std::string msg = beast::buffers_to_string(b.data());
      // Recorded before the reply goes out, so a client that has its answer already finds the
      // message in received().
      Record(received, text ? msg : "bin:" + msg);
      if (!text) {
        ws.binary(true);
        ws.write(b.data(), ec);
      } else if (msg.rfind("fragments:", 0) == 0) {
        // "fragments:10:4" gives n = 10, as stoul() stops at the colon, and m = 4 from behind it.
        const size_t n = std::stoul(msg.substr(10));
        const size_t m = std::stoul(msg.substr(msg.find(':', 10) + 1));
        const std::string body = Pattern(n);
        ws.text(true);
        for (size_t at = 0; at < n && !ec; at += m) {
          // For n = 10 and m = 4 the lengths are 4, 4 and 2; only the last has at + len == n and
          // so carries the final flag.
          const size_t len = std::min(m, n - at);
          ws.write_some(at + len == n, asio::buffer(body.data() + at, len), ec);
        }
      } else if (msg.rfind("big:", 0) == 0) {
        const std::string body = Pattern(std::stoul(msg.substr(4)));
        ws.text(true);
        ws.write(asio::buffer(body), ec);
      } else if (msg.rfind("binary:", 0) == 0) {
        ws.binary(true);
        ws.write(asio::buffer(msg.substr(7)), ec);
      } else if (msg == "badutf8") {
        ws.text(true);
        // 0xC3 opens a two-byte sequence, but 0x28 is no continuation byte.
        const std::string bad = "ok\xC3\x28";
        ws.write(asio::buffer(bad), ec);
      } else if (msg == "close") {
        ws.close(websocket::close_reason(websocket::close_code::normal, "bye"), ec);
        return;
      } else if (msg == "drop") {
        // Acts on the TCP socket even under TLS, so neither a close frame nor a TLS closing alert
        // is sent.
        beast::get_lowest_layer(next).shutdown(tcp::socket::shutdown_both, ec);
        return;
      } else if (msg == "three") {
        ws.text(true);
        for (const char* m : {"1", "2", "3"}) ws.write(asio::buffer(std::string_view(m)), ec);
      } else {
        ws.text(true);
        ws.write(b.data(), ec);
      }
      if (ec) return;
    }
  }

  void Accept() {
    while (!stopping) {
      pollfd p{acceptor.native_handle(), POLLIN, 0};
      if (::poll(&p, 1, kAcceptPollMs) <= 0) continue;
      beast::error_code ec;
      tcp::socket socket(io);
      acceptor.accept(socket, ec);
      if (ec) continue;
      std::lock_guard<std::mutex> lock(mu);
      // A client accepted once Stop() has begun gets no session; its socket closes on leaving the
      // scope.
      if (stopping) return;
      fds.push_back(socket.native_handle());
      sessions.emplace_back([this, s = std::move(socket)]() mutable {
        // The TLS handshake runs on the session thread, so a slow client does not hold up
        // accepting.
        if (tls) {
          beast::ssl_stream<tcp::socket> stream(std::move(s), *ssl);
          beast::error_code ec2;
          stream.handshake(asio::ssl::stream_base::server, ec2);
          if (!ec2) Session(stream);
        } else {
          Session(s);
        }
      });
    }
  }
};

WebSocketTestServer::WebSocketTestServer(bool tls) : impl_(std::make_unique<Impl>()) {
  Impl& s = *impl_;
  s.tls = tls;
  if (tls) {
    s.authority = std::make_unique<TestCertificateAuthority>("Vesko WebSocket Test CA");
    const IssuedCertificate cert = s.authority->Issue();
    s.caFile = s.dir / "ca.pem";
    s.authority->WritePem(s.caFile);
    s.ssl.emplace(asio::ssl::context::tls_server);
    s.ssl->use_certificate_chain(asio::buffer(cert.certPem));
    s.ssl->use_private_key(asio::buffer(cert.keyPem), asio::ssl::context::pem);
  }
  tcp::endpoint at(asio::ip::make_address("127.0.0.1"), 0);
  s.acceptor.open(at.protocol());
  s.acceptor.set_option(tcp::acceptor::reuse_address(true));
  s.acceptor.bind(at);
  s.acceptor.listen(asio::socket_base::max_listen_connections);
  s.port = s.acceptor.local_endpoint().port();
  // Started last, because Accept() and the sessions use the acceptor, `tls` and `ssl` without a
  // lock.
  s.acceptThread = std::thread([this] { impl_->Accept(); });
}

WebSocketTestServer::~WebSocketTestServer() { Stop(); }

void WebSocketTestServer::Stop() {
  Impl& s = *impl_;
  // Later calls return here, such as the destructor's after an explicit Stop().
  if (s.stopping.exchange(true)) return;
  // Once this thread has ended, `fds` and `sessions` can no longer grow.
  s.acceptThread.join();
  std::vector<std::thread> sessions;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    // Ends every blocking read of the sessions.
    for (int fd : s.fds) ::shutdown(fd, SHUT_RDWR);
    // Moved out so the joins run without the mutex; a session waiting in Record() would otherwise
    // never finish.
    sessions = std::move(s.sessions);
  }
  for (auto& t : sessions) t.join();
  beast::error_code ec;
  s.acceptor.close(ec);
}

int WebSocketTestServer::port() const { return impl_->port; }

std::string WebSocketTestServer::url(std::string_view path) const {
  return std::string(impl_->tls ? "wss" : "ws") + "://127.0.0.1:" + std::to_string(impl_->port) + std::string(path);
}

const std::filesystem::path& WebSocketTestServer::ca_file() const { return impl_->caFile; }

std::vector<std::string> WebSocketTestServer::handshakes() const {
  // Sessions may still be appending, so a copy is made under the lock.
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->handshakes;
}
std::vector<std::string> WebSocketTestServer::received() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->received;
}
std::vector<std::string> WebSocketTestServer::closes() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->closes;
}

}  // namespace vesko::test
