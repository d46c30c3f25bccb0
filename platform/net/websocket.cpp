/*
 * Runs WebSocket connections as chains of Boost.Asio handlers on one shared I/O context, which
 * moves forward only when it is polled. A connect goes through resolve, TCP, optional TLS and the
 * HTTP upgrade, and each step starts the next from its handler. Receives are served from a
 * read-ahead chunk, while sends and closes wait in one queue that a pump empties one entry at a
 * time. Handlers hold a shared pointer to the client's state, so that state outlives the handle
 * while I/O is pending. Teardown closes the socket and fails the waiting tasks at once; handlers
 * that arrive later find their slot or queue empty and stop.
 */
#include "platform/net/websocket.h"

#include <openssl/ssl.h>

#include <algorithm>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <cctype>
#include <deque>
#include <optional>
#include <stdexcept>
#include <unordered_set>
#include <utility>
#include <variant>

#include "platform/core/frame.h"
#include "platform/net/net.h"

namespace engine::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// Bytes read from the socket at a time; what a receive does not take stays
// for the next receive, which then completes at once.
constexpr size_t kReadChunk = 64 * 1024;

using PlainStream = websocket::stream<beast::tcp_stream>;
using TlsStream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

asio::io_context& Io() {
  // Never torn down: handlers still queued when the program ends are simply
  // never run.
  static auto* io = new asio::io_context();
  return *io;
}

// Raw pointers that keep no client alive: Impl adds itself on construction and removes itself on
// destruction. The set is never destroyed, so a client that dies during program exit can still
// erase itself.
std::unordered_set<WebSocketClient::Impl*>& LiveClients() {
  static auto* live = new std::unordered_set<WebSocketClient::Impl*>();
  return *live;
}

// Runs what is ready, never waiting. poll() stops the context once it runs
// out of work, so it is restarted first.
void PollIo() {
  if (Io().stopped()) Io().restart();
  Io().poll();
}

// The static initializer runs once per process, so however many clients are made, the frame
// service and the shutdown hook are registered a single time.
void EnsureService() {
  static const bool registered = [] {
    engine::AddFrameService("websocket", [] { PollIo(); });
    engine::AddShutdownHook([] { AbortAllWebSockets(); });
    return true;
  }();
  (void)registered;
}

// The pieces of a parsed URL. `host` has no IPv6 brackets, and `portGiven` tells a port written in
// the URL from the scheme's default, which matters for the Host header.
struct Address {
  bool tls = false;
  std::string host;
  std::string port;
  bool portGiven = false;
  std::string target;
};

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

Address ParseAddress(std::string_view url) {
  const size_t colon = url.find("://");
  if (colon == std::string_view::npos)
    throw std::invalid_argument("invalid WebSocket address \"" + std::string(url) + "\"");
  const std::string scheme = Lower(url.substr(0, colon));
  Address a;
  if (scheme == "wss")
    a.tls = true;
  else if (scheme != "ws")
    throw std::invalid_argument("unsupported WebSocket scheme \"" + scheme + "\": only ws and wss");
  std::string_view rest = url.substr(colon + 3);
  const size_t slash = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, slash);
  std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  if (const size_t hash = path.find('#'); hash != std::string_view::npos) path = path.substr(0, hash);
  // A request target has to start with a slash, so a bare query "?a=1" becomes "/?a=1".
  a.target = path.empty() ? "/" : (path[0] == '?' ? "/" + std::string(path) : std::string(path));
  if (authority.find('@') != std::string_view::npos)
    throw std::invalid_argument("invalid WebSocket address \"" + std::string(url) + "\": user information");
  std::string_view host = authority;
  std::string_view port;
  // Colons inside brackets belong to an IPv6 address, so the port is looked for after the closing
  // bracket. Anything but a colon there, as in "[::1]x", is refused.
  if (!authority.empty() && authority[0] == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos)
      throw std::invalid_argument("invalid WebSocket address \"" + std::string(url) + "\"");
    host = authority.substr(1, close - 1);
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':')
        throw std::invalid_argument("invalid WebSocket address \"" + std::string(url) + "\"");
      port = authority.substr(close + 2);
    }
  } else if (const size_t c = authority.rfind(':'); c != std::string_view::npos) {
    host = authority.substr(0, c);
    port = authority.substr(c + 1);
  }
  if (host.empty()) throw std::invalid_argument("invalid WebSocket address \"" + std::string(url) + "\": no host");
  for (char ch : host)
    if (static_cast<unsigned char>(ch) <= ' ' || ch == '/' || ch == '\\')
      throw std::invalid_argument("invalid WebSocket address \"" + std::string(url) + "\"");
  if (!port.empty() || authority.find(':') != std::string_view::npos) {
    // The length test comes before std::stoi, so the largest number converted is 99999, which fits
    // an int. Zero and values above 65535 are then refused.
    if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), ::isdigit) ||
        std::stoi(std::string(port)) == 0 || std::stoi(std::string(port)) > 65535)
      throw std::invalid_argument("invalid WebSocket address \"" + std::string(url) + "\": bad port");
    a.port = std::string(port);
    a.portGiven = true;
  } else {
    a.port = a.tls ? "443" : "80";
  }
  a.host = std::string(host);
  // The target goes into the HTTP request line, where a space or a control character would split
  // or end it. Such characters must arrive percent-encoded.
  for (char ch : a.target)
    if (static_cast<unsigned char>(ch) <= ' ' || static_cast<unsigned char>(ch) == 0x7F)
      throw std::invalid_argument("invalid WebSocket address \"" + std::string(url) + "\": bad path");
  return a;
}

// Accepts an HTTP token: printable ASCII without space or separators. "X-Key" passes; "X Key",
// "X:Key" and the empty name do not.
bool IsToken(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name)
    if (c <= ' ' || c >= 0x7F ||
        std::string_view("()<>@,;:\\\"/[]?={}").find(static_cast<char>(c)) != std::string_view::npos)
      return false;
  return true;
}

std::runtime_error Failure(std::string what) { return std::runtime_error(std::move(what)); }

}  // namespace

std::string_view ToString(WebSocketState state) {
  switch (state) {
    case WebSocketState::None:
      return "None";
    case WebSocketState::Connecting:
      return "Connecting";
    case WebSocketState::Open:
      return "Open";
    case WebSocketState::CloseSent:
      return "CloseSent";
    case WebSocketState::CloseReceived:
      return "CloseReceived";
    case WebSocketState::Closed:
      return "Closed";
    case WebSocketState::Aborted:
      return "Aborted";
  }
  // Reached only by a value that is none of the enumerators. The switch has no default, so a
  // compiler can warn when a new state is not handled.
  return "None";
}

// The connection state behind a handle. It must be owned by a shared_ptr, because the operations
// call shared_from_this() to keep it alive until their handlers have run.
struct WebSocketClient::Impl : std::enable_shared_from_this<Impl> {
  WebSocketState state = WebSocketState::None;
  bool disposed = false;
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;

  // Filled for wss only. It is declared before `ws`, so destruction in reverse order drops the
  // stream before the context it was built on.
  std::optional<asio::ssl::context> tls;
  tcp::resolver resolver{Io()};
  // Holds monostate until StartConnect picks a stream type; WithStream does nothing while it does.
  std::variant<std::monostate, std::unique_ptr<PlainStream>, std::unique_ptr<TlsStream>> ws;

  // Has a value only while a connect is in progress. Each connect handler tests it first, which is
  // how a canceled or aborted attempt stops its chain.
  std::optional<TaskCompletionSource<void>> connect;
  CancellationToken connectToken;
  int connectRegistration = 0;

  // Read-ahead: one chunk, handed out to receives until it is used up.
  std::vector<uint8_t> chunk = std::vector<uint8_t>(kReadChunk);
  // The unread bytes are [chunkUsed, chunkFill). StartRead does not refill the chunk while
  // chunkReady is set, so unread bytes are not overwritten.
  size_t chunkFill = 0;
  size_t chunkUsed = 0;
  bool chunkReady = false;  // a completed read waits in `chunk`
  bool chunkDone = false;   // ... and it ended its message
  WebSocketMessageType chunkType = WebSocketMessageType::Text;
  // An async_read_some is writing into `chunk`. It can outlast the receive that started it, since
  // canceling a receive leaves the read running.
  bool reading = false;
  // This and `readError` are never cleared once set, so each later receive gets the same ending
  // again.
  bool peerClosed = false;
  std::exception_ptr readError;
  // `buffer` is the caller's memory. The socket reads into `chunk` instead and bytes are copied
  // over on completion, so a canceled receive leaves no read pointing at that buffer.
  struct PendingReceive {
    TaskCompletionSource<WebSocketReceiveResult> tcs;
    std::span<uint8_t> buffer;
    CancellationToken token;
    int registration = 0;
  };
  std::optional<PendingReceive> receive;

  // One queue entry, either a data frame or, with `close` set, a close frame. `bytes` is owned
  // here because Beast refers to the caller's buffer during a write and does not copy it.
  struct Outgoing {
    bool close = false;
    std::vector<uint8_t> bytes;
    WebSocketMessageType type = WebSocketMessageType::Text;
    bool fin = true;
    uint16_t status = 0;
    std::string reason;
    TaskCompletionSource<void> tcs;
    CancellationToken token;
  };
  // The front entry stays in place while it is being written. A push_back on a deque keeps
  // references to existing elements valid, so queuing more does not disturb the write in flight.
  std::deque<Outgoing> outgoing;
  bool writing = false;

  Impl() {
    EnsureService();
    LiveClients().insert(this);
  }
  ~Impl() { LiveClients().erase(this); }

  // Calls `f` with whichever stream exists. `f` is compiled for both stream types, so callers pass
  // generic lambdas.
  template <class F>
  void WithStream(F&& f) {
    if (auto* p = std::get_if<std::unique_ptr<PlainStream>>(&ws); p && *p)
      f(**p);
    else if (auto* t = std::get_if<std::unique_ptr<TlsStream>>(&ws); t && *t)
      f(**t);
  }

  // Closing the socket makes outstanding operations complete with an error on a later poll. The
  // resolver is canceled as well, since during the lookup there is no open socket to close. The
  // close error is dropped because the socket may already be closed.
  void CloseSocket() {
    beast::error_code ignored;
    resolver.cancel();
    WithStream([&](auto& s) { beast::get_lowest_layer(s).socket().close(ignored); });
  }

  void FailAll(const std::exception_ptr& error) {
    if (connect) {
      connect->TrySetException(error);
      connect.reset();
    }
    if (receive) {
      receive->token.Unregister(receive->registration);
      auto r = std::move(*receive);
      receive.reset();
      r.tcs.TrySetException(error);
    }
    // The queue is emptied before any task fails, so a continuation that touches `outgoing` cannot
    // disturb this loop. A write handler that arrives later sees an empty queue and returns.
    auto queued = std::move(outgoing);
    outgoing.clear();
    for (auto& o : queued) o.tcs.TrySetException(error);
  }

  void AbortNow(const std::string& why) {
    // Closed is final and is kept. The state changes before the tasks fail, so their continuations
    // already see the new one.
    if (state != WebSocketState::Closed) state = WebSocketState::Aborted;
    CloseSocket();
    FailAll(std::make_exception_ptr(Failure(why)));
  }

  // ------------------------------------------------------------ connect

  void ConnectFailed(std::exception_ptr error) {
    // A canceled token wins over the error of the step that failed, so the task reports the
    // cancellation and not, say, an aborted socket operation.
    if (connectToken.IsCancellationRequested()) error = std::make_exception_ptr(OperationCanceledError());
    connectToken.Unregister(connectRegistration);
    state = WebSocketState::Aborted;
    CloseSocket();
    if (connect) {
      connect->TrySetException(error);
      connect.reset();
    }
  }

  static std::string Text(const beast::error_code& ec) { return ec.message(); }

  // Builds the stream and starts the lookup; nothing here waits. Exceptions thrown while setting
  // up TLS reach ConnectAsync, which hands them to ConnectFailed. The handlers capture copies of
  // the address, as the parameter is gone when they run.
  void StartConnect(Address a) {
    auto self = shared_from_this();
    if (a.tls) {
      tls.emplace(asio::ssl::context::tls_client);
      tls->set_verify_mode(asio::ssl::verify_peer);
      // An empty bundle path means OpenSSL's default trust locations; otherwise the given file is
      // the trust store of this new context.
      const auto& bundle = HttpClient::Instance().caBundle();
      if (bundle.empty())
        tls->set_default_verify_paths();
      else
        tls->load_verify_file(bundle.string());
      auto s = std::make_unique<TlsStream>(Io(), *tls);
      // The name travels in the first TLS message, so it must be set before the handshake. A
      // server with several names uses it to choose its certificate.
      if (!SSL_set_tlsext_host_name(s->next_layer().native_handle(), a.host.c_str()))
        throw Failure("cannot set the TLS server name");
      // verify_peer alone checks the certificate chain. This callback also matches the certificate
      // to the host, without which a valid certificate for another name would pass.
      s->next_layer().set_verify_callback(asio::ssl::host_name_verification(a.host));
      ws = std::move(s);
    } else {
      ws = std::make_unique<PlainStream>(Io());
    }
    WithStream([&](auto& s) {
      // No size limit of the client's own: a message is as long as the peer
      // makes it.
      s.read_message_max(0);
      // Each send goes out as one frame and is not split to fit the write buffer.
      s.auto_fragment(false);
      // The decorator owns its copy of the headers. It uses set(), so a caller's header replaces a
      // field of the same name already in the request.
      auto headersCopy = headers;
      s.set_option(websocket::stream_base::decorator([headersCopy](websocket::request_type& req) {
        for (const auto& [name, value] : headersCopy) req.set(name, value);
      }));
    });
    const std::string hostHeader = a.portGiven ? a.host + ":" + a.port : a.host;
    resolver.async_resolve(
        a.host, a.port, [self, a, hostHeader](const beast::error_code& ec, tcp::resolver::results_type results) {
          if (!self->connect) return;
          if (ec)
            return self->ConnectFailed(std::make_exception_ptr(Failure("cannot resolve " + a.host + ": " + Text(ec))));
          // The whole list of resolved endpoints is passed on, and the connect tries them in turn
          // until one accepts.
          self->WithStream([&](auto& s) {
            beast::get_lowest_layer(s).async_connect(
                results, [self, a, hostHeader](const beast::error_code& ec2, const tcp::endpoint&) {
                  if (!self->connect) return;
                  if (ec2)
                    return self->ConnectFailed(std::make_exception_ptr(
                        Failure("cannot connect to " + a.host + ":" + a.port + ": " + Text(ec2))));
                  self->AfterTcp(a, hostHeader);
                });
          });
        });
  }

  // For wss the TLS handshake has to finish before the upgrade request is written; a plain stream
  // goes straight to Upgrade.
  void AfterTcp(const Address& a, const std::string& hostHeader) {
    auto self = shared_from_this();
    if (auto* t = std::get_if<std::unique_ptr<TlsStream>>(&ws); t && *t) {
      (*t)->next_layer().async_handshake(
          asio::ssl::stream_base::client, [self, a, hostHeader](const beast::error_code& ec) {
            if (!self->connect) return;
            if (ec)
              return self->ConnectFailed(
                  std::make_exception_ptr(Failure("TLS handshake with " + a.host + " failed: " + Text(ec))));
            self->Upgrade(a, hostHeader);
          });
    } else {
      Upgrade(a, hostHeader);
    }
  }

  // A member and not a local, because the handshake fills it after Upgrade has returned.
  websocket::response_type response;

  void Upgrade(const Address& a, const std::string& hostHeader) {
    auto self = shared_from_this();
    WithStream([&](auto& s) {
      s.async_handshake(response, hostHeader, a.target, [self](const beast::error_code& ec) {
        if (!self->connect) return;
        // Stored before the error test, so after a refusal such as HTTP 403 handshakeStatus()
        // still reports 403.
        self->status = static_cast<int>(self->response.result_int());
        if (ec) {
          std::string text = "WebSocket handshake failed: " + Text(ec);
          if (ec == websocket::error::upgrade_declined)
            text = "WebSocket handshake declined by the server: HTTP " + std::to_string(self->status);
          return self->ConnectFailed(std::make_exception_ptr(Failure(text)));
        }
        self->connectToken.Unregister(self->connectRegistration);
        self->state = WebSocketState::Open;
        // The slot is cleared and the state is Open before the task completes, so a continuation
        // can send or receive right away.
        auto done = std::move(*self->connect);
        self->connect.reset();
        done.TrySetResult();
      });
    });
  }

  // ------------------------------------------------------------ receive

  bool ServeFromChunk() {
    // Copies as much as fits and completes the receive. With a final chunk of 10 bytes and buffers
    // of 4, three receives return 4, 4 and 2 bytes, and only the last has endOfMessage. Returns
    // false if no receive or no chunk is waiting.
    if (!receive || !chunkReady) return false;
    const size_t left = chunkFill - chunkUsed;
    const size_t n = std::min(left, receive->buffer.size());
    std::copy_n(chunk.begin() + static_cast<std::ptrdiff_t>(chunkUsed), n, receive->buffer.begin());
    chunkUsed += n;
    // The end of the message is reported only with the chunk's last byte; until then the rest is
    // still to be handed out.
    WebSocketReceiveResult r{n, chunkType, chunkDone && chunkUsed == chunkFill};
    if (chunkUsed == chunkFill) chunkReady = false;
    receive->token.Unregister(receive->registration);
    auto p = std::move(*receive);
    receive.reset();
    p.tcs.TrySetResult(r);
    return true;
  }

  bool ServeEnd() {
    // Completes a waiting receive with the peer's close or the stored read error. Callers try
    // ServeFromChunk first, so bytes that arrived before the end are delivered before it.
    if (!receive) return false;
    if (peerClosed) {
      receive->token.Unregister(receive->registration);
      auto p = std::move(*receive);
      receive.reset();
      p.tcs.TrySetResult(WebSocketReceiveResult{0, WebSocketMessageType::Close, true});
      return true;
    }
    if (readError) {
      receive->token.Unregister(receive->registration);
      auto p = std::move(*receive);
      receive.reset();
      p.tcs.TrySetException(readError);
      return true;
    }
    return false;
  }

  void StartRead() {
    // Beast allows one read at a time, and the chunk must be used up before it is refilled. If a
    // canceled receive left a read running, that read will serve the new receive.
    if (reading || chunkReady || peerClosed || readError) return;
    reading = true;
    auto self = shared_from_this();
    WithStream([&](auto& s) {
      s.async_read_some(asio::buffer(chunk.data(), chunk.size()), [self](const beast::error_code& ec, size_t n) {
        self->reading = false;
        self->OnRead(ec, n);
      });
    });
  }

  void OnRead(const beast::error_code& ec, size_t n) {
    if (ec == websocket::error::closed) {
      // The client answered the peer's close already.
      peerClosed = true;
      if (state == WebSocketState::Open || state == WebSocketState::CloseSent) state = WebSocketState::Closed;
    } else if (ec) {
      if (state != WebSocketState::Closed) state = WebSocketState::Aborted;
      readError = std::make_exception_ptr(Failure("WebSocket receive failed: " + Text(ec)));
      CloseSocket();
    } else {
      // `n` may be 0, for instance for an empty message. chunkReady is set all the same, so the
      // receive completes with count 0 and the message's end is not lost.
      chunkFill = n;
      chunkUsed = 0;
      chunkReady = true;
      WithStream([&](auto& s) {
        chunkDone = s.is_message_done();
        chunkType = s.got_text() ? WebSocketMessageType::Text : WebSocketMessageType::Binary;
      });
    }
    // If no receive is waiting, both calls do nothing and the result stays stored for the next
    // ReceiveAsync.
    if (!ServeFromChunk()) ServeEnd();
  }

  // ------------------------------------------------------------ send and close

  void Pump() {
    // Beast allows one write at a time. If A and B are queued, A's Pump starts A, B's Pump returns
    // here, and A's handler pops A and pumps again to start B.
    if (writing || outgoing.empty()) return;
    // The state was checked when an entry was queued, but it may have changed while the entry
    // waited, so it is checked again here. Everything still queued fails together.
    if (state == WebSocketState::Aborted || state == WebSocketState::Closed || disposed) {
      FailAll(std::make_exception_ptr(Failure(std::string("The WebSocket is ") + std::string(ToString(state)) + ".")));
      return;
    }
    writing = true;
    auto self = shared_from_this();
    Outgoing& o = outgoing.front();
    if (o.close) {
      // The state changes when the close reaches the front, not when CloseAsync is called. A send
      // queued behind the close in the meantime fails at the next Pump, when the state is Closed
      // or Aborted.
      state = WebSocketState::CloseSent;
      WithStream([&](auto& s) {
        s.async_close(
            websocket::close_reason(static_cast<websocket::close_code>(o.status), o.reason),
            [self](const beast::error_code& ec) {
              self->writing = false;
              if (self->outgoing.empty()) return;
              auto done = std::move(self->outgoing.front());
              self->outgoing.pop_front();
              if (ec) {
                // A read may have seen the closing handshake complete already; that outcome is
                // kept.
                if (self->state != WebSocketState::Closed) self->state = WebSocketState::Aborted;
                self->CloseSocket();
                done.tcs.TrySetException(std::make_exception_ptr(Failure("WebSocket close failed: " + Text(ec))));
              } else {
                self->state = WebSocketState::Closed;
                done.tcs.TrySetResult();
              }
              self->Pump();
            });
      });
      return;
    }
    WithStream([&](auto& s) {
      // Text or binary is a setting of the stream, not of the write, so it is set again for each
      // entry.
      s.binary(o.type == WebSocketMessageType::Binary);
      s.async_write_some(
          o.fin, asio::buffer(o.bytes.data(), o.bytes.size()), [self](const beast::error_code& ec, size_t) {
            self->writing = false;
            if (self->outgoing.empty()) return;
            auto done = std::move(self->outgoing.front());
            self->outgoing.pop_front();
            if (ec) {
              // The Pump below then finds the state Aborted and fails the rest of the queue.
              if (self->state != WebSocketState::Closed) self->state = WebSocketState::Aborted;
              done.tcs.TrySetException(std::make_exception_ptr(Failure("WebSocket send failed: " + Text(ec))));
            } else {
              done.tcs.TrySetResult();
            }
            self->Pump();
          });
    });
  }
};

WebSocketClient::WebSocketClient() : impl_(std::make_shared<Impl>()) {}

WebSocketClient::~WebSocketClient() { Dispose(); }

void WebSocketClient::SetRequestHeader(std::string_view name, std::string_view value) {
  if (impl_->state != WebSocketState::None || impl_->disposed)
    throw std::logic_error("WebSocket headers are set before connecting");
  if (!IsToken(name)) throw std::invalid_argument("invalid header name \"" + std::string(name) + "\"");
  // The explicit length 3 is needed: built from the literal alone, the view would end before the
  // NUL and not search for it.
  if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
    throw std::invalid_argument("the value of the header \"" + std::string(name) + "\" holds CR, LF or NUL");
  for (auto& [n, v] : impl_->headers) {
    // Header names ignore case. Setting "X-Key" and then "x-key" leaves one entry with the first
    // spelling and the second value.
    if (Lower(n) == Lower(name)) {
      v = std::string(value);
      return;
    }
  }
  impl_->headers.emplace_back(std::string(name), std::string(value));
}

Task<void> WebSocketClient::ConnectAsync(std::string url, CancellationToken token) {
  Impl& s = *impl_;
  if (s.disposed)
    return Task<void>::FromException(std::make_exception_ptr(Failure("The WebSocket client has been disposed.")));
  if (s.state != WebSocketState::None) throw std::logic_error("a WebSocket client connects once");
  Address a;
  try {
    a = ParseAddress(url);
  } catch (...) {
    // The client counts as used even when the address is bad: a later ConnectAsync throws, so
    // another try needs a new client.
    s.state = WebSocketState::Aborted;
    return Task<void>::FromException(std::current_exception());
  }
  if (token.IsCancellationRequested()) {
    s.state = WebSocketState::Aborted;
    return Task<void>::Canceled();
  }
  s.state = WebSocketState::Connecting;
  s.connect.emplace();
  // Taken before StartConnect, because ConnectFailed empties the `connect` slot and the task could
  // not be fetched after that.
  Task<void> task = s.connect->GetTask();
  s.connectToken = token;
  try {
    s.StartConnect(a);
  } catch (...) {
    s.ConnectFailed(std::current_exception());
    return task;
  }
  // A weak pointer, so a long-lived token does not keep the client alive. StartConnect runs no
  // handler itself, so the attempt is still pending when the registration is made.
  std::weak_ptr<Impl> weak = impl_;
  s.connectRegistration = token.Register([weak] {
    if (auto self = weak.lock(); self && self->connect)
      self->ConnectFailed(std::make_exception_ptr(OperationCanceledError()));
  });
  return task;
}

Task<WebSocketReceiveResult> WebSocketClient::ReceiveAsync(std::span<uint8_t> buffer, CancellationToken token) {
  Impl& s = *impl_;
  using R = Task<WebSocketReceiveResult>;
  if (s.disposed) return R::FromException(std::make_exception_ptr(Failure("The WebSocket client has been disposed.")));
  if (s.receive) return R::FromException(std::make_exception_ptr(std::logic_error("a receive is already pending")));
  if (token.IsCancellationRequested()) return R::Canceled();
  // Leftover bytes, a peer's close or a read error can still be collected after the state has left
  // Open. CloseSent is allowed since the peer may send data until it answers the close.
  if (!s.chunkReady && !s.peerClosed && !s.readError && s.state != WebSocketState::Open &&
      s.state != WebSocketState::CloseSent)
    return R::FromException(std::make_exception_ptr(
        Failure(std::string("The WebSocket is not open (state ") + std::string(ToString(s.state)) + ").")));
  s.receive.emplace(Impl::PendingReceive{TaskCompletionSource<WebSocketReceiveResult>(), buffer, token, 0});
  R task = s.receive->tcs.GetTask();
  if (s.ServeFromChunk() || s.ServeEnd()) return task;
  s.StartRead();
  // What the socket holds already is taken now, not at the next frame.
  PollIo();
  // The poll may have completed the receive already, so a cancellation callback is registered only
  // if one is still waiting.
  if (s.receive) {
    std::weak_ptr<Impl> weak = impl_;
    s.receive->registration = token.Register([weak] {
      auto self = weak.lock();
      if (!self || !self->receive) return;
      // The read itself stays pending (the connection stays up); what it
      // brings waits for the next receive.
      auto p = std::move(*self->receive);
      self->receive.reset();
      p.tcs.TrySetCanceled();
    });
  }
  return task;
}

Task<void> WebSocketClient::SendAsync(std::vector<uint8_t> bytes, WebSocketMessageType type, bool endOfMessage,
                                      CancellationToken token) {
  Impl& s = *impl_;
  if (s.disposed)
    return Task<void>::FromException(std::make_exception_ptr(Failure("The WebSocket client has been disposed.")));
  if (type == WebSocketMessageType::Close)
    return Task<void>::FromException(std::make_exception_ptr(std::invalid_argument("a close is sent with CloseAsync")));
  if (s.state != WebSocketState::Open && s.state != WebSocketState::CloseReceived)
    return Task<void>::FromException(std::make_exception_ptr(
        Failure(std::string("The WebSocket is not open (state ") + std::string(ToString(s.state)) + ").")));
  if (token.IsCancellationRequested()) return Task<void>::Canceled();
  Impl::Outgoing o;
  o.bytes = std::move(bytes);
  o.type = type;
  o.fin = endOfMessage;
  o.token = token;
  // Taken before the entry is moved into the queue, since Pump may complete and remove it.
  Task<void> task = o.tcs.GetTask();
  s.outgoing.push_back(std::move(o));
  s.Pump();
  return task;
}

Task<void> WebSocketClient::CloseAsync(uint16_t status, std::string description, CancellationToken token) {
  Impl& s = *impl_;
  if (s.disposed)
    return Task<void>::FromException(std::make_exception_ptr(Failure("The WebSocket client has been disposed.")));
  if (s.state != WebSocketState::Open && s.state != WebSocketState::CloseReceived)
    return Task<void>::FromException(std::make_exception_ptr(
        Failure(std::string("The WebSocket is not open (state ") + std::string(ToString(s.state)) + ").")));
  Impl::Outgoing o;
  o.close = true;
  o.status = status;
  o.reason = std::move(description);
  o.token = token;
  Task<void> task = o.tcs.GetTask();
  s.outgoing.push_back(std::move(o));
  s.Pump();
  std::weak_ptr<Impl> weak = impl_;
  if (token.CanBeCanceled()) {
    token.Register([weak] {
      if (auto self = weak.lock(); self && self->state == WebSocketState::CloseSent)
        self->AbortNow("The WebSocket close was canceled.");
    });
  }
  return task;
}

void WebSocketClient::Abort() {
  // Before a connect there is no socket and no waiting task, so the state alone changes. That also
  // rules out a later ConnectAsync.
  if (impl_->state == WebSocketState::None) {
    impl_->state = WebSocketState::Aborted;
    return;
  }
  impl_->AbortNow("The WebSocket was aborted.");
}

void WebSocketClient::Dispose() {
  // A second call does nothing, so an explicit Dispose() followed by the destructor is fine.
  // FailAll runs even for a Closed client, whose queue or receive slot may still hold something.
  if (!impl_ || impl_->disposed) return;
  if (impl_->state != WebSocketState::Closed) Abort();
  impl_->disposed = true;
  impl_->FailAll(std::make_exception_ptr(Failure("The WebSocket client has been disposed.")));
}

WebSocketState WebSocketClient::state() const { return impl_->state; }
int WebSocketClient::handshakeStatus() const { return impl_->status; }

void AbortAllWebSockets() {
  // Strong references are collected first, because failing a task can run code that drops clients
  // and so changes the live set during the loop. lock() yields null for a client already being
  // destroyed, which is skipped.
  std::vector<std::shared_ptr<WebSocketClient::Impl>> all;
  for (WebSocketClient::Impl* c : LiveClients())
    if (auto p = c->weak_from_this().lock()) all.push_back(std::move(p));
  for (auto& c : all)
    if (c->state != WebSocketState::Closed && c->state != WebSocketState::None)
      c->AbortNow("The WebSocket was aborted.");
}

}  // namespace engine::net
