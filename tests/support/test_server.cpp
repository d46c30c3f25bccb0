/*
 * Runs a loopback HTTP or HTTPS server for tests, with its own certificate authority, temporary
 * folders and scripted behaviour per path. The constructor issues a certificate, binds a free port
 * and starts an accept thread; httplib's workers then bring each request to Impl::Serve. Serve
 * counts and logs the request and copies the settings for its path under one mutex, then waits,
 * picks an answer and sends it without holding that mutex across handlers or file reads. Stop
 * wakes waiting requests, shuts the listening socket down and joins the thread, and the destructor
 * calls it too.
 */
#include "test_server.h"

#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace vesko::test {

namespace {

// Lowers ASCII letters only, whatever the locale: 'A' (65) becomes 'a' (97), and bytes outside A
// to Z stay as they are.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

// Reports the earliest error in OpenSSL's per-thread queue, then empties the queue so that a later
// failure does not show a stale cause.
[[noreturn]] void ThrowSsl(const std::string& what) {
  unsigned long e = ERR_get_error();
  char buf[256] = {};
  if (e != 0) ERR_error_string_n(e, buf, sizeof buf);
  ERR_clear_error();
  throw std::runtime_error(what + (e != 0 ? std::string(": ") + buf : std::string()));
}

struct PkeyDeleter {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct X509Deleter {
  void operator()(X509* x) const { X509_free(x); }
};
struct BioDeleter {
  void operator()(BIO* b) const { BIO_free(b); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyDeleter>;
using X509Ptr = std::unique_ptr<X509, X509Deleter>;
using BioPtr = std::unique_ptr<BIO, BioDeleter>;

PkeyPtr NewKey() {
  PkeyPtr key(EVP_EC_gen("P-256"));
  if (!key) ThrowSsl("EC key generation failed");
  return key;
}

// An empty value adds no field at all. The arguments -1 and 0 append the field as a new part at
// the end, so the order of calls is the order in the name.
void AddName(X509_NAME* name, const char* field, const std::string& value) {
  if (value.empty()) return;
  if (X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(value.data()),
                                 static_cast<int>(value.size()), -1, 0) != 1)
    ThrowSsl(std::string("cannot set ") + field);
}

// The context gives OpenSSL the subject and issuer certificates, from which values such as "hash"
// and "keyid" are computed. The subject's public key must therefore be set before this is called,
// and the issuer needs its own key identifier first.
void AddExt(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (ext == nullptr) ThrowSsl("cannot make extension " + value);
  // X509_add_ext stores a copy, so ext is freed here whether or not the call succeeded.
  const int ok = X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
  if (ok != 1) ThrowSsl("cannot add extension " + value);
}

// Makes an unsigned certificate with key, serial number and validity. The caller still has to add
// names and extensions and then sign.
X509Ptr NewCert(EVP_PKEY* subjectKey, std::chrono::seconds notBefore, std::chrono::seconds notAfter) {
  X509Ptr cert(X509_new());
  if (!cert) ThrowSsl("X509_new failed");
  // Versions count from zero, so 2 means X.509 v3, which extensions require.
  X509_set_version(cert.get(), 2);
  BIGNUM* bn = BN_new();
  // A random 64-bit serial keeps certificates of one issuer apart. BN_free accepts null, so the
  // one failure branch also covers a failed BN_new.
  if (bn == nullptr || BN_rand(bn, 64, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
      BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get())) == nullptr) {
    BN_free(bn);
    ThrowSsl("cannot make serial number");
  }
  BN_free(bn);
  // Both times are offsets in seconds from now: -24 hours becomes -86400, a start one day ago. A
  // negative notAfter gives an already expired certificate.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), static_cast<long>(notBefore.count()));
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), static_cast<long>(notAfter.count()));
  if (X509_set_pubkey(cert.get(), subjectKey) != 1) ThrowSsl("cannot set public key");
  return cert;
}

std::string CertPem(X509* cert) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) ThrowSsl("cannot write certificate");
  char* data = nullptr;
  // The data pointer belongs to the BIO, so the bytes are copied into the string before bio is
  // released.
  long n = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(n));
}

std::string KeyPem(EVP_PKEY* key) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
    ThrowSsl("cannot write key");
  char* data = nullptr;
  long n = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(n));
}

std::vector<uint8_t> CertDer(X509* cert) {
  // The first call, with a null output, only measures the encoding.
  int len = i2d_X509(cert, nullptr);
  if (len <= 0) ThrowSsl("cannot encode certificate");
  std::vector<uint8_t> der(static_cast<size_t>(len));
  // i2d_X509 moves the pointer past what it wrote, so it gets a copy of the start address.
  unsigned char* p = der.data();
  i2d_X509(cert, &p);
  return der;
}

}  // namespace

// ------------------------------------------------------------------ TempDir

TempDir::TempDir(std::string_view prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  // mkdtemp replaces the six X characters in place, so it needs a writable buffer ending in a
  // null.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
  path_ = buf.data();
}

TempDir::~TempDir() {
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// Creates missing parent folders and replaces an existing file. The path must be relative, since
// joining an absolute one would drop path_.
std::filesystem::path TempDir::Write(std::string_view relative, std::string_view content) const {
  std::filesystem::path p = path_ / relative;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + p.string());
  return p;
}

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  std::ostringstream ss;
  // An empty file leaves only the string stream in a failed state; the result is still the empty
  // string.
  ss << in.rdbuf();
  return ss.str();
}

// ------------------------------------------------------ certificate authority

struct TestCertificateAuthority::Key {
  PkeyPtr key;
  X509Ptr cert;
};

// Builds a self-signed root: the subject is also the issuer, and its own key signs it. PEM and DER
// forms are made once here, after signing, and kept.
TestCertificateAuthority::TestCertificateAuthority(std::string commonName, std::string organization)
    : key_(std::make_unique<Key>()) {
  key_->key = NewKey();
  key_->cert = NewCert(key_->key.get(), std::chrono::hours(-24), std::chrono::hours(24 * 365));
  X509* c = key_->cert.get();
  X509_NAME* name = X509_get_subject_name(c);
  AddName(name, "O", organization);
  AddName(name, "CN", commonName);
  X509_set_issuer_name(c, name);
  AddExt(c, c, NID_basic_constraints, "critical,CA:TRUE");
  AddExt(c, c, NID_key_usage, "critical,keyCertSign,cRLSign");
  AddExt(c, c, NID_subject_key_identifier, "hash");
  // The signature covers names, key and extensions, so signing has to come last.
  if (X509_sign(c, key_->key.get(), EVP_sha256()) == 0) ThrowSsl("cannot sign CA certificate");
  certPem_ = CertPem(c);
  certDer_ = CertDer(c);
}

// Defaulted here, where Key is a complete type, as unique_ptr needs that to delete it.
TestCertificateAuthority::~TestCertificateAuthority() = default;

void TestCertificateAuthority::WritePem(const std::filesystem::path& file) const {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << certPem_;
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

// Issues a server certificate with a fresh key of its own, signed by the authority's key.
// Different options give expired, not yet valid or wrongly named certificates for tests that
// expect a refusal.
IssuedCertificate TestCertificateAuthority::Issue(const CertificateOptions& o) const {
  PkeyPtr key = NewKey();
  X509Ptr cert = NewCert(key.get(), o.notBefore, o.notAfter);
  X509* c = cert.get();
  X509_NAME* name = X509_get_subject_name(c);
  AddName(name, "O", o.organization);
  AddName(name, "CN", o.commonName);
  // Clients find the issuer by name, so this must equal the authority's subject.
  X509_set_issuer_name(c, X509_get_subject_name(key_->cert.get()));
  AddExt(c, key_->cert.get(), NID_basic_constraints, "critical,CA:FALSE");
  AddExt(c, key_->cert.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment");
  AddExt(c, key_->cert.get(), NID_ext_key_usage, "serverAuth");
  AddExt(c, key_->cert.get(), NID_subject_key_identifier, "hash");
  // Copied from the authority's subject key identifier; "always" turns a missing one into an
  // error.
  AddExt(c, key_->cert.get(), NID_authority_key_identifier, "keyid:always");
  std::string san;
  // Entries are joined by commas: names a.test and b.test give "DNS:a.test,DNS:b.test". With no
  // names and no addresses the extension is left out.
  for (const auto& d : o.dnsNames) san += (san.empty() ? "" : ",") + std::string("DNS:") + d;
  for (const auto& ip : o.ipAddresses) san += (san.empty() ? "" : ",") + std::string("IP:") + ip;
  if (!san.empty()) AddExt(c, key_->cert.get(), NID_subject_alt_name, san);
  if (X509_sign(c, key_->key.get(), EVP_sha256()) == 0) ThrowSsl("cannot sign certificate");
  return IssuedCertificate{CertPem(c), KeyPem(key.get()), CertDer(c)};
}

// ------------------------------------------------------------------ requests

std::string TestRequest::header(std::string_view name) const {
  // Serve stores the names in lower case, so the lookup lowers its argument too. A missing header
  // and an empty one both give an empty string; hasHeader tells them apart.
  auto it = headers.find(Lower(name));
  return it == headers.end() ? std::string() : it->second;
}

bool TestRequest::hasHeader(std::string_view name) const { return headers.count(Lower(name)) != 0; }

TestResponse TestResponse::Text(int status, std::string body, std::string contentType) {
  TestResponse r;
  r.status = status;
  r.body = std::move(body);
  r.contentType = std::move(contentType);
  return r;
}

// -------------------------------------------------------------------- server

struct TestServer::Impl {
  TestServerOptions options;
  // Holds ca.pem, and is removed with the Impl, so the path from ca_file() is good only while the
  // server object lives.
  TempDir dir{"vesko-server"};
  TestCertificateAuthority ca;
  IssuedCertificate cert;
  std::filesystem::path caFile;
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  int port = -1;
  // Our own descriptor for the listening socket (a duplicate of httplib's).
  // Stopping shuts the socket down through it; it is closed only after the
  // accept thread has been joined, so its number can never be handed to
  // another socket while that thread may still pass it to accept().
  int listenFd = -1;
  std::mutex stopMu;  // one Stop() at a time

  // Guards the fields from stopping down to log, which workers and the test's thread share; cv
  // waits on it as well.
  mutable std::mutex mu;
  std::condition_variable cv;
  bool stopping = false;
  // Goes up with each ReleaseHeld. A held request waits until the number differs from the one it
  // saw on arrival.
  uint64_t holdGeneration = 0;
  std::filesystem::path root;
  std::map<std::string, TestHandler> handlers;
  std::map<std::string, std::pair<int, int>> failures;  // path -> (remaining, status)
  std::map<std::string, std::chrono::milliseconds> delays;
  std::map<std::string, bool> held;
  std::map<std::string, int> hits;
  int total = 0;
  std::vector<TestRequest> log;

  ~Impl();
  void Serve(const httplib::Request& req, httplib::Response& res);
  std::optional<TestResponse> FromDirectory(const std::string& path, const std::string& method);
};

namespace {

std::string GuessType(const std::filesystem::path& p) {
  const std::string ext = Lower(p.extension().string());
  if (ext == ".txt") return "text/plain; charset=utf-8";
  if (ext == ".json") return "application/json";
  if (ext == ".js" || ext == ".map") return "application/javascript";
  if (ext == ".html") return "text/html; charset=utf-8";
  if (ext == ".png") return "image/png";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".wav") return "audio/wav";
  return "application/octet-stream";
}

}  // namespace

// Gives the file under the served folder that the path names, or nothing if no folder is set, the
// method is neither GET nor HEAD, or no regular file is there.
std::optional<TestResponse> TestServer::Impl::FromDirectory(const std::string& path, const std::string& method) {
  std::filesystem::path base;
  {
    // Only the folder's path is copied under the lock; the disk work runs without it.
    std::lock_guard lock(mu);
    base = root;
  }
  if (base.empty() || (method != "GET" && method != "HEAD")) return std::nullopt;
  std::error_code ec;
  const std::filesystem::path canonicalRoot = std::filesystem::weakly_canonical(base, ec);
  if (ec) return std::nullopt;
  // relative_path drops the leading slash, since joining "/a.txt" as it stands would replace the
  // root. Resolving ".." and symbolic links first lets the check below compare real locations.
  std::filesystem::path target =
      std::filesystem::weakly_canonical(canonicalRoot / std::filesystem::path(path).relative_path(), ec);
  if (ec) return std::nullopt;
  // Stay inside the served folder.
  auto [rootEnd, targetIt] = std::mismatch(canonicalRoot.begin(), canonicalRoot.end(), target.begin(), target.end());
  // Whole path elements are compared: for root /srv/a, the target /srv/ab/x differs at "a" against
  // "ab" and is refused, though the text begins alike.
  if (rootEnd != canonicalRoot.end()) return std::nullopt;
  if (!std::filesystem::is_regular_file(target, ec)) return std::nullopt;
  TestResponse r;
  r.body = ReadFile(target);
  r.contentType = GuessType(target);
  return r;
}

// Runs on several worker threads at once. Counting and logging happen on arrival, so a test can
// see a request in hits() while it is still delayed or held.
void TestServer::Impl::Serve(const httplib::Request& req, httplib::Response& res) {
  TestRequest tr;
  tr.method = req.method;
  tr.path = req.path;
  tr.target = req.target;
  tr.body = req.body;
  for (const auto& [k, v] : req.headers) tr.headers.emplace(Lower(k), v);
  // A repeated parameter keeps its last value: a=1&a=2 gives "2".
  for (const auto& [k, v] : req.params) tr.query[k] = v;

  std::optional<TestResponse> failure;
  std::chrono::milliseconds delay{0};
  bool hold = false;
  uint64_t holdGen = 0;
  TestHandler handler;
  {
    // One lock for the counts, the log and the settings, so each request sees a single consistent
    // state even if the test changes the settings meanwhile.
    std::lock_guard lock(mu);
    ++hits[tr.path];
    ++total;
    log.push_back(tr);
    if (auto it = failures.find(tr.path); it != failures.end() && it->second.first > 0) {
      // After FailTimes(path, 2, 503) the first two requests get 503 and the third is answered
      // normally. The count drops before any delay or hold, so arrival order decides which ones
      // fail.
      --it->second.first;
      failure = TestResponse::Text(it->second.second, "failure injected by the test server\n");
    }
    if (auto it = delays.find(tr.path); it != delays.end()) delay = it->second;
    if (auto it = held.find(tr.path); it != held.end()) hold = it->second;
    // Read under the same lock as the hold flag, so a ReleaseHeld that comes before the wait below
    // is noticed and not slept through.
    holdGen = holdGeneration;
    if (auto it = handlers.find(tr.path); it != handlers.end()) handler = it->second;
  }

  if (delay.count() > 0) {
    std::unique_lock lock(mu);
    // Waiting gives up mu. The predicate makes wake-ups from ReleaseHeld go back to waiting, so
    // only the full delay or Stop ends it.
    cv.wait_for(lock, delay, [&] { return stopping; });
  }
  if (hold) {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return stopping || holdGeneration != holdGen; });
  }

  TestResponse out;
  // An injected failure goes before a handler, a handler before a file, and 404 is left for the
  // rest.
  if (failure) {
    out = *failure;
  } else if (handler) {
    try {
      // Called without mu, so a handler may use the server's own methods such as hits() or
      // Handle(). Parallel requests can run the same handler at once, so state it shares needs its
      // own guard.
      out = handler(tr);
    } catch (const std::exception& e) {
      out = TestResponse::Text(500, std::string("handler threw: ") + e.what());
    }
  } else if (auto file = FromDirectory(tr.path, tr.method)) {
    out = std::move(*file);
  } else {
    out = TestResponse::Text(404, "not found\n");
  }

  res.status = out.status;
  for (const auto& [k, v] : out.headers) res.set_header(k, v);
  bool stoppingNow = false;
  {
    // Checked again here because Stop may have begun during the wait or the handler.
    std::lock_guard lock(mu);
    stoppingNow = stopping;
  }
  // The full size is announced but fewer bytes are sent: a 10-byte body cut at 4 promises 10,
  // delivers 4 and drops the connection. A cut at or beyond the size sends the normal answer.
  if (out.truncateAfter && *out.truncateAfter < out.body.size()) {
    // httplib calls the provider after Serve has returned, so the body moves into shared storage
    // that the lambda keeps alive.
    auto body = std::make_shared<std::string>(std::move(out.body));
    const size_t cut = *out.truncateAfter;
    res.set_content_provider(body->size(), out.contentType,
                             [body, cut](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset < cut) sink.write(body->data() + offset, cut - offset);
                               return false;  // drop the connection mid-body
                             });
  } else if (stoppingNow && !out.body.empty() && tr.method != "HEAD") {
    // An answer released by Stop() is sent in full and then ends its
    // connection (the provider reports failure once all is written), so the
    // worker does not sit out the keep-alive time while Stop() waits for it.
    res.set_header("Connection", "close");
    auto body = std::make_shared<std::string>(std::move(out.body));
    res.set_content_provider(body->size(), out.contentType, [body](size_t offset, size_t, httplib::DataSink& sink) {
      sink.write(body->data() + offset, body->size() - offset);
      return false;
    });
  } else {
    res.set_content(out.body, out.contentType);
  }
}

TestServer::TestServer(TestServerOptions options) : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.options = std::move(options);
  // A certificate from the options replaces the issued one, yet ca.pem still holds this server's
  // own authority, so a foreign certificate fails verification against it.
  m.cert = m.options.certificate ? *m.options.certificate : m.ca.Issue();
  m.caFile = m.dir / "ca.pem";
  m.ca.WritePem(m.caFile);

  if (m.options.tls) {
    const std::string certPem = m.cert.certPem;
    const std::string keyPem = m.cert.keyPem;
    // The lambda has its own copies of the PEM text. SSL_CTX takes its own references to
    // certificate and key, so the local pointers may release theirs. A false result makes
    // is_valid() fail below.
    m.server = std::make_unique<httplib::SSLServer>([certPem, keyPem](SSL_CTX& ctx) {
      BioPtr cb(BIO_new_mem_buf(certPem.data(), static_cast<int>(certPem.size())));
      BioPtr kb(BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size())));
      X509Ptr cert(PEM_read_bio_X509(cb.get(), nullptr, nullptr, nullptr));
      PkeyPtr key(PEM_read_bio_PrivateKey(kb.get(), nullptr, nullptr, nullptr));
      return cert && key && SSL_CTX_use_certificate(&ctx, cert.get()) == 1 &&
             SSL_CTX_use_PrivateKey(&ctx, key.get()) == 1 && SSL_CTX_check_private_key(&ctx) == 1;
    });
  } else {
    m.server = std::make_unique<httplib::Server>();
  }
  if (!m.server->is_valid()) throw std::runtime_error("test server could not be set up");

  // Enough workers that parallel clients never wait for one, and idle
  // keep-alive connections that end soon so stopping is quick.
  m.server->new_task_queue = [] { return new httplib::ThreadPool(64); };
  m.server->set_tcp_nodelay(true);  // no 40 ms Nagle/delayed-ACK stalls per answer
  // In seconds: an idle connection occupies a worker for about this long at most, which bounds how
  // long Stop waits for it.
  m.server->set_keep_alive_timeout(1);
  m.server->set_keep_alive_max_count(1000);
  m.server->set_read_timeout(5);
  m.server->set_write_timeout(5);
  m.server->set_payload_max_length(64 * 1024 * 1024);

  auto serve = [this](const httplib::Request& req, httplib::Response& res) { impl_->Serve(req, res); };
  // The pattern matches every path, so unknown ones also reach Serve and are counted before their
  // 404.
  m.server->Get(".*", serve);  // GET and HEAD
  m.server->Post(".*", serve);
  m.server->Put(".*", serve);
  m.server->Patch(".*", serve);
  m.server->Delete(".*", serve);
  m.server->Options(".*", serve);

  // httplib's own stop() closes the listening descriptor on the stopping
  // thread while the accept thread may already hold its number on the way into
  // accept(). When that number is reused in between (any other listening
  // socket in the process), accept() blocks on a stranger's socket and the
  // join in Stop() never returns. So keep a duplicate of the socket and stop by
  // shutting it down: the descriptor the accept thread uses stays valid, and
  // accept() fails at once whether it is already waiting or not yet called.
  m.server->set_socket_options([&m](int sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    ::fcntl(sock, F_SETFD, FD_CLOEXEC);        // tools the tests run do not inherit it
    if (m.listenFd >= 0) ::close(m.listenFd);  // an earlier candidate address that failed
    // Both descriptors name one socket: shutting it down through either affects both, while
    // closing one leaves the other open.
    m.listenFd = ::fcntl(sock, F_DUPFD_CLOEXEC, 0);
  });
  m.port = m.server->bind_to_any_port("127.0.0.1");
  if (m.port <= 0) throw std::runtime_error("test server could not bind a loopback port");
  // Confirms that the duplicate is the socket that was bound, by comparing its port, because Stop
  // depends on it to wake the accept thread.
  sockaddr_in bound{};
  socklen_t boundLen = sizeof bound;
  if (m.listenFd < 0 || ::getsockname(m.listenFd, reinterpret_cast<sockaddr*>(&bound), &boundLen) != 0 ||
      ntohs(bound.sin_port) != m.port)
    throw std::runtime_error("test server lost track of its listening socket");
  // The socket listens from here on: connections wait in its backlog until
  // the thread accepts them, and Stop() is safe before the thread even runs.
  m.thread = std::thread([&m] { m.server->listen_after_bind(); });
}

// Closes the duplicate when the constructor threw after binding; after Stop it is already -1.
TestServer::Impl::~Impl() {
  if (listenFd >= 0) ::close(listenFd);
}

TestServer::~TestServer() { Stop(); }

// Can be called again: the second call finds no joinable thread and no descriptor. stopMu is
// separate from mu because the join waits for workers that need mu to finish, so holding mu across
// it would deadlock.
void TestServer::Stop() {
  Impl& m = *impl_;
  std::lock_guard stopLock(m.stopMu);
  {
    std::lock_guard lock(m.mu);
    m.stopping = true;  // held and delayed requests end now
  }
  m.cv.notify_all();
  // A waiting accept() returns at once and a later one fails at once; httplib
  // then closes its descriptor itself, on its own thread, and drains its workers.
  if (m.listenFd >= 0) ::shutdown(m.listenFd, SHUT_RDWR);
  if (m.thread.joinable()) m.thread.join();
  if (m.listenFd >= 0) {
    ::close(m.listenFd);
    m.listenFd = -1;
  }
}

std::string TestServer::base_url() const {
  return std::string(impl_->options.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(impl_->port);
}
std::string TestServer::url(std::string_view path) const { return base_url() + std::string(path); }
// Same server by host name, for tests where the name matters, such as matching it against the
// certificate.
std::string TestServer::localhost_url(std::string_view path) const {
  return std::string(impl_->options.tls ? "https" : "http") + "://localhost:" + std::to_string(impl_->port) +
         std::string(path);
}
// Set in the constructor and not changed afterwards, so it is read without the lock.
int TestServer::port() const { return impl_->port; }
bool TestServer::tls() const { return impl_->options.tls; }
const std::filesystem::path& TestServer::ca_file() const { return impl_->caFile; }
const TestCertificateAuthority& TestServer::authority() const { return impl_->ca; }
const std::vector<uint8_t>& TestServer::certificate_der() const { return impl_->cert.certDer; }

// Applies to requests that look for a file from now on; an empty path turns file serving off.
void TestServer::ServeDirectory(const std::filesystem::path& root) {
  std::lock_guard lock(impl_->mu);
  impl_->root = root;
}

void TestServer::Handle(const std::string& path, TestHandler handler) {
  std::lock_guard lock(impl_->mu);
  impl_->handlers[path] = std::move(handler);
}

// Replaces what was left of an earlier count, so times 0 ends the failures for the path.
void TestServer::FailTimes(const std::string& path, int times, int status) {
  std::lock_guard lock(impl_->mu);
  impl_->failures[path] = {times, status};
}

void TestServer::Delay(const std::string& path, std::chrono::milliseconds delay) {
  std::lock_guard lock(impl_->mu);
  impl_->delays[path] = delay;
}

// Requests for this path that arrive from now on wait until ReleaseHeld or Stop; those already
// past the check in Serve go on.
void TestServer::Hold(const std::string& path) {
  std::lock_guard lock(impl_->mu);
  impl_->held[path] = true;
}

void TestServer::ReleaseHeld() {
  {
    std::lock_guard lock(impl_->mu);
    // Clearing lets later requests through, and the new generation frees those already waiting,
    // even if the path is held again at once.
    impl_->held.clear();
    ++impl_->holdGeneration;
  }
  impl_->cv.notify_all();
}

int TestServer::hits(const std::string& path) const {
  std::lock_guard lock(impl_->mu);
  // Uses find, so asking about an unknown path gives 0 and adds no entry.
  auto it = impl_->hits.find(path);
  return it == impl_->hits.end() ? 0 : it->second;
}

int TestServer::total_hits() const {
  std::lock_guard lock(impl_->mu);
  return impl_->total;
}

// Clears counts and log only; handlers, failures, delays, holds and the served folder stay in
// force.
void TestServer::ResetHits() {
  std::lock_guard lock(impl_->mu);
  impl_->hits.clear();
  impl_->total = 0;
  impl_->log.clear();
}

// Returns a copy, which stays valid while workers go on adding to the log.
std::vector<TestRequest> TestServer::requests() const {
  std::lock_guard lock(impl_->mu);
  return impl_->log;
}

std::optional<TestRequest> TestServer::last_request(const std::string& path) const {
  std::lock_guard lock(impl_->mu);
  // Searches from the newest entry back. The log is in arrival order, so the result may be a
  // request that has not been answered yet.
  for (auto it = impl_->log.rbegin(); it != impl_->log.rend(); ++it)
    if (it->path == path) return *it;
  return std::nullopt;
}

}  // namespace vesko::test
