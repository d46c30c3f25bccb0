/*
 * Runs HTTP requests on one curl multi handle; transfers advance only inside HttpClient::Poll().
 * An HttpRequest is a handle over a shared State: Send() queues the State, Start() gives it a curl
 * easy handle, WriteHeader and WriteBody fill it during Perform(), and Finish() settles the
 * result. Complete() then lists it for RunCallbacks(), which runs outside curl. The queue, the
 * running map and the completed list hold shared pointers, so a State outlives its HttpRequest
 * while curl still has raw pointers to it. Configuration is open only before Send().
 */
#include "platform/net/net.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <system_error>
#include <unordered_map>

namespace engine::net {

namespace {

// A string_view need not end in NUL, so the stderr branch passes the length through "%.*s".
void LogError(std::string_view text) {
#if defined(VESKO_NET_WITH_CORE)
  engine::Log::Error(text);
#else
  std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
#endif
}

// Folds ASCII letters only and ignores the locale: 'A' (65) becomes 'a' (97), bytes above 127 stay
// as they are. Header names are stored and looked up in this form.
std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && Lower(a) == Lower(b); }

// RFC 9110 token characters (methods and header names).
bool IsToken(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s) {
    if (c >= '0' && c <= '9') continue;
    // Setting bit 0x20 folds upper case onto lower case, so one range test covers both: 'Z' (0x5A)
    // becomes 'z' (0x7A), while '@' (0x40) becomes 0x60, just below 'a', and is refused.
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') continue;
    // strchr also finds the terminating NUL of its string, hence the extra test that keeps a zero
    // byte from passing as a token character.
    if (std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != 0) continue;
    return false;
  }
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // CR and LF are stripped only at the back, where curl leaves them on each header line it
  // delivers.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// Headers that decide message framing or the connection itself; letting a
// caller set them would corrupt the exchange or the connections that follow.
constexpr std::string_view kReservedHeaders[] = {
    "content-length", "transfer-encoding", "connection", "expect", "upgrade", "te", "trailer", "keep-alive"};

// Only a default: User-Agent is not among the reserved headers, and curl lets a header set by the
// caller replace this one.
constexpr const char* kUserAgent = "Vesko-Engine/1.0";
// Downloads to files write "<name>.part-<pid>-XXXXXX" first (mkstemp's six).
constexpr const char* kPartialMarker = ".part-";
// Must equal the number of X's in the pattern built by Start(), or RemoveStaleDownloads() no
// longer recognises the files.
constexpr size_t kPartialSuffixLength = 6;

// Process-wide curl setup and cleanup. It also notes whether curl's TLS backend is OpenSSL,
// because the certificate hook works on OpenSSL's own context type and Start() refuses hooked
// requests otherwise.
struct CurlGlobal {
  CurlGlobal() {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw std::runtime_error("curl_global_init failed");
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    openssl = info != nullptr && info->ssl_version != nullptr && std::strncmp(info->ssl_version, "OpenSSL", 7) == 0;
  }
  ~CurlGlobal() { curl_global_cleanup(); }
  bool openssl = false;
};

CurlGlobal& Global() {
  // First called from the constructor of Impl, so it is complete before the static HttpClient is
  // and, by reverse destruction order, is cleaned up after it.
  static CurlGlobal g;
  return g;
}

// Loopback never goes through a proxy; the environment's own exclusions stay.
std::string NoProxyList() {
  std::string list;
  for (const char* name : {"NO_PROXY", "no_proxy"}) {
    if (const char* v = std::getenv(name); v != nullptr && *v != '\0') {
      list = v;
      break;
    }
  }
  // curl treats "*" as "no proxy for any host" only when it is the whole value; with names
  // appended it would lose that meaning.
  if (list == "*") return list;
  if (!list.empty()) list += ",";
  list += "localhost,127.0.0.1,::1";
  return list;
}

// Set once the static client goes. Requests can outlive it, so their methods test this flag before
// they touch HttpClient::Instance().
bool g_clientDestroyed = false;

}  // namespace

// Everything about one request, apart from the handle so that the client can keep it while the
// handle dies. curl receives raw pointers to this object, its error buffer, its body and its
// header list, so none of them may move or go away while the easy handle uses them.
struct HttpRequest::State {
  // Moves forward only: Send() sets Queued, Start() sets Running, and Complete(), Abort(),
  // Dispose() or AbortAll() set Done. A retry calls Start() again and stays Running.
  enum class Phase { Created, Queued, Running, Done };

  // configuration
  std::string method;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<uint8_t> body;
  // Separates a body that was set but is empty from no body at all; a GET with an empty body set
  // still takes the body path in Start().
  bool hasBody = false;
  // Zero means no limit.
  int timeoutSeconds = 0;
  CertificateCheckHook hook;
  bool httpsOnly = false;
  // Empty means the response is kept in memory.
  std::filesystem::path downloadPath;
  DownloadValidator validator;
  BodyDecoder decoder;
  std::vector<std::function<void()>> callbacks;
  HttpRequest* owner = nullptr;  // cleared when the handle goes

  // progress
  Phase phase = Phase::Created;
  bool disposed = false;
  // True while the State sits in Impl::completed; keeps it from being listed twice.
  bool completionQueued = false;
  bool abandon = false;  // remove from the multi handle after the current perform
  // InProgress doubles as "nothing has failed yet": Complete() turns it into Success unless Fail()
  // ran before.
  HttpRequestResult result = HttpRequestResult::InProgress;
  long code = 0;
  std::string statusLine;
  std::string error;
  std::string response;
  std::multimap<std::string, std::string> responseHeaders;
  // Bytes handed to WriteBody, counted after curl has undone any content encoding.
  uint64_t downloaded = 0;

  // transfer
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  char errbuf[CURL_ERROR_SIZE] = {};
  std::FILE* file = nullptr;
  // Non-empty as long as a partial file on disk belongs to this request; DropTempFile() deletes
  // whatever it names.
  std::filesystem::path tempPath;
  bool writeFailed = false;
  std::string writeError;
  // Set only when the caller's hook refused or threw, so that Finish() can tell that from an
  // ordinary validation failure.
  bool hookRejected = false;
  std::string hookError;
  // Limits the stale-connection retry in Finish() to one.
  bool retried = false;

  ~State() {
    ReleaseTransfer();
    DropTempFile();
  }

  // The easy handle goes first, because curl does not copy the header list and may use it until
  // the handle is cleaned up. The handle must already be out of the multi handle. Pointers are
  // reset, so a second call does nothing.
  void ReleaseTransfer() {
    if (easy != nullptr) {
      curl_easy_cleanup(easy);
      easy = nullptr;
    }
    if (headerList != nullptr) {
      curl_slist_free_all(headerList);
      headerList = nullptr;
    }
  }

  // Closes and deletes the partial file; errors are ignored because the file is unwanted anyway.
  // After a successful download tempPath is empty, so the finished file is not touched.
  void DropTempFile() {
    if (file != nullptr) {
      std::fclose(file);
      file = nullptr;
    }
    if (!tempPath.empty()) {
      std::error_code ec;
      std::filesystem::remove(tempPath, ec);
      tempPath.clear();
    }
  }

  void Fail(HttpRequestResult r, std::string text) {
    result = r;
    error = std::move(text);
  }
};

// The engine behind HttpClient. A State waits in the queue, then sits in the running map under its
// easy handle, then in the completed list until its callbacks have run.
struct HttpClient::Impl {
  using StatePtr = std::shared_ptr<HttpRequest::State>;

  CURLM* multi = nullptr;
  std::deque<StatePtr> queue;
  std::unordered_map<CURL*, StatePtr> running;
  std::vector<StatePtr> completed;
  std::filesystem::path caBundle;
  // Read from the environment once, when the client is created; later changes to the variables
  // have no effect.
  std::string noProxy = NoProxyList();
  int maxConcurrent = 16;
  // Blocks a nested Poll(), for example one called from a completion callback or a body decoder.
  bool inPoll = false;
  // True only inside curl_multi_perform, when a certificate hook may call back into this code.
  // While it is set, the multi handle must not be changed.
  bool inPerform = false;
  bool openssl = false;

  Impl() {
    openssl = Global().openssl;
    multi = curl_multi_init();
    if (multi == nullptr) throw std::runtime_error("curl_multi_init failed");
  }

  ~Impl() {
    AbortEverything();
    curl_multi_cleanup(multi);
  }

  // Used at destruction: drops everything without running a callback. The loop leaves the map's
  // entries in place and clears them afterwards, since erasing inside it would break the
  // iteration.
  void AbortEverything() {
    for (auto& s : queue) s->disposed = true;
    queue.clear();
    for (auto& [easy, s] : running) {
      curl_multi_remove_handle(multi, easy);
      s->ReleaseTransfer();
      s->DropTempFile();
      s->disposed = true;
    }
    running.clear();
    for (auto& s : completed) s->callbacks.clear();
    completed.clear();
  }

  void QueueCompletion(const StatePtr& s) {
    // A State is listed at most once, however many callbacks are added before the next round; a
    // disposed one is not listed at all.
    if (s->disposed || s->completionQueued) return;
    s->completionQueued = true;
    completed.push_back(s);
  }

  // Marks a request done and hands it to the callback queue.
  void Complete(const StatePtr& s) {
    s->phase = HttpRequest::State::Phase::Done;
    if (s->result == HttpRequestResult::InProgress) s->result = HttpRequestResult::Success;
    // On success the file was already renamed and tempPath cleared, so only failures have
    // something to delete.
    if (s->result != HttpRequestResult::Success) s->DropTempFile();
    QueueCompletion(s);
  }

  // Takes a request out of the queue or the multi handle. During a perform
  // curl must not be re-entered, so removal waits until the perform returns.
  void Withdraw(const StatePtr& s) {
    using Phase = HttpRequest::State::Phase;
    if (s->phase == Phase::Queued) {
      queue.erase(std::remove(queue.begin(), queue.end(), s), queue.end());
    } else if (s->phase == Phase::Running) {
      if (inPerform) {
        // WriteBody sees this flag and stops the transfer; ProcessAbandoned() does the removal
        // once curl has returned.
        s->abandon = true;
      } else {
        RemoveRunning(s);
      }
    }
  }

  // The handle leaves the multi handle and the map before it is cleaned up, since curl requires
  // removal first and the map is keyed by it. The file is closed but tempPath stays set, so that
  // DropTempFile() can still delete the file. The caller must hold its own StatePtr, not a
  // reference into the map, because the erase destroys that entry.
  void RemoveRunning(const StatePtr& s) {
    if (s->easy != nullptr) {
      curl_multi_remove_handle(multi, s->easy);
      running.erase(s->easy);
    }
    s->ReleaseTransfer();
    if (s->file != nullptr) {
      std::fclose(s->file);
      s->file = nullptr;
    }
  }

  // Hands free slots to waiting requests in sending order; returns how many
  // left the queue.
  int StartQueued() {
    int started = 0;
    // Start() can fail at once and take no slot, so one call may drain more requests than
    // maxConcurrent. Those count as started too, since their completion is news for Poll().
    while (!queue.empty() && static_cast<int>(running.size()) < maxConcurrent) {
      StatePtr s = queue.front();
      queue.pop_front();
      Start(s);
      ++started;
    }
    return started;
  }

  // Moves data on every running transfer and finishes the ones that ended.
  void Perform() {
    int stillRunning = 0;
    inPerform = true;
    curl_multi_perform(multi, &stillRunning);
    inPerform = false;
    // Before ReadDone(), so that a request aborted during the perform leaves the map and its end
    // message, if any, is not finished a second time over the abort result.
    ProcessAbandoned();
    ReadDone();
  }

  void Start(const StatePtr& s);
  void Finish(const StatePtr& s, CURLcode code);

  void ProcessAbandoned() {
    // Collected first because RemoveRunning() erases from the map being walked; the copies also
    // keep each State alive through its removal.
    std::vector<StatePtr> gone;
    for (auto& [easy, s] : running)
      if (s->abandon) gone.push_back(s);
    for (auto& s : gone) RemoveRunning(s);
  }

  void ReadDone() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      auto it = running.find(msg->easy_handle);
      // Handles no longer in the map have been withdrawn, and nobody waits for their result.
      if (it == running.end()) continue;
      // A copy, not a reference: erasing the map entry below would destroy the pointer while
      // Finish() still needs it.
      StatePtr s = it->second;
      CURLcode code = msg->data.result;
      // msg points into the handle; copy what we need before removing it.
      curl_multi_remove_handle(multi, s->easy);
      running.erase(it);
      Finish(s, code);
    }
  }

  void RunCallbacks() {
    std::vector<StatePtr> batch;
    // Taking the list away first lets callbacks queue new completions without disturbing the loop;
    // those wait for the next round.
    batch.swap(completed);
    for (auto& s : batch) {
      // Cleared before the callbacks run, so an OnCompleted() made inside one can queue the State
      // again.
      s->completionQueued = false;
      if (s->disposed) continue;
      std::vector<std::function<void()>> callbacks;
      // Each callback runs once. Working on a local list also lets a callback add others or
      // dispose the request: additions wait, and the rest of this list still runs.
      callbacks.swap(s->callbacks);
      // The owner is null when the handle was destroyed while this State was still listed.
      if (s->owner != nullptr) s->owner->NotifyDone();
      for (auto& cb : callbacks) {
        // Caught one by one, so a throwing callback stops neither the next callback nor the other
        // requests in the batch.
        try {
          if (cb) cb();
        } catch (const std::exception& e) {
          LogError(std::string("HTTP request completion callback failed: ") + e.what());
        } catch (...) {
          LogError("HTTP request completion callback failed with an unknown exception");
        }
      }
    }
  }
};

namespace {

// curl's body callback. Returning anything but n ends the transfer with an error, and no exception
// may pass through curl's C frames, hence the catch around the append. The reason is stored in
// writeError, since curl itself would only report a failed write.
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* s = static_cast<HttpRequest::State*>(user);
  const size_t n = size * count;
  if (s->abandon) return CURL_WRITEFUNC_ERROR;
  if (s->file != nullptr) {
    if (std::fwrite(data, 1, n, s->file) != n) {
      s->writeFailed = true;
      s->writeError = std::string("cannot write download file: ") + std::strerror(errno);
      return CURL_WRITEFUNC_ERROR;
    }
  } else {
    try {
      s->response.append(data, n);
    } catch (const std::bad_alloc&) {
      s->writeFailed = true;
      s->writeError = "response too large to keep in memory";
      return CURL_WRITEFUNC_ERROR;
    }
  }
  s->downloaded += n;
  return n;
}

size_t WriteHeader(char* data, size_t size, size_t count, void* user) {
  auto* s = static_cast<HttpRequest::State*>(user);
  const size_t n = size * count;
  std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {
    // A new response (after a redirect or an interim 1xx) replaces the last.
    s->statusLine = std::string(Trim(line));
    s->responseHeaders.clear();
    return n;
  }
  // The blank line that ends a header block has no colon and is skipped. "Content-Type: text/html"
  // plus CRLF is stored as key "content-type" with value "text/html"; repeated headers each keep
  // their own entry.
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return n;
  s->responseHeaders.emplace(Lower(Trim(line.substr(0, colon))), std::string(Trim(line.substr(colon + 1))));
  return n;
}

// Host of the URL being connected (it changes along redirects); IPv6
// literals without their brackets.
std::string ConnectingHost(CURL* easy) {
  char* effective = nullptr;
  // The URL text belongs to the easy handle and is not freed here, unlike the host string below,
  // which curl_url_get allocates. An empty result means the host is unknown, and MatchesHost()
  // refuses that.
  if (easy == nullptr || curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) != CURLE_OK ||
      effective == nullptr)
    return {};
  std::string host;
  if (CURLU* u = curl_url()) {
    char* h = nullptr;
    if (curl_url_set(u, CURLUPART_URL, effective, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &h, 0) == CURLUE_OK) {
      host = h;
      curl_free(h);
    }
    curl_url_cleanup(u);
  }
  // "[::1]" becomes "::1", the form the address comparison accepts; a zone suffix starting at '%'
  // is cut because certificates do not carry one.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
    if (auto zone = host.find('%'); zone != std::string::npos) host.resize(zone);
  }
  return host;
}

// Compares an address literal with the certificate's IP entries and a name with its DNS names.
bool MatchesHost(X509* leaf, const std::string& host) {
  if (host.empty()) return false;
  if (X509_check_ip_asc(leaf, host.c_str(), 0) == 1) return true;
  unsigned char probe[16];
  const bool isIp = inet_pton(AF_INET, host.c_str(), probe) == 1 || inet_pton(AF_INET6, host.c_str(), probe) == 1;
  return !isIp && X509_check_host(leaf, host.data(), host.size(), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS, nullptr) == 1;
}

// The full standard validation first (chain, then the host name, which curl
// itself would only check after the handshake); only a certificate that
// passed both reaches the caller's hook.
int VerifyWithHook(X509_STORE_CTX* ctx, void* arg) {
  // The installed callback replaces OpenSSL's own verification, so without this call the chain
  // would not be checked at all.
  int ok = X509_verify_cert(ctx);
  if (ok <= 0) return ok;
  auto* s = static_cast<HttpRequest::State*>(arg);
  X509* leaf = X509_STORE_CTX_get0_cert(ctx);
  if (leaf == nullptr || !MatchesHost(leaf, ConnectingHost(s->easy))) {
    // hookRejected stays false here, so Finish() reports curl's own error text and does not blame
    // the caller's hook.
    X509_STORE_CTX_set_error(ctx, X509_V_ERR_HOSTNAME_MISMATCH);
    return 0;
  }
  bool accept = false;
  // With a null target i2d_X509 only returns the encoded length, which sizes the buffer for the
  // second call.
  const int len = leaf != nullptr ? i2d_X509(leaf, nullptr) : -1;
  if (len > 0) {
    std::vector<uint8_t> der(static_cast<size_t>(len));
    // i2d_X509 advances the pointer it is given, so it gets a copy of the buffer's start.
    unsigned char* p = der.data();
    i2d_X509(leaf, &p);
    // Exceptions must not cross OpenSSL's C frames. One that is caught leaves accept false, so a
    // failing hook refuses the certificate, and its text goes into the error message.
    try {
      accept = s->hook && s->hook(der);
    } catch (const std::exception& e) {
      s->hookError = e.what();
    } catch (...) {
      s->hookError = "unknown exception";
    }
  }
  if (!accept) {
    s->hookRejected = true;
    X509_STORE_CTX_set_error(ctx, X509_V_ERR_APPLICATION_VERIFICATION);
    return 0;
  }
  return 1;
}

CURLcode InstallHook(CURL*, void* sslctx, void* user) {
  // curl calls this with the fresh TLS context before the handshake; user is the State set through
  // CURLOPT_SSL_CTX_DATA and comes back as VerifyWithHook's arg.
  SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX*>(sslctx), VerifyWithHook, user);
  return CURLE_OK;
}

// Returns an empty text when the URL may be requested, else why not; `scheme`
// receives the lower-cased scheme.
std::string CheckUrl(const std::string& url, std::string& schemeOut) {
  CURLU* u = curl_url();
  if (u == nullptr) return "out of memory";
  std::string why;
  CURLUcode rc = curl_url_set(u, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK) {
    why = std::string("malformed URL: ") + curl_url_strerror(rc);
  } else {
    char* scheme = nullptr;
    if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK || scheme == nullptr) {
      why = "malformed URL: no scheme";
    } else {
      std::string sc = Lower(scheme);
      schemeOut = sc;
      if (sc != "http" && sc != "https")
        why = "unsupported URL scheme \"" + std::string(scheme) + "\": only http and https can be requested";
      curl_free(scheme);
    }
  }
  curl_url_cleanup(u);
  return why;
}

}  // namespace

// Turns a State into a running transfer. It does not report failure to its caller: each failing
// path records the error, calls Complete() and returns, and the State enters the running map only
// at the very end. Finish() calls it again for a retry, so it must cope with a file that is
// already open.
void HttpClient::Impl::Start(const StatePtr& s) {
  using Phase = HttpRequest::State::Phase;
  s->phase = Phase::Running;

  std::string scheme;
  if (std::string why = CheckUrl(s->url, scheme); !why.empty()) {
    s->Fail(HttpRequestResult::ConnectionError, std::move(why));
    Complete(s);
    return;
  }
  if (s->httpsOnly && scheme != "https") {
    s->Fail(HttpRequestResult::ConnectionError,
            "URL scheme \"" + scheme + "\" refused: this request allows only https");
    Complete(s);
    return;
  }
  // With a hook on an https URL, a redirect to http would leave TLS and so escape the hook; such
  // redirects are therefore refused as well.
  const bool httpsRedirectsOnly = s->httpsOnly || (s->hook && scheme == "https");
  // Applies to http URLs too, since a redirect could lead to https, where the hook would be
  // needed.
  if (s->hook && !openssl) {
    s->Fail(HttpRequestResult::ConnectionError, "certificate check needs libcurl built with OpenSSL");
    Complete(s);
    return;
  }

  // A retry still has its file from the first attempt and keeps using it.
  if (!s->downloadPath.empty() && s->file == nullptr) {
    // The writer's pid in the name: a file of a killed process is known stale.
    std::string pattern = s->downloadPath.string() + kPartialMarker + std::to_string(::getpid()) + "-XXXXXX";
    // mkstemp overwrites the six X's in place, so it needs a writable, NUL-terminated buffer. For
    // "a.zip" and process 4711 the result looks like "a.zip.part-4711-Ab3xYz". Being in the
    // target's folder, it can later be renamed into place without copying.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    int fd = mkstemp(buf.data());
    if (fd < 0) {
      s->Fail(HttpRequestResult::DataProcessingError,
              "cannot create download file next to " + s->downloadPath.string() + ": " + std::strerror(errno));
      Complete(s);
      return;
    }
    // Recorded before fdopen, so that Complete() deletes the new file if fdopen fails.
    s->tempPath = buf.data();
    s->file = fdopen(fd, "wb");
    if (s->file == nullptr) {
      ::close(fd);
      s->Fail(HttpRequestResult::DataProcessingError,
              std::string("cannot open download file: ") + std::strerror(errno));
      Complete(s);
      return;
    }
  }

  CURL* e = curl_easy_init();
  if (e == nullptr) {
    s->Fail(HttpRequestResult::ConnectionError, "cannot create transfer");
    Complete(s);
    return;
  }
  s->easy = e;

  CURLcode rc = CURLE_OK;
  auto set = [&](CURLoption opt, auto value) {
    // The first failing option is remembered and the later ones are skipped, so a single test of
    // rc after all the setup is enough.
    if (rc == CURLE_OK) rc = curl_easy_setopt(e, opt, value);
  };
  set(CURLOPT_URL, s->url.c_str());
  set(CURLOPT_PROTOCOLS_STR, s->httpsOnly ? "https" : "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, httpsRedirectsOnly ? "https" : "http,https");
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, 32L);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_ERRORBUFFER, s->errbuf);
  set(CURLOPT_PRIVATE, static_cast<void*>(s.get()));
  set(CURLOPT_WRITEFUNCTION, &WriteBody);
  set(CURLOPT_WRITEDATA, static_cast<void*>(s.get()));
  set(CURLOPT_HEADERFUNCTION, &WriteHeader);
  set(CURLOPT_HEADERDATA, static_cast<void*>(s.get()));
  // Certificate validation is never switched off.
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  // Clearing CAPATH as well keeps curl's default certificate folder from adding roots beside the
  // bundle's.
  if (!caBundle.empty()) {
    set(CURLOPT_CAINFO, caBundle.c_str());
    set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  }
  set(CURLOPT_ACCEPT_ENCODING, "");
  set(CURLOPT_NOPROXY, noProxy.c_str());
  set(CURLOPT_USERAGENT, kUserAgent);
  // Limits the whole transfer, connecting included: 5 becomes 5000 ms. A retry uses a new easy
  // handle and gets the full time again.
  if (s->timeoutSeconds > 0) set(CURLOPT_TIMEOUT_MS, static_cast<long>(s->timeoutSeconds) * 1000L);
  // Without this the second attempt could pick another pooled connection that the server has
  // closed too.
  if (s->retried) set(CURLOPT_FRESH_CONNECT, 1L);

  const std::string& m = s->method;
  // POST, PUT and PATCH send a body even if none was set; it then has length zero.
  const bool sendsBody = s->hasBody || m == "POST" || m == "PUT" || m == "PATCH";
  if (m == "HEAD") {
    set(CURLOPT_NOBODY, 1L);
  } else if (sendsBody) {
    // An empty vector may give a null pointer, and curl takes null POSTFIELDS to mean that the
    // body comes from its read callback. curl does not copy the data, so the static string and
    // s->body serve it directly.
    static const char kEmpty[] = "";
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(s->body.size()));
    set(CURLOPT_POSTFIELDS, s->body.empty() ? kEmpty : reinterpret_cast<const char*>(s->body.data()));
    // POSTFIELDS makes curl send a POST; this replaces only the method word, for PUT or for a GET
    // with a body.
    if (m != "POST") set(CURLOPT_CUSTOMREQUEST, m.c_str());
  } else if (m == "GET") {
    set(CURLOPT_HTTPGET, 1L);
  } else {
    set(CURLOPT_CUSTOMREQUEST, m.c_str());
  }

  bool hasContentType = false;
  bool hasAccept = false;
  for (const auto& [name, value] : s->headers) {
    if (EqualsNoCase(name, "content-type")) hasContentType = true;
    if (EqualsNoCase(name, "accept")) hasAccept = true;
    // "Name;" is curl's way of sending a header with an empty value.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    // curl_slist_append copies the text and returns null on failure with the old list intact, so
    // headerList is replaced only on success and ReleaseTransfer() can still free it.
    curl_slist* next = curl_slist_append(s->headerList, line.c_str());
    if (next == nullptr)
      rc = CURLE_OUT_OF_MEMORY;
    else
      s->headerList = next;
  }
  // No form-encoding guess for bodies, and no 100-continue round trip.
  for (const char* line : {hasContentType ? nullptr : "Content-Type:", "Expect:"}) {
    // A name with a colon and no value tells curl to leave its own header out. The null entry
    // means that the caller set a Content-Type; requests without a body need neither line.
    if (line == nullptr || !sendsBody) continue;
    curl_slist* next = curl_slist_append(s->headerList, line);
    if (next == nullptr)
      rc = CURLE_OUT_OF_MEMORY;
    else
      s->headerList = next;
  }
  // curl's own "Accept: */*" would be a header nobody asked for.
  if (!hasAccept) {
    curl_slist* next = curl_slist_append(s->headerList, "Accept:");
    if (next == nullptr)
      rc = CURLE_OUT_OF_MEMORY;
    else
      s->headerList = next;
  }
  if (s->headerList != nullptr) set(CURLOPT_HTTPHEADER, s->headerList);

  if (s->hook) {
    set(CURLOPT_SSL_CTX_FUNCTION, &InstallHook);
    set(CURLOPT_SSL_CTX_DATA, static_cast<void*>(s.get()));
    // A reused connection or a resumed TLS session would skip the handshake
    // and with it the hook.
    set(CURLOPT_FRESH_CONNECT, 1L);
    set(CURLOPT_FORBID_REUSE, 1L);
    set(CURLOPT_SSL_SESSIONID_CACHE, 0L);
  }

  if (rc != CURLE_OK) {
    s->Fail(HttpRequestResult::ConnectionError, std::string("cannot set up request: ") + curl_easy_strerror(rc));
    // The easy handle was not added to the multi handle, so it can be cleaned up directly.
    s->ReleaseTransfer();
    Complete(s);
    return;
  }
  CURLMcode mc = curl_multi_add_handle(multi, e);
  if (mc != CURLM_OK) {
    s->Fail(HttpRequestResult::ConnectionError, std::string("cannot start request: ") + curl_multi_strerror(mc));
    s->ReleaseTransfer();
    Complete(s);
    return;
  }
  // From here on the map keeps the State alive for the raw pointers given to curl.
  running.emplace(e, s);
}

// Settles a transfer that ReadDone() has already taken out of the multi handle and the map: one
// possible retry, then closing the file, then the first matching outcome, and Complete() last.
void HttpClient::Impl::Finish(const StatePtr& s, CURLcode code) {
  long status = 0;
  curl_easy_getinfo(s->easy, CURLINFO_RESPONSE_CODE, &status);
  // Starts at 1, so that if curl cannot tell, the connection counts as new and no retry follows.
  // The handle's info has to be read before ReleaseTransfer() frees it.
  long newConnections = 1;
  curl_easy_getinfo(s->easy, CURLINFO_NUM_CONNECTS, &newConnections);
  s->code = status;
  s->ReleaseTransfer();

  // A kept-alive connection that the server closed just as it was reused
  // fails before any answer arrives; such a request never reached the server's
  // handling, so it goes out once more on a new connection.
  const bool staleConnection = code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR || code == CURLE_GOT_NOTHING;
  // All conditions together mean a reused connection that gave no status line and no body. A
  // failure on a new connection is reported as it is, and so is one caused by the hook or by the
  // disk.
  if (staleConnection && newConnections == 0 && !s->retried && s->statusLine.empty() && s->downloaded == 0 &&
      !s->hookRejected && !s->writeFailed) {
    s->retried = true;
    s->errbuf[0] = '\0';
    s->responseHeaders.clear();
    if (s->file != nullptr) std::rewind(s->file);
    // The slot of the failed attempt is already free, so this stays within maxConcurrent and skips
    // the queue. Start() completes the State itself if it fails, hence the return.
    Start(s);
    return;
  }

  bool fileOk = true;
  std::string fileError;
  if (s->file != nullptr) {
    // Buffered data may hit a full disk only now, so flush and close are both checked and the
    // first error is kept. The file has to be closed before the validator reads it and before the
    // rename.
    if (std::fflush(s->file) != 0) {
      fileOk = false;
      fileError = std::string("cannot write download file: ") + std::strerror(errno);
    }
    if (std::fclose(s->file) != 0 && fileOk) {
      fileOk = false;
      fileError = std::string("cannot write download file: ") + std::strerror(errno);
    }
    s->file = nullptr;
  }

  // Failed writes and refused certificates also arrive as curl error codes; testing them first
  // keeps the more exact text.
  if (s->writeFailed) {
    s->Fail(HttpRequestResult::DataProcessingError, s->writeError);
  } else if (s->hookRejected) {
    std::string text = "server certificate rejected by the certificate check";
    if (!s->hookError.empty()) text += " (check failed: " + s->hookError + ")";
    s->Fail(HttpRequestResult::ConnectionError, std::move(text));
  } else if (code != CURLE_OK) {
    // The buffer holds curl's detailed message; the generic text stands in when curl left it
    // empty.
    std::string text = s->errbuf[0] != '\0' ? std::string(s->errbuf) : curl_easy_strerror(code);
    if (code == CURLE_BAD_CONTENT_ENCODING)
      s->Fail(HttpRequestResult::DataProcessingError, std::move(text));
    else
      s->Fail(HttpRequestResult::ConnectionError, std::move(text));
  } else if (status >= 400) {
    // A response held in memory stays readable through text(); one written to a file is deleted by
    // Complete(). Neither decoder nor validator sees an error page.
    s->Fail(HttpRequestResult::ProtocolError,
            s->statusLine.empty() ? "HTTP status " + std::to_string(status) : s->statusLine);
  } else if (!fileOk) {
    s->Fail(HttpRequestResult::DataProcessingError, std::move(fileError));
  } else if (s->decoder && s->tempPath.empty()) {
    // Runs only for responses held in memory; with a download file the decoder is not called. An
    // empty text means the body was accepted.
    std::string rejected;
    try {
      rejected = s->decoder(
          std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s->response.data()), s->response.size()));
    } catch (const std::exception& e) {
      rejected = std::string("cannot decode the response: ") + e.what();
    }
    if (!rejected.empty()) s->Fail(HttpRequestResult::DataProcessingError, std::move(rejected));
  } else if (!s->tempPath.empty()) {
    std::string rejected;
    if (s->validator) {
      try {
        // Sees the complete, closed file under its temporary name, so the final path never shows
        // content that the validator refused.
        rejected = s->validator(s->tempPath);
      } catch (const std::exception& e) {
        rejected = std::string("download check failed: ") + e.what();
      }
    }
    if (!rejected.empty()) {
      s->Fail(HttpRequestResult::DataProcessingError, std::move(rejected));
    } else {
      std::error_code ec;
      // Replaces an existing file of that name in one step, so a reader finds either the old
      // content or the new.
      std::filesystem::rename(s->tempPath, s->downloadPath, ec);
      if (ec) {
        s->Fail(HttpRequestResult::DataProcessingError,
                "cannot move download into place at " + s->downloadPath.string() + ": " + ec.message());
      } else {
        // The file now belongs to the caller; with the path cleared, DropTempFile() has nothing
        // left to delete.
        s->tempPath.clear();
      }
    }
  }
  Complete(s);
}

// ---------------------------------------------------------------- HttpRequest

HttpRequest::HttpRequest(std::string method, std::string url) : s_(std::make_shared<State>()) {
  s_->method = std::move(method);
  s_->url = std::move(url);
  // A raw back pointer for NotifyDone(); the destructor clears it because the State may live on in
  // the client.
  s_->owner = this;
}

HttpRequest::~HttpRequest() {
  Dispose();
  s_->owner = nullptr;
}

// In the core build it calls MarkDone(); otherwise it does nothing. An exception is logged here so
// that RunCallbacks() goes on to the request's own callbacks.
void HttpRequest::NotifyDone() {
#if defined(VESKO_NET_WITH_CORE)
  try {
    MarkDone();
  } catch (const std::exception& e) {
    LogError(std::string("HTTP request completion callback failed: ") + e.what());
  }
#endif
}

std::shared_ptr<HttpRequest> HttpRequest::Create(std::string method, std::string url) {
  if (!IsToken(method)) throw std::invalid_argument("invalid HTTP method \"" + method + "\"");
  // Scripts write "post" as often as "POST"; the standard methods are sent
  // upper-case, other methods exactly as given.
  static constexpr std::string_view kStandard[] = {"GET", "POST", "PUT", "DELETE", "HEAD", "PATCH", "OPTIONS"};
  for (std::string_view m : kStandard) {
    // "post" becomes "POST", while "Purge" matches no entry and keeps its case.
    if (EqualsNoCase(method, m)) method = std::string(m);
  }
  return std::shared_ptr<HttpRequest>(new HttpRequest(std::move(method), std::move(url)));
}

std::shared_ptr<HttpRequest> HttpRequest::Get(std::string url) { return Create("GET", std::move(url)); }

std::shared_ptr<HttpRequest> HttpRequest::Post(std::string url, std::string_view body, std::string_view contentType) {
  auto r = Create("POST", std::move(url));
  // Set even when empty. With an empty contentType no such header is sent, because Start() also
  // removes curl's default.
  r->SetBody(body);
  if (!contentType.empty()) r->SetRequestHeader("Content-Type", contentType);
  return r;
}

// Guards the setters: curl reads the State directly once the request runs, so changes are allowed
// only while it is Created and not disposed.
void HttpRequest::CheckConfigurable() const {
  if (s_->phase != State::Phase::Created || s_->disposed)
    throw std::logic_error("HTTP request can no longer be changed: it was already sent or disposed");
}

void HttpRequest::SetRequestHeader(std::string_view name, std::string_view value) {
  CheckConfigurable();
  if (!IsToken(name)) throw std::invalid_argument("invalid HTTP header name \"" + std::string(name) + "\"");
  // A line break in a value would end the header early and let the rest pass as further headers.
  // The test runs before trimming, so even a trailing newline is refused.
  for (char c : value) {
    if (c == '\r' || c == '\n' || c == '\0')
      throw std::invalid_argument("HTTP header \"" + std::string(name) + "\" has a line break or NUL in its value");
  }
  const std::string lower = Lower(name);
  for (std::string_view reserved : kReservedHeaders) {
    if (lower == reserved)
      throw std::invalid_argument("HTTP header \"" + std::string(name) +
                                  "\" is managed by the client and cannot be set");
  }
  for (auto& [n, v] : s_->headers) {
    // Names match without regard to case and the last value wins, under the first spelling: "X-Id"
    // and then "x-id" leave one header, "X-Id", with the second value.
    if (EqualsNoCase(n, name)) {
      v = std::string(Trim(value));
      return;
    }
  }
  s_->headers.emplace_back(std::string(name), std::string(Trim(value)));
}

void HttpRequest::SetBody(std::vector<uint8_t> bytes) {
  CheckConfigurable();
  s_->body = std::move(bytes);
  s_->hasBody = true;
}

void HttpRequest::SetBody(std::string_view bytes) {
  CheckConfigurable();
  s_->body.assign(bytes.begin(), bytes.end());
  s_->hasBody = true;
}

void HttpRequest::SetTimeout(int seconds) {
  CheckConfigurable();
  // Negative values count as zero, which means no limit.
  s_->timeoutSeconds = seconds > 0 ? seconds : 0;
}

void HttpRequest::SetCertificateCheck(CertificateCheckHook hook) {
  CheckConfigurable();
  s_->hook = std::move(hook);
}

void HttpRequest::SetHttpsOnly(bool httpsOnly) {
  CheckConfigurable();
  s_->httpsOnly = httpsOnly;
}

// Deletes partial files left behind by processes that have ended. The lambda reads the writer's
// process id out of a file name and returns 0 when the name does not follow Start()'s pattern.
size_t RemoveStaleDownloads(const std::filesystem::path& folder) {
  return RemoveFilesOfDeadWriters(folder, [](std::string_view name) -> long {
    // The last marker counts, as the target's own name may contain one. From
    // "a.zip.part-4711-Ab3xYz" the rest is "4711-Ab3xYz"; the dash is at 4, 11 - 4 - 1 = 6 matches
    // the suffix length, and "4711" is the id.
    const size_t at = name.rfind(kPartialMarker);
    if (at == std::string_view::npos) return 0;
    const std::string_view rest = name.substr(at + std::string_view(kPartialMarker).size());
    const size_t dash = rest.find('-');
    if (dash == std::string_view::npos || rest.size() - dash - 1 != kPartialSuffixLength) return 0;
    return ProcessIdOf(rest.substr(0, dash));
  });
}

// The path is the final name. Data goes to a temporary file beside it, and Finish() renames that
// after the optional validator returned an empty text.
void HttpRequest::SetDownloadToFile(std::filesystem::path path, DownloadValidator validator) {
  CheckConfigurable();
  if (path.empty()) throw std::invalid_argument("download file path is empty");
  s_->downloadPath = std::move(path);
  s_->validator = std::move(validator);
}

void HttpRequest::SetBodyDecoder(BodyDecoder decoder) {
  CheckConfigurable();
  s_->decoder = std::move(decoder);
}

void HttpRequest::OnCompleted(std::function<void()> callback) {
  if (s_->disposed || !callback) return;
  s_->callbacks.push_back(std::move(callback));
  // A callback added after the end still runs, but from a later round of RunCallbacks() and not
  // inside this call.
  if (s_->phase == State::Phase::Done && !g_clientDestroyed) HttpClient::Instance().impl_->QueueCompletion(s_);
}

// Only queues the request; no connection is made before the next Poll(). A request can be sent
// once, and sending again means creating a new one.
void HttpRequest::Send() {
  if (s_->disposed) throw std::logic_error("HTTP request was disposed");
  if (s_->phase != State::Phase::Created) throw std::logic_error("HTTP request was already sent");
  if (g_clientDestroyed) throw std::logic_error("HTTP client has shut down");
  auto& impl = *HttpClient::Instance().impl_;
  s_->phase = State::Phase::Queued;
  impl.queue.push_back(s_);
}

// Ends the request with an error but keeps its callbacks, which run from Poll(). It works on a
// request that was not sent yet, and does nothing on one that is done or disposed.
void HttpRequest::Abort() {
  if (s_->disposed || s_->phase == State::Phase::Done) return;
  if (!g_clientDestroyed) {
    auto& impl = *HttpClient::Instance().impl_;
    // Has to come before Complete(), which sets Done: Withdraw() decides by the old phase where to
    // remove the State from.
    impl.Withdraw(s_);
    s_->Fail(HttpRequestResult::ConnectionError, "Request aborted");
    impl.Complete(s_);
  } else {
    s_->Fail(HttpRequestResult::ConnectionError, "Request aborted");
    s_->phase = State::Phase::Done;
  }
}

// Ends the request silently: pending callbacks are dropped, a running transfer is withdrawn, and
// the functions and buffers are released. Status code, error and headers stay readable, while
// text() becomes empty. Calling it again does nothing.
void HttpRequest::Dispose() {
  if (s_->disposed) return;
  s_->callbacks.clear();
  // A request that was not sent keeps the phase Created, so IsDone() stays false for it.
  if (s_->phase != State::Phase::Done && s_->phase != State::Phase::Created) {
    if (!g_clientDestroyed) HttpClient::Instance().impl_->Withdraw(s_);
    if (s_->result == HttpRequestResult::InProgress) s_->Fail(HttpRequestResult::ConnectionError, "Request aborted");
    s_->phase = State::Phase::Done;
  }
  s_->disposed = true;
  s_->hook = nullptr;
  s_->validator = nullptr;
  s_->decoder = nullptr;
  s_->DropTempFile();
  // Swapping with an empty object gives the memory back, which clear() need not do.
  std::string().swap(s_->response);
  std::vector<uint8_t>().swap(s_->body);
}

bool HttpRequest::IsDone() const { return s_->phase == State::Phase::Done; }

float HttpRequest::Progress() const {
  if (s_->phase == State::Phase::Done) return 1.0f;
  if (s_->phase != State::Phase::Running || s_->easy == nullptr) return 0.0f;
  curl_off_t total = -1;
  // An unknown length is reported as -1 and yields 0 until the request is done.
  if (curl_easy_getinfo(s_->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total) != CURLE_OK || total <= 0) return 0.0f;
  // The length counts encoded bytes but downloaded counts decoded ones, so the ratio can pass 1:
  // 1000 bytes on the wire that unpack to 4000 would give 4, hence the cap.
  return std::min(1.0f, static_cast<float>(static_cast<double>(s_->downloaded) / static_cast<double>(total)));
}

bool HttpRequest::isSent() const { return s_->phase != State::Phase::Created; }
HttpRequestResult HttpRequest::result() const { return s_->result; }
long HttpRequest::responseCode() const { return s_->code; }
const std::string& HttpRequest::error() const { return s_->error; }
const std::string& HttpRequest::text() const { return s_->response; }
// A view into the stored response, not a copy; Dispose() ends its validity.
std::span<const uint8_t> HttpRequest::bytes() const {
  return {reinterpret_cast<const uint8_t*>(s_->response.data()), s_->response.size()};
}

std::string HttpRequest::responseHeader(std::string_view name) const {
  auto [lo, hi] = s_->responseHeaders.equal_range(Lower(name));
  if (lo == hi) return {};
  // Equal keys keep their order of arrival, so this is the last value received: after "a" and then
  // "b" under one name the result is "b".
  return std::prev(hi)->second;
}

const std::multimap<std::string, std::string>& HttpRequest::responseHeaders() const { return s_->responseHeaders; }
uint64_t HttpRequest::downloadedBytes() const { return s_->downloaded; }
const std::string& HttpRequest::method() const { return s_->method; }
const std::string& HttpRequest::url() const { return s_->url; }

// ----------------------------------------------------------------- HttpClient

HttpClient& HttpClient::Instance() {
  static HttpClient client;
  return client;
}

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {
#if defined(VESKO_NET_WITH_CORE)
  engine::AddFrameService("net", [] {
    // The flag is tested first because the registered function may still be called after the
    // client was destroyed.
    if (!g_clientDestroyed) HttpClient::Instance().Poll();
  });
#endif
}

HttpClient::~HttpClient() {
  // Has to be set before the reset: destroying Impl releases callbacks, which may own request
  // handles, and their Dispose() must then not reach back into the client.
  g_clientDestroyed = true;
  impl_.reset();
}

// One step of the client: start what is queued, optionally wait for the network, then alternate
// between moving data and running callbacks. Callbacks may send, abort or dispose requests, but a
// nested Poll() returns at once.
void HttpClient::Poll(int waitMs) {
  Impl& m = *impl_;
  if (m.inPoll) return;
  m.inPoll = true;
  m.StartQueued();
  // Waits only if a transfer is running and no callback is already due; network activity ends the
  // wait early.
  if (waitMs > 0 && !m.running.empty() && m.completed.empty()) curl_multi_poll(m.multi, nullptr, 0, waitMs, nullptr);
  // A request sent from a completion callback starts within this same call:
  // in a frame-paced loop a chain of requests (each sent when the last one
  // ends) would otherwise lose a frame per link. The next round starts it and
  // lets curl begin connecting. Requests that end at once (a refused URL) can
  // chain without end, so after kMaxRounds rounds of callbacks the rest waits
  // for the next call; what the last callbacks sent has still been started.
  constexpr int kMaxRounds = 4;
  for (int round = 0;; ++round) {
    if (!m.running.empty()) m.Perform();
    m.StartQueued();  // slots freed by finished transfers go out at once
    // Rounds 0 to 3 may run callbacks; round 4 still moves data and starts requests, then stops
    // here. Completions left over stay listed for the next call.
    if (m.completed.empty() || round == kMaxRounds) break;
    m.RunCallbacks();                 // catches what callbacks throw
    if (m.StartQueued() == 0) break;  // the callbacks sent nothing that could start
  }
  m.inPoll = false;
}

// Read by Start(), so it applies to requests started afterwards and not to transfers already
// running.
void HttpClient::SetCaBundle(std::filesystem::path pemFile) { impl_->caBundle = std::move(pemFile); }
const std::filesystem::path& HttpClient::caBundle() const { return impl_->caBundle; }

// At least 1, since with 0 the queue would not move. Lowering the limit stops no running transfer;
// new ones wait until the count has dropped below it.
void HttpClient::SetMaxConcurrentTransfers(int n) { impl_->maxConcurrent = std::max(1, n); }
int HttpClient::maxConcurrentTransfers() const { return impl_->maxConcurrent; }
int HttpClient::activeTransfers() const { return static_cast<int>(impl_->running.size()); }
int HttpClient::queuedTransfers() const { return static_cast<int>(impl_->queue.size()); }
// Completed requests whose callbacks have not run yet count as work, so a loop that polls until
// idle does not miss them.
bool HttpClient::idle() const { return impl_->running.empty() && impl_->queue.empty() && impl_->completed.empty(); }

// Ends all waiting and running requests with an error and, unlike Abort(), discards their
// callbacks, along with those of finished requests not yet notified. Inside a perform it does
// nothing.
void HttpClient::AbortAll() {
  Impl& m = *impl_;
  if (m.inPerform) return;
  // Copied because RemoveRunning() erases from the running map; the copies also keep the States
  // alive until the loop is through.
  std::vector<Impl::StatePtr> all(m.queue.begin(), m.queue.end());
  for (auto& [easy, s] : m.running) all.push_back(s);
  m.queue.clear();
  for (auto& s : all) {
    if (s->phase == HttpRequest::State::Phase::Running) m.RemoveRunning(s);
    s->Fail(HttpRequestResult::ConnectionError, "Request aborted");
    s->phase = HttpRequest::State::Phase::Done;
    s->DropTempFile();
    s->callbacks.clear();
  }
  for (auto& s : m.completed) {
    s->callbacks.clear();
    // Reset so that a later OnCompleted() on one of these finished requests can list it again.
    s->completionQueued = false;
  }
  m.completed.clear();
  CloseIdleConnections();
}

// Drops pooled connections by replacing the multi handle. It refuses while transfers run, since
// their easy handles are attached to the old one.
bool HttpClient::CloseIdleConnections() {
  Impl& m = *impl_;
  if (m.inPerform || !m.running.empty()) return false;
  // The connection cache belongs to the multi handle.
  CURLM* fresh = curl_multi_init();
  // The new handle is created before the old one is cleaned up, so a failure here leaves the
  // client usable.
  if (fresh == nullptr) return false;
  curl_multi_cleanup(m.multi);
  m.multi = fresh;
  return true;
}

}  // namespace engine::net
