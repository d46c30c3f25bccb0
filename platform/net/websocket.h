// WebSocket client (RFC 6455) of the engine, ws and wss, on Boost.Beast.
//
// All clients share one I/O context that the frame service "websocket"
// polls once per frame on the main thread (it is never run on a thread of
// its own), so every completion, and every continuation of the tasks below,
// happens on the main thread. Operations return engine Tasks; a receive
// that can be served from bytes already read completes at once.
//
// Ownership: the caller's handle owns the client. Dispose() (or dropping
// the last handle) aborts the connection. Engine::Shutdown() and
// Engine::Reset() abort every client.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/tasks.h"

namespace engine::net {

enum class WebSocketState { None, Connecting, Open, CloseSent, CloseReceived, Closed, Aborted };
// "None", "Connecting", "Open", "CloseSent", "CloseReceived", "Closed", "Aborted".
std::string_view ToString(WebSocketState state);

enum class WebSocketMessageType { Text, Binary, Close };

struct WebSocketReceiveResult {
  size_t count = 0;  // bytes written to the start of the buffer
  WebSocketMessageType messageType = WebSocketMessageType::Text;
  bool endOfMessage = false;
};

// Status 1000: a normal closure.
inline constexpr uint16_t kWebSocketNormalClosure = 1000;

class WebSocketClient {
 public:
  WebSocketClient();
  ~WebSocketClient();  // aborts a connection that is still up
  WebSocketClient(const WebSocketClient&) = delete;
  WebSocketClient& operator=(const WebSocketClient&) = delete;

  // A header of the opening handshake (before ConnectAsync). Throws
  // std::invalid_argument for an empty or malformed name or a value holding
  // CR, LF or NUL (it would inject headers of its own), std::logic_error
  // once connecting has begun. Trailing white space of a value is no part
  // of it on the wire.
  void SetRequestHeader(std::string_view name, std::string_view value);

  // Resolves, connects (TLS for wss: the peer's chain against the HTTP
  // client's trust store, the host name, SNI) and completes the handshake.
  // The Host header carries the port when the address names one. Fails at
  // once (an already-failed task) for an address that does not parse or a
  // scheme other than ws and wss; a canceled `token` aborts the attempt and
  // the task ends canceled. A second call throws std::logic_error.
  Task<void> ConnectAsync(std::string url, CancellationToken token = {});

  // Receives the next bytes of the current message into `buffer` (which
  // must stay valid until the task completes). A message longer than the
  // buffer arrives over several receives; the last has endOfMessage. A
  // close from the peer (answered by the client) completes with count 0,
  // type Close and endOfMessage. Canceling `token` ends this receive as
  // canceled and leaves the connection up. One receive at a time.
  Task<WebSocketReceiveResult> ReceiveAsync(std::span<uint8_t> buffer, CancellationToken token = {});

  // Sends `bytes` as (the next fragment of) a message. Sends go out one at
  // a time in call order; the task completes when this one was handed to
  // the socket. Fails at once unless the state is Open or CloseReceived.
  Task<void> SendAsync(std::vector<uint8_t> bytes, WebSocketMessageType type, bool endOfMessage,
                       CancellationToken token = {});

  // Sends a close (after the queued sends) and waits for the peer's. A
  // canceled `token` aborts the connection and the task ends canceled.
  Task<void> CloseAsync(uint16_t status, std::string description, CancellationToken token = {});

  // Ends the connection at once; pending operations fail.
  void Abort();
  // Abort, then release everything; later calls fail.
  void Dispose();

  WebSocketState state() const;
  // The handshake response status (0 before one arrived).
  int handshakeStatus() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

// Aborts every client (Engine::Shutdown does this too).
void AbortAllWebSockets();

}  // namespace engine::net
