// The WebSocket manager: one connection for the script. Connect adds the
// bearer token to the opening handshake and a time limit; a receive loop
// joins each message's fragments and hands it, as UTF-8 text, to
// `OnReceive`; Send sends text messages in call order; Disconnect closes
// with 1000 "Disconnect". Every step reports through an optional callback
// and the information-level log.
//
// The component holds one client at a time. Connect replaces (aborting and
// releasing) a client still stored; the receive loop reads only the client
// it was started for and, when a later Connect has replaced it, leaves the
// new connection's state alone. Send and Disconnect act on the client
// stored at their call.
//
// Everything runs on the engine's main thread: operations start inside
// script calls, and every wait resumes on the main thread's task context.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/core/core.h"
#include "platform/net/websocket.h"
#include "platform/script/binding.h"
#include "shell/boot/Callbacks.h"

namespace vesko {

class WebSocketManager : public engine::SceneComponent {
 public:
  // Every incoming message as text; while absent, messages are dropped.
  TextCallback OnReceive;

  WebSocketManager() = default;

  // The manager that woke last; null before any woke. The reference lives
  // for the process.
  static const std::shared_ptr<WebSocketManager>& Instance();

  // `msTimeout`: -1 no limit, 0 cancels at once, below -1 fails. The
  // callback gets "" when open, "timeout" when the attempt was canceled by
  // the limit, otherwise the failure's text. The task completes after the
  // callback has run and fails with what the callback raised.
  engine::Task<void> Connect(std::optional<std::string> url, std::optional<std::string> token, int msTimeout,
                             TextCallback callback = {});
  // One text message; the callback gets "" once it was handed over, else
  // the failure's text (none after the component was destroyed).
  void Send(std::optional<std::string> message, TextCallback callback = {});
  // Closes an open connection (waiting up to 5 s for the peer), releases
  // the client in any state, then calls the callback.
  void Disconnect(VoidCallback callback = {});
  bool IsConnected() const { return isConnected_; }

  // The stored client (null before the first Connect). Lifetime: until the
  // next Connect. For tests.
  const std::shared_ptr<engine::net::WebSocketClient>& client() const { return ws_; }

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  // Each run holds `self`, so the component outlives every wait of its own.
  engine::Task<void> ConnectRun(std::shared_ptr<WebSocketManager> self, std::optional<std::string> url,
                                std::optional<std::string> token, int msTimeout, TextCallback callback);
  engine::Task<void> ReceiveLoop(std::shared_ptr<WebSocketManager> self,
                                 std::shared_ptr<engine::net::WebSocketClient> client);
  engine::Task<void> SendRun(std::shared_ptr<WebSocketManager> self, std::optional<std::string> message,
                             TextCallback callback);
  engine::Task<void> DisconnectRun(std::shared_ptr<WebSocketManager> self, VoidCallback callback);

  std::shared_ptr<engine::net::WebSocketClient> ws_;
  std::shared_ptr<engine::CancellationTokenSource> cts_;
  bool isDestroy_ = false;
  bool isConnected_ = false;
};

}  // namespace vesko

ENGINE_SCRIPT_CLASS(vesko::WebSocketManager, "Vesko.WebSocketManager", engine::SceneComponent)
