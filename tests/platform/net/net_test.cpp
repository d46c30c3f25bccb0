#include "platform/net/net.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "support/raw_http_peer.h"
#include "support/test_server.h"

namespace {

using engine::net::HttpClient;
using engine::net::HttpRequest;
using engine::net::HttpRequestResult;
using ::testing::HasSubstr;
using vesko::test::TempDir;
using vesko::test::TestRequest;
using vesko::test::TestResponse;
using vesko::test::TestServer;
using vesko::test::TestServerOptions;

using Clock = std::chrono::steady_clock;

// Polls the client until `done` holds; the limit only guards against a hang.
void DriveUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto end = Clock::now() + limit;
  while (!done()) {
    ASSERT_LT(Clock::now(), end) << "condition not reached";
    HttpClient::Instance().Poll(20);
  }
}

void Await(const std::shared_ptr<HttpRequest>& r) {
  DriveUntil([&] { return r->IsDone(); });
}

std::shared_ptr<HttpRequest> Fetch(std::shared_ptr<HttpRequest> r) {
  r->Send();
  Await(r);
  return r;
}

std::vector<std::filesystem::path> Entries(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

class HttpTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new TestServer();
    content_ = new TempDir();
    server_->ServeDirectory(content_->path());
  }
  static void TearDownTestSuite() {
    HttpClient::Instance().AbortAll();
    delete server_;
    delete content_;
    server_ = nullptr;
    content_ = nullptr;
  }
  void SetUp() override {
    HttpClient::Instance().SetCaBundle(server_->ca_file());
    HttpClient::Instance().SetMaxConcurrentTransfers(16);
    server_->ResetHits();
  }
  void TearDown() override {
    server_->ReleaseHeld();
    DriveUntil([] { return HttpClient::Instance().idle(); });
  }

  static TestServer& server() { return *server_; }
  static TempDir& content() { return *content_; }

  static TestServer* server_;
  static TempDir* content_;
};

TestServer* HttpTest::server_ = nullptr;
TempDir* HttpTest::content_ = nullptr;

// Echoes what arrived, one "key=value" per line.
TestResponse Echo(const TestRequest& r) {
  std::string out = "method=" + r.method + "\n";
  out += "content-type=" + (r.hasHeader("content-type") ? r.header("content-type") : std::string("<none>")) + "\n";
  out += "x-custom=" + r.header("x-custom") + "\n";
  out += "body=" + r.body + "\n";
  TestResponse res = TestResponse::Text(200, out);
  res.headers.emplace_back("X-Reply", "echoed");
  return res;
}

TEST_F(HttpTest, GetSendsOnlyItsOwnHeadersAndReadsTheAnswer) {
  server().Handle("/echo", Echo);
  auto r = HttpRequest::Get(server().url("/echo?q=1"));
  r->SetRequestHeader("X-Custom", "first");
  r->SetRequestHeader("x-custom", "second");  // same header, other case: replaced
  Fetch(r);

  EXPECT_EQ(r->result(), HttpRequestResult::Success) << r->error();
  EXPECT_EQ(r->responseCode(), 200);
  EXPECT_EQ(r->error(), "");
  EXPECT_EQ(r->text(), "method=GET\ncontent-type=<none>\nx-custom=second\nbody=\n");
  EXPECT_EQ(r->bytes().size(), r->text().size());
  EXPECT_EQ(r->downloadedBytes(), r->text().size());
  EXPECT_EQ(r->responseHeader("x-reply"), "echoed");
  EXPECT_EQ(r->responseHeader("X-REPLY"), "echoed");
  EXPECT_EQ(r->responseHeader("x-absent"), "");
  EXPECT_EQ(r->Progress(), 1.0f);
  auto seen = server().last_request("/echo");
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->query.at("q"), "1");
}

TEST_F(HttpTest, BodiesAndMethodsArriveUnchanged) {
  server().Handle("/echo", Echo);
  const std::string utf8 = "{\"name\":\"加载脚本\"}";
  struct Case {
    std::shared_ptr<HttpRequest> request;
    std::string expected;
  };
  std::vector<Case> cases;
  cases.push_back({HttpRequest::Post(server().url("/echo"), utf8, "application/json;charset=utf-8"),
                   "method=POST\ncontent-type=application/json;charset=utf-8\nx-custom=\nbody=" + utf8 + "\n"});
  // Without a type of its own the body goes out without a guessed one.
  cases.push_back(
      {HttpRequest::Post(server().url("/echo"), " ", ""), "method=POST\ncontent-type=<none>\nx-custom=\nbody= \n"});
  {
    auto r = HttpRequest::Create("PUT", server().url("/echo"));
    r->SetBody(std::vector<uint8_t>{'a', 0, 'b'});
    r->SetRequestHeader("Content-Type", "application/octet-stream");
    using namespace std::string_literals;
    cases.push_back({r, "method=PUT\ncontent-type=application/octet-stream\nx-custom=\nbody=a\0b\n"s});
  }
  {
    // A caller's Content-Type replaces the one Post() set.
    auto r = HttpRequest::Post(server().url("/echo"), "x=1", "application/json");
    r->SetRequestHeader("content-type", "application/x-www-form-urlencoded");
    cases.push_back({r, "method=POST\ncontent-type=application/x-www-form-urlencoded\nx-custom=\nbody=x=1\n"});
  }
  cases.push_back(
      {HttpRequest::Create("DELETE", server().url("/echo")), "method=DELETE\ncontent-type=<none>\nx-custom=\nbody=\n"});
  cases.push_back(
      {HttpRequest::Create("patch", server().url("/echo")), "method=PATCH\ncontent-type=<none>\nx-custom=\nbody=\n"});
  for (auto& c : cases) c.request->Send();
  for (auto& c : cases) {
    Await(c.request);
    EXPECT_EQ(c.request->result(), HttpRequestResult::Success) << c.request->error();
    EXPECT_EQ(c.request->text(), c.expected) << c.request->method();
  }

  auto head = Fetch(HttpRequest::Create("HEAD", server().url("/echo")));
  EXPECT_EQ(head->result(), HttpRequestResult::Success);
  EXPECT_EQ(head->text(), "");
  EXPECT_EQ(server().last_request("/echo")->method, "HEAD");
}

TEST_F(HttpTest, StatusCodesMapToResults) {
  content().Write("target.txt", "final");
  server().Handle("/moved", [](const TestRequest&) {
    TestResponse r = TestResponse::Text(302, "");
    r.headers.emplace_back("Location", "/target.txt");
    return r;
  });
  server().Handle("/empty", [](const TestRequest&) { return TestResponse::Text(204, ""); });
  server().Handle("/teapot", [](const TestRequest&) { return TestResponse::Text(418, "short and stout"); });
  server().Handle("/broken", [](const TestRequest&) { return TestResponse::Text(500, "oops"); });
  struct Case {
    const char* path;
    HttpRequestResult result;
    long code;
    const char* error;
    const char* body;
  } cases[] = {
      {"/target.txt", HttpRequestResult::Success, 200, "", "final"},
      {"/moved", HttpRequestResult::Success, 200, "", "final"},
      {"/empty", HttpRequestResult::Success, 204, "", ""},
      {"/missing.txt", HttpRequestResult::ProtocolError, 404, "HTTP/1.1 404 Not Found", "not found\n"},
      {"/teapot", HttpRequestResult::ProtocolError, 418, "HTTP/1.1 418 I'm a teapot", "short and stout"},
      {"/broken", HttpRequestResult::ProtocolError, 500, "HTTP/1.1 500 Internal Server Error", "oops"},
  };
  for (const auto& c : cases) {
    auto r = Fetch(HttpRequest::Get(server().url(c.path)));
    EXPECT_EQ(r->result(), c.result) << c.path;
    EXPECT_EQ(r->responseCode(), c.code) << c.path;
    EXPECT_EQ(r->error(), c.error) << c.path;
    EXPECT_EQ(r->text(), c.body) << c.path;
    EXPECT_EQ(engine::net::IsRequestFailure(r->result()), c.result != HttpRequestResult::Success) << c.path;
  }
}

TEST_F(HttpTest, RefusedConnectionIsAConnectionError) {
  // A bound socket that never listens refuses every connection.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const int port = ntohs(addr.sin_port);

  auto r = Fetch(HttpRequest::Get("https://127.0.0.1:" + std::to_string(port) + "/x"));
  ::close(fd);
  EXPECT_EQ(r->result(), HttpRequestResult::ConnectionError);
  EXPECT_EQ(r->responseCode(), 0);
  EXPECT_THAT(r->error(), HasSubstr("onnect"));
}

TEST_F(HttpTest, CertificatesTheStandardValidationRejectsFail) {
  vesko::test::TestCertificateAuthority stranger("Somebody Else CA");
  struct Case {
    const char* name;
    vesko::test::IssuedCertificate cert;
  };
  vesko::test::CertificateOptions wrongHost;
  wrongHost.commonName = "example.com";
  wrongHost.dnsNames = {"example.com"};
  wrongHost.ipAddresses = {};
  vesko::test::CertificateOptions expired;
  expired.notBefore = std::chrono::hours(-48);
  expired.notAfter = std::chrono::hours(-24);
  // The servers' own authorities differ; each is told to present a
  // certificate issued by the suite's trusted authority or a stranger.
  Case cases[] = {
      {"unknown issuer", stranger.Issue()},
      {"other host name", server().authority().Issue(wrongHost)},
      {"expired", server().authority().Issue(expired)},
  };
  for (auto& c : cases) {
    TestServerOptions options;
    options.certificate = c.cert;
    TestServer bad(options);
    bad.Handle("/x", [](const TestRequest&) { return TestResponse::Text(200, "secret"); });
    int hookCalls = 0;
    auto r = HttpRequest::Get(bad.url("/x"));
    r->SetCertificateCheck([&](const std::vector<uint8_t>&) {
      ++hookCalls;
      return true;
    });
    Fetch(r);
    EXPECT_EQ(r->result(), HttpRequestResult::ConnectionError) << c.name;
    EXPECT_EQ(r->text(), "") << c.name;
    EXPECT_FALSE(r->error().empty()) << c.name;
    EXPECT_EQ(hookCalls, 0) << c.name << ": the hook only sees certificates that passed validation";
    EXPECT_EQ(bad.hits("/x"), 0) << c.name;

    auto plain = Fetch(HttpRequest::Get(bad.url("/x")));
    EXPECT_EQ(plain->result(), HttpRequestResult::ConnectionError) << c.name;
    HttpClient::Instance().CloseIdleConnections();
  }
  // Without the test CA the system store is used, which does not know it.
  HttpClient::Instance().SetCaBundle("");
  auto r = Fetch(HttpRequest::Get(server().url("/x")));
  EXPECT_EQ(r->result(), HttpRequestResult::ConnectionError);
  EXPECT_THAT(r->error(), HasSubstr("certificate"));
}

TEST_F(HttpTest, CertificateHookSeesTheLeafAndCanReject) {
  server().Handle("/x", [](const TestRequest&) { return TestResponse::Text(200, "ok"); });
  // A connection opened without the hook must not carry a hooked request
  // past its check.
  auto warm = Fetch(HttpRequest::Get(server().url("/x")));
  ASSERT_EQ(warm->result(), HttpRequestResult::Success) << warm->error();

  std::vector<std::vector<uint8_t>> seen;
  auto accept = HttpRequest::Get(server().url("/x"));
  accept->SetCertificateCheck([&](const std::vector<uint8_t>& der) {
    seen.push_back(der);
    return true;
  });
  Fetch(accept);
  EXPECT_EQ(accept->result(), HttpRequestResult::Success) << accept->error();
  EXPECT_EQ(accept->text(), "ok");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], server().certificate_der());

  struct Case {
    const char* name;
    engine::net::CertificateCheckHook hook;
    const char* error;
  } cases[] = {
      {"rejects", [](const std::vector<uint8_t>&) { return false; },
       "server certificate rejected by the certificate check"},
      {"throws", [](const std::vector<uint8_t>&) -> bool { throw std::runtime_error("parse failed"); },
       "server certificate rejected by the certificate check (check failed: parse failed)"},
  };
  for (auto& c : cases) {
    const int before = server().hits("/x");
    auto r = HttpRequest::Get(server().url("/x"));
    r->SetCertificateCheck(c.hook);
    Fetch(r);
    EXPECT_EQ(r->result(), HttpRequestResult::ConnectionError) << c.name;
    EXPECT_EQ(r->error(), c.error) << c.name;
    EXPECT_EQ(r->text(), "") << c.name;
    EXPECT_EQ(server().hits("/x"), before) << c.name << ": nothing may be sent over a rejected connection";
  }

  // Every hooked request runs its own handshake: no resumed session skips it.
  seen.clear();
  for (int i = 0; i < 2; ++i) {
    auto again = HttpRequest::Get(server().url("/x"));
    again->SetCertificateCheck([&](const std::vector<uint8_t>& der) {
      seen.push_back(der);
      return true;
    });
    Fetch(again);
    EXPECT_EQ(again->result(), HttpRequestResult::Success) << again->error();
  }
  EXPECT_EQ(seen.size(), 2u);

  auto after = Fetch(HttpRequest::Get(server().url("/x")));
  EXPECT_EQ(after->result(), HttpRequestResult::Success) << after->error();
}

TEST_F(HttpTest, DownloadToFileAppearsOnlyWhenComplete) {
  TempDir out;
  const std::string payload(200000, 'p');
  content().Write("big.bin", payload);
  const auto target = out / "big.bin";
  auto ok = HttpRequest::Get(server().url("/big.bin"));
  ok->SetDownloadToFile(target);
  Fetch(ok);
  ASSERT_EQ(ok->result(), HttpRequestResult::Success) << ok->error();
  EXPECT_EQ(vesko::test::ReadFile(target), payload);
  EXPECT_EQ(ok->text(), "");
  EXPECT_EQ(ok->downloadedBytes(), payload.size());
  EXPECT_EQ(Entries(out.path()), std::vector<std::filesystem::path>{"big.bin"});

  server().Handle("/cut.bin", [&](const TestRequest&) {
    TestResponse r;
    r.body = payload;
    r.truncateAfter = 70000;
    return r;
  });
  server().Hold("/held.bin");
  content().Write("held.bin", payload);

  struct Case {
    const char* name;
    const char* path;
    HttpRequestResult result;
    std::function<void(HttpRequest&, const std::filesystem::path&)> configure;
  };
  uintmax_t validatedSize = 0;
  const Case cases[] = {
      {"connection dropped mid-body", "/cut.bin", HttpRequestResult::ConnectionError, nullptr},
      {"missing on the server", "/none.bin", HttpRequestResult::ProtocolError, nullptr},
      {"rejected by the validator", "/big.bin", HttpRequestResult::DataProcessingError,
       [&](HttpRequest& r, const std::filesystem::path& dest) {
         r.SetDownloadToFile(dest, [&](const std::filesystem::path& tmp) {
           validatedSize = std::filesystem::file_size(tmp);
           return std::string("checksum mismatch");
         });
       }},
      {"timed out", "/held.bin", HttpRequestResult::ConnectionError,
       [](HttpRequest& r, const std::filesystem::path& dest) {
         r.SetDownloadToFile(dest);
         r.SetTimeout(1);
       }},
  };
  for (const auto& c : cases) {
    // An older copy at the destination must survive a failed download.
    const auto dest = out / "dest.bin";
    out.Write("dest.bin", "old");
    auto r = HttpRequest::Get(server().url(c.path));
    if (c.configure) {
      c.configure(*r, dest);
    } else {
      r->SetDownloadToFile(dest);
    }
    Fetch(r);
    EXPECT_EQ(r->result(), c.result) << c.name << ": " << r->error();
    EXPECT_EQ(vesko::test::ReadFile(dest), "old") << c.name;
    EXPECT_EQ(Entries(out.path()), (std::vector<std::filesystem::path>{"big.bin", "dest.bin"})) << c.name;
  }
  EXPECT_EQ(validatedSize, payload.size());
  server().ReleaseHeld();

  // Aborting a running download leaves nothing behind either.
  server().Hold("/held.bin");
  auto aborted = HttpRequest::Get(server().url("/held.bin"));
  aborted->SetDownloadToFile(out / "aborted.bin");
  bool called = false;
  aborted->OnCompleted([&] { called = true; });
  aborted->Send();
  DriveUntil([&] { return server().hits("/held.bin") > 0; });
  aborted->Abort();
  EXPECT_TRUE(aborted->IsDone());
  EXPECT_EQ(aborted->result(), HttpRequestResult::ConnectionError);
  EXPECT_EQ(aborted->error(), "Request aborted");
  EXPECT_FALSE(called) << "callbacks run inside Poll, never inside Abort";
  DriveUntil([&] { return called; });
  EXPECT_FALSE(std::filesystem::exists(out / "aborted.bin"));
  EXPECT_EQ(Entries(out.path()), (std::vector<std::filesystem::path>{"big.bin", "dest.bin"}));

  // A destination folder that does not exist is a clear failure.
  auto nowhere = HttpRequest::Get(server().url("/big.bin"));
  nowhere->SetDownloadToFile(out / "no" / "such" / "dir.bin");
  Fetch(nowhere);
  EXPECT_EQ(nowhere->result(), HttpRequestResult::DataProcessingError);
  EXPECT_THAT(nowhere->error(), HasSubstr("cannot create download file"));
}

TEST_F(HttpTest, ManyParallelRequestsRespectTheTransferLimit) {
  constexpr int kFiles = 60;
  for (int i = 0; i < kFiles; ++i) content().Write("p/" + std::to_string(i) + ".txt", "file " + std::to_string(i));
  HttpClient::Instance().SetMaxConcurrentTransfers(8);
  std::vector<std::shared_ptr<HttpRequest>> requests;
  int completed = 0;
  for (int i = 0; i < kFiles; ++i) {
    requests.push_back(HttpRequest::Get(server().url("/p/" + std::to_string(i) + ".txt")));
    requests.back()->OnCompleted([&] { ++completed; });
    requests.back()->Send();
  }
  EXPECT_EQ(HttpClient::Instance().queuedTransfers(), kFiles);
  int maxActive = 0;
  DriveUntil([&] {
    maxActive = std::max(maxActive, HttpClient::Instance().activeTransfers());
    return completed == kFiles;
  });
  EXPECT_EQ(maxActive, 8);
  for (int i = 0; i < kFiles; ++i) {
    EXPECT_EQ(requests[i]->result(), HttpRequestResult::Success) << i << requests[i]->error();
    EXPECT_EQ(requests[i]->text(), "file " + std::to_string(i));
    EXPECT_EQ(server().hits("/p/" + std::to_string(i) + ".txt"), 1);
  }
}

TEST_F(HttpTest, OnlyHttpAndHttpsAreRequested) {
  server().Handle("/to-file", [](const TestRequest&) {
    TestResponse r = TestResponse::Text(302, "");
    r.headers.emplace_back("Location", "file:///etc/passwd");
    return r;
  });
  struct Case {
    std::string url;
    const char* error;
  } cases[] = {
      {"ftp://127.0.0.1/x", "unsupported URL scheme \"ftp\": only http and https can be requested"},
      {"file:///etc/passwd", "unsupported URL scheme \"file\": only http and https can be requested"},
      {"gopher://127.0.0.1/", "unsupported URL scheme \"gopher\": only http and https can be requested"},
      {"127.0.0.1/no-scheme", "malformed URL"},
      {"", "malformed URL"},
      {"https://", "malformed URL"},
  };
  for (const auto& c : cases) {
    auto r = HttpRequest::Get(c.url);
    bool called = false;
    r->OnCompleted([&] { called = true; });
    r->Send();
    EXPECT_FALSE(r->IsDone());
    HttpClient::Instance().Poll();
    EXPECT_TRUE(r->IsDone()) << c.url;
    EXPECT_TRUE(called) << c.url;
    EXPECT_EQ(r->result(), HttpRequestResult::ConnectionError) << c.url;
    EXPECT_THAT(r->error(), HasSubstr(c.error)) << c.url;
  }
  auto redirected = Fetch(HttpRequest::Get(server().url("/to-file")));
  EXPECT_EQ(redirected->result(), HttpRequestResult::ConnectionError);
  EXPECT_EQ(redirected->text(), "");
}

TEST_F(HttpTest, HttpsOnlyAndCheckedRequestsNeverDropToPlainHttp) {
  TestServerOptions plainOptions;
  plainOptions.tls = false;
  TestServer plain(plainOptions);
  plain.Handle("/p", [](const TestRequest&) { return TestResponse::Text(200, "plain text"); });
  const std::string plainUrl = plain.url("/p");
  server().Handle("/to-plain", [plainUrl](const TestRequest&) {
    TestResponse r = TestResponse::Text(302, "");
    r.headers.emplace_back("Location", plainUrl);
    return r;
  });
  auto accept = [](const std::vector<uint8_t>&) { return true; };
  struct Case {
    const char* name;
    std::string url;
    std::function<void(HttpRequest&)> configure;
    HttpRequestResult result;
  } cases[] = {
      {"plain redirect allowed by default", server().url("/to-plain"), nullptr, HttpRequestResult::Success},
      {"https-only refuses an http address", plainUrl, [](HttpRequest& r) { r.SetHttpsOnly(true); },
       HttpRequestResult::ConnectionError},
      {"https-only refuses a redirect to http", server().url("/to-plain"), [](HttpRequest& r) { r.SetHttpsOnly(true); },
       HttpRequestResult::ConnectionError},
      {"a checked request refuses a redirect to http", server().url("/to-plain"),
       [&](HttpRequest& r) { r.SetCertificateCheck(accept); }, HttpRequestResult::ConnectionError},
  };
  for (const auto& c : cases) {
    auto r = HttpRequest::Get(c.url);
    if (c.configure) c.configure(*r);
    Fetch(r);
    EXPECT_EQ(r->result(), c.result) << c.name << ": " << r->error();
    EXPECT_EQ(r->text(), c.result == HttpRequestResult::Success ? "plain text" : "") << c.name;
  }
  EXPECT_EQ(plain.hits("/p"), 1);
  auto refused = Fetch([&] {
    auto r = HttpRequest::Get(plainUrl);
    r->SetHttpsOnly(true);
    return r;
  }());
  EXPECT_EQ(refused->error(), "URL scheme \"http\" refused: this request allows only https");
  HttpClient::Instance().CloseIdleConnections();
}

TEST_F(HttpTest, TimeLimitEndsAHangingRequest) {
  server().Hold("/hang");
  auto r = HttpRequest::Get(server().url("/hang"));
  r->SetTimeout(1);
  Fetch(r);
  EXPECT_EQ(r->result(), HttpRequestResult::ConnectionError);
  EXPECT_THAT(r->error(), HasSubstr("timed out"));
  EXPECT_EQ(server().hits("/hang"), 1);
}

TEST_F(HttpTest, BadRequestSettingsAreRefusedBeforeSending) {
  auto r = HttpRequest::Get(server().url("/never-served"));
  EXPECT_THROW(r->SetRequestHeader("", "v"), std::invalid_argument);
  EXPECT_THROW(r->SetRequestHeader("Bad Name", "v"), std::invalid_argument);
  EXPECT_THROW(r->SetRequestHeader("X-Split", "a\r\nInjected: yes"), std::invalid_argument);
  EXPECT_THROW(r->SetRequestHeader("X-Nul", std::string_view("a\0b", 3)), std::invalid_argument);
  for (const char* reserved : {"Content-Length", "transfer-encoding", "Connection", "Expect"})
    EXPECT_THROW(r->SetRequestHeader(reserved, "1"), std::invalid_argument) << reserved;
  EXPECT_THROW(r->SetDownloadToFile(""), std::invalid_argument);
  EXPECT_THROW(HttpRequest::Create("", server().url("/x")), std::invalid_argument);
  EXPECT_THROW(HttpRequest::Create("GET /evil HTTP/1.1\r\n", server().url("/x")), std::invalid_argument);

  r->Send();
  EXPECT_THROW(r->Send(), std::logic_error);
  EXPECT_THROW(r->SetRequestHeader("X-Late", "1"), std::logic_error);
  EXPECT_THROW(r->SetTimeout(3), std::logic_error);
  Await(r);
  EXPECT_EQ(r->result(), HttpRequestResult::ProtocolError) << r->error();
}

TEST_F(HttpTest, RequestLifetimeFollowsItsHandle) {
  server().Hold("/hang");
  {
    auto dropped = HttpRequest::Get(server().url("/hang"));
    dropped->OnCompleted([] { ADD_FAILURE() << "a dropped request reports nothing"; });
    dropped->Send();
    DriveUntil([&] { return HttpClient::Instance().activeTransfers() == 1 && server().hits("/hang") == 1; });
  }
  EXPECT_EQ(HttpClient::Instance().activeTransfers(), 0) << "dropping the last handle cancels the transfer";

  auto disposed = HttpRequest::Get(server().url("/hang"));
  disposed->OnCompleted([] { ADD_FAILURE() << "a disposed request reports nothing"; });
  disposed->Send();
  disposed->Dispose();
  EXPECT_TRUE(disposed->IsDone());
  EXPECT_EQ(HttpClient::Instance().queuedTransfers() + HttpClient::Instance().activeTransfers(), 0);
  server().ReleaseHeld();

  // A callback that holds the request keeps it alive until it has run.
  content().Write("kept.txt", "kept");
  std::string got;
  {
    auto kept = HttpRequest::Get(server().url("/kept.txt"));
    kept->OnCompleted([kept, &got] { got = kept->text(); });
    kept->Send();
  }
  DriveUntil([&] { return !got.empty(); });
  EXPECT_EQ(got, "kept");

  // A failing callback does not stop the others.
  std::vector<int> order;
  auto a = HttpRequest::Get(server().url("/kept.txt"));
  a->OnCompleted([&] {
    order.push_back(1);
    throw std::runtime_error("callback failure");
  });
  a->OnCompleted([&] { order.push_back(2); });
  a->Send();
  DriveUntil([&] { return order.size() == 2; });
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  // Registering on a finished request still runs, at the next Poll.
  a->OnCompleted([&] { order.push_back(3); });
  HttpClient::Instance().Poll();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// Polls until `done`, counting calls rather than time; the limit only guards
// against a hang. After every call `check` runs.
void PollUntil(const std::function<bool()>& done, const std::function<void()>& check = nullptr) {
  for (int polls = 0; !done(); ++polls) {
    ASSERT_LT(polls, 3000) << "condition not reached";
    HttpClient::Instance().Poll(20);
    if (check) check();
  }
}

TEST_F(HttpTest, RequestsSentFromCallbacksStartInTheSamePoll) {
  // A chain: each callback sends the next link. In a frame-paced loop a link
  // that waited for the next Poll would cost a frame.
  content().Write("link.txt", "link");
  constexpr int kLinks = 4;
  std::vector<std::shared_ptr<HttpRequest>> chain;
  std::function<void()> sendNext = [&] {
    chain.push_back(HttpRequest::Get(server().url("/link.txt")));
    if (chain.size() < kLinks) chain.back()->OnCompleted([&] { sendNext(); });
    chain.back()->Send();
  };
  sendNext();
  PollUntil([&] { return chain.size() == kLinks && chain.back()->IsDone(); },
            [] { ASSERT_EQ(HttpClient::Instance().queuedTransfers(), 0) << "a link waited for the next Poll"; });
  for (const auto& r : chain) EXPECT_EQ(r->text(), "link") << r->error();

  // The transfer limit still holds: with one slot, of two requests a callback
  // sends, one starts in that Poll and the other waits.
  HttpClient::Instance().SetMaxConcurrentTransfers(1);
  server().Hold("/held");
  std::vector<std::shared_ptr<HttpRequest>> followUps;
  auto first = HttpRequest::Get(server().url("/link.txt"));
  first->OnCompleted([&] {
    for (int i = 0; i < 2; ++i) {
      followUps.push_back(HttpRequest::Get(server().url("/held")));
      followUps.back()->Send();
    }
  });
  first->Send();
  PollUntil([&] { return !followUps.empty(); });
  EXPECT_EQ(HttpClient::Instance().activeTransfers(), 1);
  EXPECT_EQ(HttpClient::Instance().queuedTransfers(), 1);
  PollUntil([&] { return server().hits("/held") == 1; });
  server().ReleaseHeld();
  PollUntil([&] { return followUps[0]->IsDone() && followUps[1]->IsDone(); },
            [] { ASSERT_LE(HttpClient::Instance().activeTransfers(), 1); });
  EXPECT_EQ(server().hits("/held"), 2);
}

TEST_F(HttpTest, EndlessChainOfFailingRequestsDoesNotHoldPoll) {
  // Each callback sends another request that fails as soon as it starts, so
  // the chain never waits for the network.
  std::vector<std::shared_ptr<HttpRequest>> chain;
  bool stop = false;
  std::function<void()> sendNext = [&] {
    if (stop) return;
    chain.push_back(HttpRequest::Get("gopher://127.0.0.1/x"));
    chain.back()->OnCompleted([&] { sendNext(); });
    chain.back()->Send();
  };
  sendNext();
  for (int i = 0; i < 5; ++i) {
    const size_t before = chain.size();
    HttpClient::Instance().Poll();  // returns although the chain never ends
    EXPECT_GT(chain.size(), before);
    EXPECT_EQ(HttpClient::Instance().queuedTransfers(), 0);
  }
  stop = true;
  PollUntil([] { return HttpClient::Instance().idle(); });
  for (const auto& r : chain) EXPECT_EQ(r->result(), HttpRequestResult::ConnectionError);
}

TEST(HttpPlainTest, PlainHttpWorksAndIgnoresTheHook) {
  TestServerOptions options;
  options.tls = false;
  TestServer plain(options);
  plain.Handle("/x", [](const TestRequest&) { return TestResponse::Text(200, "plain"); });
  auto r = HttpRequest::Get(plain.url("/x"));
  int hookCalls = 0;
  r->SetCertificateCheck([&](const std::vector<uint8_t>&) { return ++hookCalls, false; });
  r->Send();
  DriveUntil([&] { return r->IsDone(); });
  EXPECT_EQ(r->result(), HttpRequestResult::Success) << r->error();
  EXPECT_EQ(r->text(), "plain");
  EXPECT_EQ(hookCalls, 0);
  HttpClient::Instance().CloseIdleConnections();
}

TEST(HttpFixtureTest, FailuresHitsAndLocalhost) {
  TestServer s;
  TempDir dir;
  dir.Write("f.txt", "content");
  s.ServeDirectory(dir.path());
  s.FailTimes("/f.txt", 2, 503);
  HttpClient::Instance().SetCaBundle(s.ca_file());
  std::vector<long> codes;
  for (int i = 0; i < 3; ++i) {
    auto r = HttpRequest::Get(s.localhost_url("/f.txt"));
    r->Send();
    DriveUntil([&] { return r->IsDone(); });
    codes.push_back(r->responseCode());
    if (i == 2) {
      EXPECT_EQ(r->text(), "content");
    }
  }
  EXPECT_EQ(codes, (std::vector<long>{503, 503, 200}));
  EXPECT_EQ(s.hits("/f.txt"), 3);
  // Paths never leave the served folder.
  auto escape = HttpRequest::Get(s.url("/%2e%2e/%2e%2e/%2e%2e/etc/passwd"));
  escape->Send();
  DriveUntil([&] { return escape->IsDone(); });
  EXPECT_EQ(escape->responseCode(), 404);
  EXPECT_EQ(s.total_hits(), 4);
  HttpClient::Instance().CloseIdleConnections();
}

TEST(HttpWireTest, OnlyTheCallersHeadersAndTheFramingOnesGoOut) {
  vesko::test::RawHttpPeer peer;
  struct Case {
    const char* name;
    std::function<std::shared_ptr<HttpRequest>()> make;
    std::vector<std::string> headers;  // exactly these, in this order
  } cases[] = {
      {"bare GET",
       [&] { return HttpRequest::Get(peer.url("/a")); },
       {"Host: 127.0.0.1:" + std::to_string(peer.port())}},
      {"GET with the caller's own Accept",
       [&] {
         auto r = HttpRequest::Get(peer.url("/b"));
         r->SetRequestHeader("X-One", "1");
         r->SetRequestHeader("Accept", "text/plain");
         r->SetRequestHeader("x-one", "2");  // replaced in its place
         return r;
       },
       {"Host: 127.0.0.1:" + std::to_string(peer.port()), "X-One: 2", "Accept: text/plain"}},
      {"POST with a body",
       [&] { return HttpRequest::Post(peer.url("/c"), "{}", "application/json"); },
       {"Host: 127.0.0.1:" + std::to_string(peer.port()), "Content-Type: application/json", "Content-Length: 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = peer.requests().size();
    auto r = Fetch(c.make());
    ASSERT_EQ(r->result(), HttpRequestResult::Success) << r->error();
    ASSERT_EQ(peer.requests().size(), before + 1);
    std::vector<std::string> lines = vesko::test::RawHttpPeer::HeaderLines(peer.requests().back());
    // The client names itself and offers compression; nothing else of its
    // own goes out (no "Accept: */*").
    std::erase_if(lines, [](const std::string& l) {
      return l.rfind("User-Agent: ", 0) == 0 || l.rfind("Accept-Encoding: ", 0) == 0;
    });
    EXPECT_EQ(lines, c.headers);
  }
}

}  // namespace
