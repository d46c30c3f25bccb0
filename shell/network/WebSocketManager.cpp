#include "shell/network/WebSocketManager.h"

#include <stdexcept>
#include <utility>
#include <vector>

namespace vesko {

namespace {

using engine::net::WebSocketClient;
using engine::net::WebSocketMessageType;
using engine::net::WebSocketState;

// One receive buffer per connection serves every receive.
constexpr size_t kReceiveBuffer = 4096;
// How long Disconnect waits for the peer's close before it aborts.
constexpr int kCloseWaitMs = 5000;
constexpr uint16_t kCloseStatus = engine::net::kWebSocketNormalClosure;
constexpr const char* kCloseReason = "Disconnect";

std::shared_ptr<WebSocketManager>& InstanceSlot() {
  static auto* slot = new std::shared_ptr<WebSocketManager>();
  return *slot;
}

// UTF-8 with every invalid sequence replaced by U+FFFD (binary messages
// are decoded as text too).
std::string DecodeUtf8(const std::vector<uint8_t>& b) {
  static constexpr const char* kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(b.size());
  size_t i = 0;
  while (i < b.size()) {
    const uint8_t c = b[i];
    size_t len = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    }
    bool ok = len > 0 && i + len <= b.size();
    for (size_t k = 1; ok && k < len; ++k) {
      if ((b[i + k] & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (b[i + k] & 0x3F);
    }
    if (ok &&
        ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))))
      ok = false;
    if (!ok) {
      out += kReplacement;
      ++i;
      continue;
    }
    out.append(reinterpret_cast<const char*>(&b[i]), len);
    i += len;
  }
  return out;
}

std::string Message(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "unknown failure";
  }
}

}  // namespace

const std::shared_ptr<WebSocketManager>& WebSocketManager::Instance() { return InstanceSlot(); }

void WebSocketManager::Awake() { InstanceSlot() = SharedAs<WebSocketManager>(); }

void WebSocketManager::OnDestroy() {
  isDestroy_ = true;
  Disconnect({});
}

engine::Task<void> WebSocketManager::Connect(std::optional<std::string> url, std::optional<std::string> token,
                                             int msTimeout, TextCallback callback) {
  return ConnectRun(SharedAs<WebSocketManager>(), std::move(url), std::move(token), msTimeout, std::move(callback));
}

engine::Task<void> WebSocketManager::ConnectRun(std::shared_ptr<WebSocketManager> self, std::optional<std::string> url,
                                                std::optional<std::string> token, int msTimeout,
                                                TextCallback callback) {
  std::string result;
  std::exception_ptr failure;
  bool canceled = false;
  std::shared_ptr<WebSocketClient> client;
  {
    std::unique_ptr<engine::CancellationTokenSource> limit;
    try {
      // A client still stored (a timed-out attempt, an open link) goes now,
      // so no two receive loops ever read one client.
      if (ws_) ws_->Dispose();
      client = std::make_shared<WebSocketClient>();
      ws_ = client;
      client->SetRequestHeader("Authorization", "Bearer " + token.value_or(std::string()));
      limit = std::make_unique<engine::CancellationTokenSource>(msTimeout);
      // Operands of co_await are named first: GCC 12 mishandles temporaries
      // that live across the suspension.
      engine::Task<void> connecting = client->ConnectAsync(url.value_or(std::string()), limit->Token());
      co_await connecting;
      isConnected_ = true;
      ReceiveLoop(self, client);
    } catch (const engine::OperationCanceledError&) {
      canceled = true;
      failure = std::current_exception();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (failure && canceled) {
    result = "timeout";
    engine::Log::Info("WebSocket连接超时......" + Message(failure));
    if (ws_ == client) isConnected_ = false;
  } else if (failure) {
    result = Message(failure);
    if (ws_ == client) isConnected_ = false;
    engine::Log::Info("WebSocket连接失败......" + result);
    if (client) client->Dispose();
  }
  if (callback) callback(result);
}

engine::Task<void> WebSocketManager::ReceiveLoop([[maybe_unused]] std::shared_ptr<WebSocketManager> self,
                                                 std::shared_ptr<WebSocketClient> client) {
  auto cts = std::make_shared<engine::CancellationTokenSource>();
  cts_ = cts;
  std::vector<uint8_t> buffer(kReceiveBuffer);
  while (client->state() == WebSocketState::Open) {
    std::vector<uint8_t> message;
    std::exception_ptr failure;
    try {
      for (;;) {
        engine::Task<engine::net::WebSocketReceiveResult> receiving = client->ReceiveAsync(buffer, cts->Token());
        const engine::net::WebSocketReceiveResult r = co_await receiving;
        message.insert(message.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(r.count));
        if (r.endOfMessage) break;
      }
      const std::string text = DecodeUtf8(message);
      TextCallback receiver = OnReceive;
      if (receiver) receiver(text);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) engine::Log::Info("SocketErr:" + Message(failure));
  }
  if (ws_ == client) isConnected_ = false;
  engine::Log::Info("网络断开" + std::string(engine::net::ToString(client->state())));
  // A close Disconnect is waiting for stays up; Disconnect releases it.
  if (client->state() != WebSocketState::CloseSent) client->Dispose();
}

void WebSocketManager::Send(std::optional<std::string> message, TextCallback callback) {
  SendRun(SharedAs<WebSocketManager>(), std::move(message), std::move(callback));
}

engine::Task<void> WebSocketManager::SendRun([[maybe_unused]] std::shared_ptr<WebSocketManager> self,
                                             std::optional<std::string> message, TextCallback callback) {
  std::exception_ptr failure;
  bool sent = false;
  try {
    std::shared_ptr<WebSocketClient> client = ws_;
    if (!client) throw std::runtime_error("The WebSocket is not connected: no connection was opened.");
    if (!message) throw std::invalid_argument("The message to send is absent.");
    engine::Task<void> sending =
        client->SendAsync(std::vector<uint8_t>(message->begin(), message->end()), WebSocketMessageType::Text, true,
                          cts_ ? cts_->Token() : engine::CancellationToken());
    co_await sending;
    sent = true;
    if (callback) callback(std::string());
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  if (sent) {
    // The success callback raised: logged, no second call.
    engine::Log::Error("WebSocketManager.Send: the callback failed: " + Message(failure));
    co_return;
  }
  if (isDestroy_ || !callback) co_return;
  try {
    callback(Message(failure));
  } catch (...) {
    engine::Log::Error("WebSocketManager.Send: the callback failed: " + Message(std::current_exception()));
  }
}

void WebSocketManager::Disconnect(VoidCallback callback) {
  DisconnectRun(SharedAs<WebSocketManager>(), std::move(callback));
}

engine::Task<void> WebSocketManager::DisconnectRun([[maybe_unused]] std::shared_ptr<WebSocketManager> self,
                                                   VoidCallback callback) {
  isConnected_ = false;
  std::shared_ptr<WebSocketClient> client = ws_;
  if (client) {
    if (client->state() == WebSocketState::Open) {
      if (cts_) cts_->Cancel();
      std::exception_ptr failure;
      try {
        engine::CancellationTokenSource limit(kCloseWaitMs);
        engine::Task<void> closing = client->CloseAsync(kCloseStatus, kCloseReason, limit.Token());
        co_await closing;
      } catch (...) {
        failure = std::current_exception();
      }
      if (failure) engine::Log::Info("SocketCloseErr:" + Message(failure));
    }
    client->Dispose();
  }
  if (!callback) co_return;
  try {
    callback();
  } catch (...) {
    engine::Log::Error("WebSocketManager.Disconnect: the callback failed: " + Message(std::current_exception()));
  }
}

ENGINE_REGISTER_COMPONENT(WebSocketManager, "Vesko.WebSocketManager")

}  // namespace vesko
