// HTTP(S) client of the engine: requests driven by one process-wide libcurl
// multi handle that the frame loop polls on the main thread.
//
// A request is made, configured and sent on the main thread; it then makes
// progress only inside HttpClient::Poll() (called once per frame by the frame
// service "net", or by a test's own loop). Completion callbacks run inside
// Poll() on the same thread. Nothing here blocks the caller.
//
// Ownership: the caller's handle owns the request. Dropping the last handle
// (or calling Dispose()) cancels a transfer that is still running, so a request
// lives exactly as long as the routine holding it. A completion callback that
// captures the handle keeps the request alive until it has run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#if defined(VESKO_NET_WITH_CORE)
#include "platform/core/core.h"
#endif

namespace engine::net {

// Values are fixed: scripts see them as numbers.
enum class HttpRequestResult {
  InProgress = 0,
  Success = 1,
  ConnectionError = 2,      // no answer: refused, DNS, TLS, certificate, timeout, abort
  ProtocolError = 3,        // the server answered with status >= 400
  DataProcessingError = 4,  // the answer arrived but could not be stored or was rejected
};

// Called during the TLS handshake (on the main thread, inside
// HttpClient::Poll()) with the DER bytes of the server's leaf certificate,
// after the standard validation (chain and host name) has accepted it. Returning
// false (or throwing) rejects the certificate; the request then ends with a
// ConnectionError. The hook cannot accept what standard validation rejected.
using CertificateCheckHook = std::function<bool(const std::vector<uint8_t>& derCertificate)>;

// Checks a fully downloaded temporary file before it is renamed into place.
// Returns an empty text to accept, otherwise the reason for rejecting it
// (the request then ends with DataProcessingError and that text as error()).
using DownloadValidator = std::function<std::string(const std::filesystem::path& tempFile)>;

// Turns the body of a request that ended without error into what the caller
// wants (an image, a sound). Returns an empty text to accept, otherwise why
// the body is unusable (the request then ends with DataProcessingError and
// that text as error()). Runs on the main thread inside HttpClient::Poll().
using BodyDecoder = std::function<std::string(std::span<const uint8_t> body)>;

#if defined(VESKO_NET_WITH_CORE)
using HttpRequestBase = engine::AsyncOperation;
#else
// Stand-in with the same shape as the engine's asynchronous operation.
class HttpRequestBase {
 public:
  virtual ~HttpRequestBase() = default;
  virtual bool IsDone() const = 0;
  virtual float Progress() const = 0;
};
#endif

class HttpClient;

class HttpRequest final : public HttpRequestBase {
 public:
  // GET with no headers, no body and no time limit.
  static std::shared_ptr<HttpRequest> Get(std::string url);
  // POST of `body` with the header "Content-Type" set to `contentType`
  // (omitted when `contentType` is empty).
  static std::shared_ptr<HttpRequest> Post(std::string url, std::string_view body, std::string_view contentType);
  // Any method (an HTTP token: "GET", "PUT", "DELETE", ...; the standard
  // methods in any case are sent upper-case). Throws std::invalid_argument
  // for an empty or malformed method.
  static std::shared_ptr<HttpRequest> Create(std::string method, std::string url);

  ~HttpRequest() override;
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  // --- configuration: only before Send(); afterwards they throw std::logic_error.
  // Sets (or replaces, matching the name case-insensitively) a request header.
  // Throws std::invalid_argument for an empty or malformed name, or a value
  // holding CR, LF or NUL.
  void SetRequestHeader(std::string_view name, std::string_view value);
  void SetBody(std::vector<uint8_t> bytes);
  void SetBody(std::string_view bytes);
  // Total time limit in seconds; 0 or negative means none of its own.
  void SetTimeout(int seconds);
  // A request with a check follows redirects only to https addresses, so the
  // check cannot be left behind on a plain-text hop.
  void SetCertificateCheck(CertificateCheckHook hook);
  // Refuses a plain-http address and redirects to one: the whole exchange is
  // then https with standard validation (a refused address or redirect ends
  // the request with a ConnectionError).
  void SetHttpsOnly(bool httpsOnly);
  // Streams the body into a temporary file beside `path`
  // ("<name>.part-<pid>-<6 characters>"); the file is renamed to `path` only
  // when the request succeeds (and `validator`, if given, accepts it). On any
  // failure the temporary file is removed and `path` is left as it was; one
  // left by a killed process is removed by RemoveStaleDownloads. The body is
  // then not kept in memory (text() is empty).
  void SetDownloadToFile(std::filesystem::path path, DownloadValidator validator = nullptr);
  // Decodes the body once the request ends without error (see BodyDecoder).
  void SetBodyDecoder(BodyDecoder decoder);
  // Runs on the main thread inside HttpClient::Poll() once the request is done
  // (also after Abort()). Registering on a finished request runs the callback
  // at the next Poll(). Not run after Dispose(). (Callbacks registered through
  // the engine's AsyncOperation interface run at the same moment.)
  void OnCompleted(std::function<void()> callback);

  // Starts the transfer (it is queued when the client's transfer limit is
  // reached). Never blocks, never throws for network reasons: a URL that
  // cannot be requested (bad or non-http(s) scheme) ends the request with a
  // ConnectionError and a clear error() at the next Poll(). A second Send()
  // throws std::logic_error.
  void Send();
  // Ends a running request at once: IsDone() becomes true with a
  // ConnectionError "Request aborted"; callbacks still run at the next Poll().
  void Abort();
  // Aborts without callbacks and releases buffers, hook and temporary file.
  void Dispose();

  // --- results
  bool IsDone() const override;
  float Progress() const override;  // download progress 0..1 (1 when done)
  bool isSent() const;
  HttpRequestResult result() const;
  long responseCode() const;         // 0 until a status line has arrived
  const std::string& error() const;  // empty unless result() is an error
  const std::string& text() const;   // the body as received (UTF-8 by convention)
  std::span<const uint8_t> bytes() const;
  std::string responseHeader(std::string_view name) const;                 // case-insensitive; last value; "" if none
  const std::multimap<std::string, std::string>& responseHeaders() const;  // names lower-cased
  uint64_t downloadedBytes() const;

  const std::string& method() const;
  const std::string& url() const;

  struct State;  // implementation detail, public only for the client's plumbing

 private:
  HttpRequest(std::string method, std::string url);
  void CheckConfigurable() const;
  void NotifyDone();
  std::shared_ptr<State> s_;
  friend class HttpClient;
};

// Removes the temporary files of downloads to files in `folder` whose process
// no longer runs (see SetDownloadToFile). Returns how many were removed.
size_t RemoveStaleDownloads(const std::filesystem::path& folder);

// True for ConnectionError and ProtocolError: the finished request failed.
inline bool IsRequestFailure(HttpRequestResult r) {
  return r == HttpRequestResult::ConnectionError || r == HttpRequestResult::ProtocolError;
}

// The process-wide transfer engine. All members are main-thread only.
class HttpClient {
 public:
  // Created on first use; with the engine core present it registers itself as
  // the frame service "net" then.
  static HttpClient& Instance();

  // Drives all transfers without blocking: starts queued requests, moves data,
  // finishes completed requests and runs their callbacks. Requests those
  // callbacks send are started (within the transfer limit) before it returns,
  // not at the next call. With waitMs > 0 it first waits up to that long for
  // network activity (for loops outside the frame loop that should not spin).
  void Poll(int waitMs = 0);

  // PEM file of trusted certificate authorities, replacing the system store
  // (for tests with their own CA). Empty restores the system store. Applies to
  // requests sent afterwards.
  void SetCaBundle(std::filesystem::path pemFile);
  const std::filesystem::path& caBundle() const;

  // Transfers running at once; more wait in a queue in sending order. At least 1.
  void SetMaxConcurrentTransfers(int n);
  int maxConcurrentTransfers() const;

  int activeTransfers() const;  // started and not finished
  int queuedTransfers() const;  // sent, waiting for a free slot
  bool idle() const;            // nothing running, queued or waiting for callbacks

  // Aborts everything, drops pending callbacks and closes cached connections.
  void AbortAll();
  // Closes the connections kept open for reuse, when no transfer is running
  // (returns false, doing nothing, otherwise).
  bool CloseIdleConnections();

  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  struct Impl;

 private:
  HttpClient();
  ~HttpClient();
  std::unique_ptr<Impl> impl_;
  friend class HttpRequest;
};

}  // namespace engine::net
