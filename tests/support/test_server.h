// Test peers for network code: a throw-away certificate authority made at run
// time (no keys in the tree) and an HTTP/HTTPS server on an ephemeral
// loopback port, running on background threads.
//
//   vesko::test::TestServer server;                 // HTTPS, cert for 127.0.0.1/localhost
//   server.ServeDirectory(dir);                     // files under "/"
//   server.Handle("/api", [](const TestRequest& r) { return TestResponse::Text(200, r.body); });
//   server.FailTimes("/a.bin", 2, 500);             // two 500s, then the real answer
//   engine::net::HttpClient::Instance().SetCaBundle(server.ca_file());
//   ... GET server.url("/a.bin") ...
//   EXPECT_EQ(server.hits("/a.bin"), 3);
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vesko::test {

// A directory under the system temp folder, removed with everything in it.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "vesko-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
  // Writes `content` to `relative` (parent folders made) and returns the full path.
  std::filesystem::path Write(std::string_view relative, std::string_view content) const;

 private:
  std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& p);

struct CertificateOptions {
  std::string commonName = "localhost";
  std::string organization;  // O= of the subject; omitted when empty
  std::vector<std::string> dnsNames = {"localhost"};
  std::vector<std::string> ipAddresses = {"127.0.0.1"};
  // Validity relative to now.
  std::chrono::seconds notBefore = std::chrono::hours(-1);
  std::chrono::seconds notAfter = std::chrono::hours(24 * 30);
};

struct IssuedCertificate {
  std::string certPem;
  std::string keyPem;
  std::vector<uint8_t> certDer;
};

// A certificate authority with an EC P-256 key, created in memory.
class TestCertificateAuthority {
 public:
  // Subject "CN=<commonName>" (plus "O=<organization>" when given).
  explicit TestCertificateAuthority(std::string commonName = "Vesko Test CA", std::string organization = "");
  ~TestCertificateAuthority();
  TestCertificateAuthority(const TestCertificateAuthority&) = delete;
  TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

  const std::string& certPem() const { return certPem_; }
  const std::vector<uint8_t>& certDer() const { return certDer_; }
  // Writes the CA certificate as PEM, e.g. for HttpClient::SetCaBundle().
  void WritePem(const std::filesystem::path& file) const;
  // A leaf certificate for a TLS server, signed by this authority.
  IssuedCertificate Issue(const CertificateOptions& options = {}) const;

 private:
  struct Key;
  std::unique_ptr<Key> key_;
  std::string certPem_;
  std::vector<uint8_t> certDer_;
};

struct TestRequest {
  std::string method;
  std::string path;    // without query
  std::string target;  // as sent, with query
  std::string body;
  std::multimap<std::string, std::string> headers;  // names lower-cased
  std::map<std::string, std::string> query;
  // Value of a header (case-insensitive name), "" when absent.
  std::string header(std::string_view name) const;
  bool hasHeader(std::string_view name) const;
};

struct TestResponse {
  int status = 200;
  std::string body;
  std::string contentType = "application/octet-stream";
  std::vector<std::pair<std::string, std::string>> headers;
  // When set, the response announces the full body length but the connection
  // is dropped after this many bytes (an interrupted download).
  std::optional<size_t> truncateAfter;

  static TestResponse Text(int status, std::string body, std::string contentType = "text/plain; charset=utf-8");
};

using TestHandler = std::function<TestResponse(const TestRequest&)>;

struct TestServerOptions {
  bool tls = true;
  // Certificate the server presents; default: one issued by the server's own
  // authority for 127.0.0.1 and localhost.
  std::optional<IssuedCertificate> certificate;
};

class TestServer {
 public:
  explicit TestServer(TestServerOptions options = {});
  ~TestServer();  // stops the server, releases held requests, removes its files
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // "https://127.0.0.1:<port>" (or "http://..."), without a trailing slash.
  std::string base_url() const;
  // base_url() + path; `path` starts with "/".
  std::string url(std::string_view path) const;
  // Same with the host name "localhost".
  std::string localhost_url(std::string_view path) const;
  int port() const;
  bool tls() const;

  // PEM of the authority that issued the default certificate (also when the
  // server presents another one).
  const std::filesystem::path& ca_file() const;
  const TestCertificateAuthority& authority() const;
  // DER bytes of the certificate the server presents.
  const std::vector<uint8_t>& certificate_der() const;

  // GET and HEAD of files under `root` at "/" (after programmed handlers).
  void ServeDirectory(const std::filesystem::path& root);
  // Exact path, any method. A later handler for the same path replaces it.
  void Handle(const std::string& path, TestHandler handler);
  // The next `times` requests for `path` get `status` (with a short body);
  // later ones are answered normally.
  void FailTimes(const std::string& path, int times, int status = 500);
  // Requests for `path` wait this long before they are answered.
  void Delay(const std::string& path, std::chrono::milliseconds delay);
  // Requests for `path` are held without an answer until ReleaseHeld() or the
  // server stops (for time-limit tests).
  void Hold(const std::string& path);
  void ReleaseHeld();

  int hits(const std::string& path) const;  // requests that arrived for `path`
  int total_hits() const;
  void ResetHits();
  // Every request that arrived, in arrival order.
  std::vector<TestRequest> requests() const;
  std::optional<TestRequest> last_request(const std::string& path) const;

  // Stops serving: held and delayed requests are answered at once, new
  // connections are refused, and it returns when the server's threads have
  // ended. Safe at any moment after construction (also before any request
  // arrived) and more than once.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vesko::test
