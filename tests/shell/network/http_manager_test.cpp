// The HTTP manager from real scripts through the real V8, against the real
// HTTPS test server (its own throw-away CA) and a raw loopback peer for the
// exact request bytes.
#include "shell/network/HttpManager.h"

#include <chrono>
#include <thread>

#include "network_test_support.h"
#include "platform/assets/codec.h"
#include "shell/boot/binding/ScriptBindingRegistry.h"
#include "shell/network/NetworkWrappers.h"
#include "support/raw_http_peer.h"
#include "support/test_server.h"

namespace {

using engine::LogCapture;
using engine::LogLevel;
using engine::net::HttpClient;
using engine::net::HttpRequest;
using engine::net::HttpRequestResult;
using engine::script::MemberKind;
using StaticWrappers::ScriptBindingRegistry;
using StaticWrappers::Vesko_HttpManager_Wrap;
using ::testing::HasSubstr;
using vesko::HttpManager;
using vesko::test::NetworkTest;
using vesko::test::RawHttpPeer;
using vesko::test::TestRequest;
using vesko::test::TestResponse;
using vesko::test::TestServer;

// Builds the string from the byte range, so zero bytes inside PNG or WAV data don't cut it short.
std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Adds an HTTPS server and a live manager to the network fixture. The static certificate settings
// outlive each test, so they are saved and restored here as well.
class HttpManagerTest : public NetworkTest {
 protected:
  void SetUp() override {
    NetworkTest::SetUp();
    savedCa_ = HttpManager::CAName();
    savedNames_ = HttpManager::allowDomins();
    // Makes the client accept the test server's throw-away authority. Without it, the ordinary
    // requests to this server would fail in the TLS handshake.
    HttpClient::Instance().SetCaBundle(server.ca_file());
    server.Handle("/echo", [](const TestRequest& r) { return TestResponse::Text(200, r.method + ":" + r.body); });
    // Status 200 with a body that isn't what its Content-Encoding says: the transfer succeeds and
    // the decoding fails, which is how the tests get a data error rather than a connection or
    // protocol error.
    server.Handle("/bad-gzip", [](const TestRequest&) {
      TestResponse res = TestResponse::Text(200, "this is not gzip");
      res.headers.emplace_back("Content-Encoding", "gzip");
      return res;
    });
    // Four bytes per pixel, 5 × 3 × 4 = 60. Width and height differ so that swapping them would
    // show in the texture test.
    engine::assetcodec::Image image{5, 3, std::vector<uint8_t>(5 * 3 * 4, 0x40)};
    const std::string png = Text(engine::assetcodec::EncodePng(image));
    // 400 samples on one channel at 8000 Hz, a twentieth of a second. The audio test expects these
    // same three numbers back.
    const std::vector<float> samples(1 * 400, 0.5f);
    const std::string wav = Text(engine::assetcodec::EncodeWav16(1, 8000, samples));
    // The handlers capture the encoded bytes by value because they run long after SetUp's locals
    // are gone.
    server.Handle("/img.png", [png](const TestRequest&) { return TestResponse::Text(200, png, "image/png"); });
    server.Handle("/clip.wav", [wav](const TestRequest&) { return TestResponse::Text(200, wav, "audio/wav"); });
    // The manager sits on a scene object so that it wakes and becomes the instance behind the
    // static calls.
    manager = MakeOn<HttpManager>("HttpManager");
    Host();
  }
  // Held answers are released first, so a test that stopped early at a failed assertion leaves no
  // request waiting while the rest is torn down.
  void TearDown() override {
    server.ReleaseHeld();
    HttpManager::SetCAName(savedCa_);
    HttpManager::SetAllowDomins(savedNames_);
    NetworkTest::TearDown();
  }
  // The custom check accepts the test server's certificate.
  void TrustTestServer() {
    // Takes the issuer text from the server's own certificate, so the two can't drift apart. The
    // allowed list is a new one, which lets scripts edit it in place without touching the saved
    // list.
    HttpManager::SetCAName(HttpManager::IssuerText(server.certificate_der()));
    HttpManager::SetAllowDomins(std::make_shared<engine::script::TextList>(std::vector<std::string>{"localhost"}));
  }

  TestServer server;
  std::shared_ptr<HttpManager> manager;
  std::optional<std::string> savedCa_;
  std::shared_ptr<engine::script::TextList> savedNames_;
};

// First in the program: before any manager woke in this process.
TEST(HttpManagerStatics, NoInstanceRaises) {
  // The exception comes out of the call itself; there is no request yet that could report through
  // a callback.
  EXPECT_THROW(HttpManager::Get(std::string("https://127.0.0.1:1/"), nullptr, {}), std::logic_error);
}

// The order of the rows is part of what is checked. Each row has the key with its `_static`
// suffix, then the name scripts use. Methods fill the call slot, properties the getter and setter
// slots; Instance has no setter, so scripts can read it but not assign it.
TEST(HttpManagerTables, TableInOrder) {
  using W = Vesko_HttpManager_Wrap;
  constexpr auto M = MemberKind::Method;
  constexpr auto P = MemberKind::Property;
  vesko::test::ExpectMemberTable(
      ScriptBindingRegistry::GetMemberTable_Vesko_HttpManager_Wrap(), W::Constructor,
      {
          {"Request_static", "Request", true, M, W::F_Request, nullptr},
          {"RequestByCustomHttps_static", "RequestByCustomHttps", true, M, W::F_RequestByCustomHttps, nullptr},
          {"Get_static", "Get", true, M, W::F_Get, nullptr},
          {"GetByCustomHttps_static", "GetByCustomHttps", true, M, W::F_GetByCustomHttps, nullptr},
          {"IsReqResultError_static", "IsReqResultError", true, M, W::F_IsReqResultError, nullptr},
          {"GetTexture_static", "GetTexture", true, M, W::F_GetTexture, nullptr},
          {"GetAudio_static", "GetAudio", true, M, W::F_GetAudio, nullptr},
          {"Instance_static", "Instance", true, P, nullptr, W::G_Instance},
          {"CAName_static", "CAName", true, P, nullptr, W::G_CAName, W::S_CAName},
          {"allowDomins_static", "allowDomins", true, P, nullptr, W::G_allowDomins, W::S_allowDomins},
      });
}

// Each case is a piece of script that sends one request to a raw peer, which keeps the bytes as
// received. Request line, headers in their order and body are then compared separately.
TEST_F(HttpManagerTest, RequestsGoOutWithExactlyTheirHeadersAndBodies) {
  RawHttpPeer peer;
  const std::string host = "Host: 127.0.0.1:" + std::to_string(peer.port());
  const std::string json = "Content-Type: application/json;charset=utf-8";
  // The length counts UTF-8 bytes, not characters: in the non-ASCII case the text around the two
  // letters takes 8 bytes, é takes 2 and 测 takes 3, which makes 13. A script header replaces the
  // default Content-Type whatever its letter case, and goes out in the default's position and
  // spelling.
  struct Case {
    const char* name;
    std::string call;  // `u` is the address, `h` a fresh TextMap, `cb` the callback
    std::string requestLine;
    std::vector<std::string> headers;
    std::string body;
  } cases[] = {
      {"GET through Request",
       "Vesko.HttpManager.Request('GET', u, '', null, cb, 0)",
       "GET /r HTTP/1.1",
       {host, json},
       ""},
      // A POST without a body still states its length (framing, not content).
      {"absent body",
       "Vesko.HttpManager.Request('POST', u, null, null, cb, 0)",
       "POST /r HTTP/1.1",
       {host, json, "Content-Length: 0"},
       ""},
      {"one space",
       "Vesko.HttpManager.Request('POST', u, ' ', null, cb, 0)",
       "POST /r HTTP/1.1",
       {host, json, "Content-Length: 1"},
       " "},
      {"non-ASCII",
       "Vesko.HttpManager.Request('PUT', u, '{\"n\":\"é测\"}', null, cb, 0)",
       "PUT /r HTTP/1.1",
       {host, json, "Content-Length: 13"},
       "{\"n\":\"\xC3\xA9\xE6\xB5\x8B\"}"},
      {"the script's Content-Type replaces the shell's in its place, the rest in order",
       "h.set_Item('X-B', '2'); h.set_Item('content-type', 'text/plain'); h.set_Item('X-A', '1');"
       "Vesko.HttpManager.Request('POST', u, 'x', h, cb, 0)",
       "POST /r HTTP/1.1",
       {host, "Content-Type: text/plain", "X-B: 2", "X-A: 1", "Content-Length: 1"},
       "x"},
      {"Get sends only the script's headers",
       "h.set_Item('X-Token', 't'); Vesko.HttpManager.Get(u, h, cb)",
       "GET /r HTTP/1.1",
       {host, "X-Token: t"},
       ""},
      {"Get without headers", "Vesko.HttpManager.Get(u, null, cb)", "GET /r HTTP/1.1", {host}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The peer is shared by all cases, so the count taken here is what proves that a case sent
    // exactly one request.
    const size_t before = peer.requests().size();
    // `out` is assigned without a declaration because later scripts read it while waiting; `u`,
    // `h` and `cb` belong to this run alone and are declared again for the next case. The callback
    // records error and result in brackets, so "[][ok]" means no error and the peer's body.
    Js("out = []; const u = " + Quote(peer.url("/r")) + "; const h = new Engine.TextMap();" +
       "const cb = (e, r) => out.push('[' + e + '][' + r + ']');" + c.call + ";");
    ASSERT_TRUE(JsUntil("out.length > 0"));
    EXPECT_EQ(Out(), "[][ok]");
    ASSERT_EQ(peer.requests().size(), before + 1);
    const std::string raw = peer.requests().back();
    EXPECT_EQ(raw.substr(0, raw.find("\r\n")), c.requestLine);
    std::vector<std::string> lines = RawHttpPeer::HeaderLines(raw);
    // These two lines describe the HTTP client and not the manager, so they are left out. Whatever
    // else is on the wire must match, including an unexpected extra header.
    std::erase_if(lines, [](const std::string& l) {
      return l.rfind("User-Agent: ", 0) == 0 || l.rfind("Accept-Encoding: ", 0) == 0;
    });
    EXPECT_EQ(lines, c.headers);
    EXPECT_EQ(RawHttpPeer::Body(raw), c.body);
  }
}

// Four requests wait on a path the server holds back, with the timeouts 1, 0, -5 and none given.
// The first must give up by itself; the other three must outlast it and still get their answer.
TEST_F(HttpManagerTest, OnlyATimeoutOfAtLeastOneSecondLimitsARequest) {
  server.Hold("/held");
  server.Handle("/held", [](const TestRequest& r) { return TestResponse::Text(200, r.method + ":"); });
  Js("out = []; const u = " + Quote(server.url("/held")) +
     ";"
     "const cb = (tag) => (e, r) => out.push(tag + '[' + (e ? 'error' : '') + '][' + r + ']');"
     "Vesko.HttpManager.Request('GET', u, '', null, cb('t1'), 1);"
     "Vesko.HttpManager.Request('GET', u, '', null, cb('t0'), 0);"
     "Vesko.HttpManager.Request('GET', u, '', null, cb('t-5'), -5);"
     "Vesko.HttpManager.Request('GET', u, '', null, cb('five'));");
  ASSERT_TRUE(JsUntil("out.length > 0"));
  EXPECT_EQ(Out(), "t1[error][]");
  // Well past the one-second limit the others still wait for their answer.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
  // Waits by running frames instead of sleeping, so a wrongly applied timeout would get the chance
  // to reach its callback. The 700 ms begin after the one-second request has failed, about 1.7
  // seconds after the start.
  RunUntil([&] { return std::chrono::steady_clock::now() > until; });
  EXPECT_EQ(Out(), "t1[error][]");
  server.ReleaseHeld();
  ASSERT_TRUE(JsUntil("out.length == 4"));
  // The released answers may arrive in any order, hence the sort; slice(1) drops the entry of the
  // timed-out request. '-' sorts before '0', so t-5 comes before t0.
  EXPECT_EQ(Js("return out.slice(1).sort().join(' | ');"), "five[][GET:] | t-5[][GET:] | t0[][GET:]");
}

// Shows the three outcomes a script can meet: an error text with an empty result for status 404,
// an empty error with an empty result for a body that can't be decoded, and an empty error with
// the body. A script can't tell the second from a genuinely empty answer; the log can.
TEST_F(HttpManagerTest, FailuresReachTheCallbackAsErrorTextAndDataErrorsAsEmptySuccess) {
  LogCapture log;
  Js("out = []; const cb = (tag) => (e, r) => out.push(tag + ':' + (e === '' ? 'ok' : 'error') + ':' + r);"
     "Vesko.HttpManager.Get(" +
     Quote(server.url("/missing")) +
     ", null, cb('404'));"
     "Vesko.HttpManager.Get(" +
     Quote(server.url("/bad-gzip")) +
     ", null, cb('gzip'));"
     "Vesko.HttpManager.Request('POST', " +
     Quote(server.url("/echo")) + ", 'hi', null, cb('echo'), 5);");
  ASSERT_TRUE(JsUntil("out.length == 3"));
  EXPECT_EQ(Js("return out.sort().join(' | ');"), "404:error: | echo:ok:POST:hi | gzip:ok:");
  // The data error is no failure for the script, but it is not silent.
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "HttpManager.Get: the response could not be used"));
}

TEST_F(HttpManagerTest, IsReqResultErrorCountsOnlyConnectionAndProtocolErrors) {
  // Sends the request without waiting, so all of them run side by side until the RunUntil below
  // sees them done.
  auto make = [&](const std::string& url) {
    auto r = HttpRequest::Get(url);
    r->Send();
    return r;
  };
  // Created but never sent, so it stays in progress. It must not be part of the wait below, which
  // would then never end.
  auto inProgress = HttpRequest::Get(server.url("/echo"));
  auto success = make(server.url("/echo"));
  // Relies on nothing listening on port 1 of the loopback address.
  auto refused = make("https://127.0.0.1:1/x");
  auto protocol = make(server.url("/missing"));
  auto data = make(server.url("/bad-gzip"));
  ASSERT_TRUE(RunUntil([&] { return success->IsDone() && refused->IsDone() && protocol->IsDone() && data->IsDone(); }));
  const std::pair<std::shared_ptr<HttpRequest>, HttpRequestResult> rows[] = {
      {inProgress, HttpRequestResult::InProgress},    {success, HttpRequestResult::Success},
      {refused, HttpRequestResult::ConnectionError},  {protocol, HttpRequestResult::ProtocolError},
      {data, HttpRequestResult::DataProcessingError},
  };
  // Confirms on the C++ side that each request ended as intended, so a failure further down points
  // at the script surface and not at the setup.
  for (const auto& [r, result] : rows) ASSERT_EQ(r->result(), result);
  Put("r0", inProgress);
  Put("r1", success);
  Put("r2", refused);
  Put("r3", protocol);
  Put("r4", data);
  EXPECT_EQ(Js("return [r0, r1, r2, r3, r4].map(r => Vesko.HttpManager.IsReqResultError(r)).join(',');"),
            "false,false,true,true,false");
  // Scripts see the result as a number. The requests were put in the order of those numbers, so
  // this line pins the values 0 to 4 that scripts may compare with.
  EXPECT_EQ(Js("return [r0, r1, r2, r3, r4].map(r => r.result).join(',');"), "0,1,2,3,4");
  // No argument, a number and an object of another class are all treated as a null request and
  // raise an exception, whose text Js returns.
  for (const char* call : {"Vesko.HttpManager.IsReqResultError()", "Vesko.HttpManager.IsReqResultError(7)",
                           "Vesko.HttpManager.IsReqResultError(new Engine.TextMap())"}) {
    SCOPED_TRACE(call);
    EXPECT_THAT(Js(std::string(call) + ";"), HasSubstr("the request is null"));
  }
}

// A texture or clip callback gets a decoded object, an error without an object, or an empty error
// without an object when the body arrived but couldn't be decoded. Scripts therefore have to test
// the object as well as the error text.
TEST_F(HttpManagerTest, TexturesAndClipsArriveDecodedOrNotAtAll) {
  LogCapture log;
  // The callbacks record the class name and the dimensions, which shows that the script receives a
  // real engine object and not the raw bytes. The same clip is fetched with the type arguments 20,
  // 0 and 13: the first two yield a clip, the third an empty success.
  Js("out = [];"
     "const t = (tag) => (e, x) => out.push(tag + ':' + (e === '' ? 'ok' : 'error') + ':' +"
     "  (x ? x.constructor.name + ' ' + x.width + 'x' + x.height : 'none'));"
     "const a = (tag) => (e, x) => out.push(tag + ':' + (e === '' ? 'ok' : 'error') + ':' +"
     "  (x ? x.constructor.name + ' ' + x.channels + 'ch ' + x.frequency + 'Hz ' + x.samples : 'none'));"
     "Vesko.HttpManager.GetTexture(" +
     Quote(server.url("/img.png")) +
     ", t('png'));"
     "Vesko.HttpManager.GetTexture(" +
     Quote(server.url("/nothing.png")) +
     ", t('404'));"
     "Vesko.HttpManager.GetTexture(" +
     Quote(server.url("/clip.wav")) +
     ", t('wav as texture'));"
     "Vesko.HttpManager.GetAudio(" +
     Quote(server.url("/clip.wav")) +
     ", 20, a('wav'));"
     "Vesko.HttpManager.GetAudio(" +
     Quote(server.url("/clip.wav")) +
     ", 0, a('detected'));"
     "Vesko.HttpManager.GetAudio(" +
     Quote(server.url("/clip.wav")) +
     ", 13, a('wav as mpeg'));"
     "Vesko.HttpManager.GetAudio(" +
     Quote(server.url("/nothing.wav")) + ", 20, a('404'));");
  ASSERT_TRUE(JsUntil("out.length == 7"));
  // Both failed downloads, one texture and one clip, leave the same text, so "404:error:none" has
  // to appear twice.
  EXPECT_EQ(Js("return out.sort().join(' | ');"),
            "404:error:none | 404:error:none | detected:ok:AudioClip 1ch 8000Hz 400 | png:ok:Texture2D 5x3 | "
            "wav as mpeg:ok:none | wav as texture:ok:none | wav:ok:AudioClip 1ch 8000Hz 400");
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "HttpManager.GetTexture: the response could not be used"));
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "HttpManager.GetAudio: the response could not be used"));
}

// Goes through acceptance, rejection and plain http in turn. The steps build on each other through
// the allowed list, which the script empties and refills.
TEST_F(HttpManagerTest, TheCustomCheckRunsEndToEndAndNeverOverPlainHttp) {
  LogCapture log;
  TrustTestServer();
  const std::string u = Quote(server.url("/echo"));
  // `cb` goes on globalThis because later scripts in this test call it too; a const would end with
  // this script.
  Js("out = []; globalThis.cb = (tag) => (e, r) => out.push(tag + ':' + (e === '' ? 'ok:' + r : 'error'));"
     "Vesko.HttpManager.GetByCustomHttps(" +
     u +
     ", null, cb('accepted'));"
     "Vesko.HttpManager.RequestByCustomHttps('POST', " +
     u + ", 'b', null, cb('posted'), 0);");
  ASSERT_TRUE(JsUntil("out.length == 2"));
  EXPECT_EQ(Js("return out.sort().join(' | ');"), "accepted:ok:GET: | posted:ok:POST:b");
  // An accepted certificate leaves no warning behind.
  EXPECT_EQ(log.Count(LogLevel::Warning), 0u);

  // The script's own list, changed in place, applies to the next check.
  Js("out = []; Vesko.HttpManager.allowDomins.Remove('localhost');"
     "Vesko.HttpManager.GetByCustomHttps(" +
     u + ", null, cb('rejected'));");
  ASSERT_TRUE(JsUntil("out.length == 1"));
  // The two accepted requests went to the same server, so this also shows that an earlier
  // acceptance doesn't carry over to a later request.
  EXPECT_EQ(Out(), "rejected:error");
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "Certificate does not match server domain name."));

  // Plain http never goes out unchecked; the plain request still does.
  vesko::test::TestServerOptions plainOptions;
  plainOptions.tls = false;
  TestServer plain(plainOptions);
  plain.Handle("/echo", [](const TestRequest& r) { return TestResponse::Text(200, r.method); });
  // "localhost" is put back first. Otherwise the custom request could fail because of its name,
  // and the test would no longer show that plain http is the reason.
  Js("out = []; Vesko.HttpManager.allowDomins.Add('localhost');"
     "Vesko.HttpManager.GetByCustomHttps(" +
     Quote(plain.url("/echo")) +
     ", null, cb('custom http'));"
     "Vesko.HttpManager.Get(" +
     Quote(plain.url("/echo")) + ", null, cb('plain http'));");
  ASSERT_TRUE(JsUntil("out.length == 2"));
  EXPECT_EQ(Js("return out.sort().join(' | ');"), "custom http:error | plain http:ok:GET");
  // One hit for two calls: the custom request was refused before it reached the server, and the
  // hit belongs to the plain one.
  EXPECT_EQ(plain.hits("/echo"), 1);
}

TEST_F(HttpManagerTest, ACustomRequestAfterAPlainOneToTheSameServerStillRunsTheCheck) {
  LogCapture log;
  // No certificate of the test server has this issuer, so the custom check must fail, while the
  // plain request ignores the setting.
  HttpManager::SetCAName("CN=Someone Else");
  // The plain request leaves a connection (and a TLS session) behind; the
  // custom one must not ride on it past its check.
  Js("out = []; globalThis.cb = (tag) => (e, r) => out.push(tag + ':' + (e === '' ? 'ok' : 'error'));"
     "Vesko.HttpManager.Get(" +
     Quote(server.url("/echo")) + ", null, cb('plain'));");
  ASSERT_TRUE(JsUntil("out.length == 1"));
  // Started after the plain request has finished, so its connection is there to be reused. This
  // also fixes the order of the two entries, and no sort is needed.
  Js("Vesko.HttpManager.GetByCustomHttps(" + Quote(server.url("/echo")) + ", null, cb('custom'));");
  ASSERT_TRUE(JsUntil("out.length == 2"));
  EXPECT_EQ(Out(), "plain:ok | custom:error");
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "Certificate is not trusted."));
}

TEST_F(HttpManagerTest, TheCheckSettingsCrossLiveAndAbsentRejectsEverything) {
  LogCapture log;
  TrustTestServer();
  EXPECT_EQ(Js("return Vesko.HttpManager.CAName;"), "CN=Vesko Test CA");
  // Two reads give the same script object, which is what lets a script edit the list in place
  // through the property.
  EXPECT_EQ(Js("const a = Vesko.HttpManager.allowDomins; return a === Vesko.HttpManager.allowDomins;"), "true");
  // The assignment keeps the list itself and not a copy: 'y', added afterwards through `l`, shows
  // up in the property.
  EXPECT_EQ(Js("const l = new Engine.TextList(); l.Add('x'); Vesko.HttpManager.allowDomins = l;"
               "l.Add('y'); return Vesko.HttpManager.allowDomins.ToArray().join(',');"),
            "x,y");
  // A value that isn't a text list is stored as null without an exception. An absent list allows
  // no name, so such a mistake closes the check instead of opening it.
  EXPECT_EQ(Js("Vesko.HttpManager.allowDomins = 5; return Vesko.HttpManager.allowDomins;"), "null");
  EXPECT_FALSE(HttpManager::allowDomins());
  EXPECT_EQ(Js("Vesko.HttpManager.CAName = null; return Vesko.HttpManager.CAName;"), "null");
  EXPECT_FALSE(HttpManager::CAName().has_value());
  // Both settings are absent by now. The issuer is tested before the name, so the warning expected
  // below is the one about trust.
  Js("out = []; Vesko.HttpManager.GetByCustomHttps(" + Quote(server.url("/echo")) +
     ", null, (e, r) => out.push(e === '' ? 'accepted' : 'rejected'));");
  ASSERT_TRUE(JsUntil("out.length == 1"));
  EXPECT_EQ(Out(), "rejected");
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "Certificate is not trusted."));
}

TEST_F(HttpManagerTest, CallsWithoutAUsableInstanceOrRequestFailClearly) {
  LogCapture log;
  // A manager the script makes never wakes, so it never becomes Instance.
  EXPECT_EQ(Js("const m = new Vesko.HttpManager(); return Vesko.HttpManager.Instance === m;"), "false");
  // The manager made in SetUp is still the instance, so the calls that follow have something to
  // run on.
  EXPECT_EQ(Js("return Vesko.HttpManager.Instance === null;"), "false");

  // A header the client refuses: nothing is sent, no callback, one error line.
  Js("out = []; const h = new Engine.TextMap(); h.set_Item('X-Bad', 'a\\r\\nInjected: 1');"
     "Vesko.HttpManager.Request('GET', " +
     Quote(server.url("/echo")) + ", '', h, () => out.push('called'), 0);");
  // There is no event to wait for when nothing should happen, so a few frames give a wrongly sent
  // request or callback time to show up. The header value contains a line break, which would start
  // a second header line on the wire.
  Frames(5);
  EXPECT_EQ(Out(), "");
  EXPECT_EQ(server.hits("/echo"), 0);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "HttpManager.Request: the request could not be built"));

  // A throwing callback is logged; without a callback the request still goes.
  Js("Vesko.HttpManager.Get(" + Quote(server.url("/echo")) + ", null, () => { throw new Error('boom'); });" +
     "Vesko.HttpManager.Get(" + Quote(server.url("/echo")) + ", null, null);");
  // Two hits show that neither the throwing callback nor the absent one kept its request from
  // going out. The log is part of the condition because the callback runs some time after the
  // server has counted the hit.
  ASSERT_TRUE(RunUntil([&] { return server.hits("/echo") == 2 && log.Contains(LogLevel::Error, "boom"); }));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "HttpManager.Get: the callback failed"));

  // An inactive manager: the engine refuses the routine, nothing is sent.
  manager->sceneObject()->SetActive(false);
  // With the manager inactive the failure appears as a line in the engine's log, unlike the
  // exception a destroyed manager causes below.
  Js("out = []; Vesko.HttpManager.Get(" + Quote(server.url("/echo")) + ", null, () => out.push('called'));");
  Frames(5);
  EXPECT_EQ(Out(), "");
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Routine couldn't be started"));

  // A destroyed manager: the script gets an exception.
  engine::DestroyImmediate(*manager->sceneObject());
  // Js marks an exception with "throw:". Had the call gone through, the script would have returned
  // 'sent' instead.
  EXPECT_THAT(Js("Vesko.HttpManager.Get('https://127.0.0.1:1/', null, null); return 'sent';"), HasSubstr("throw:"));
  // Still the two requests from the callback step; the call on the inactive manager would have
  // made it three.
  EXPECT_EQ(server.hits("/echo"), 2);
}

}  // namespace
