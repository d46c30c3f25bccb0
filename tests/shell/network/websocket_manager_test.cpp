// The WebSocket manager from real scripts through the real V8, against the
// Beast test peer.
#include "shell/network/WebSocketManager.h"

#include "network_test_support.h"
#include "shell/boot/binding/ScriptBindingRegistry.h"
#include "shell/network/NetworkWrappers.h"
#include "support/websocket_test_server.h"

namespace {

using engine::LogCapture;
using engine::LogLevel;
using engine::net::WebSocketState;
using engine::script::MemberKind;
using StaticWrappers::ScriptBindingRegistry;
using StaticWrappers::Vesko_WebSocketManager_Wrap;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using vesko::WebSocketManager;
using vesko::test::NetworkTest;
using vesko::test::WebSocketTestServer;

// Each test gets its own peer, listening from construction, and a woken manager component that
// scripts reach as the global `m`. The C++ side holds the same component in `manager`, so a test
// can act through the script and then check the client directly.
class WebSocketManagerTest : public NetworkTest {
 protected:
  // The base runs first because it resets the engine and makes the scene that MakeOn puts the
  // object in. The component must exist before the script reads Instance into `m`.
  void SetUp() override {
    NetworkTest::SetUp();
    manager = MakeOn<WebSocketManager>("WebSocketManager");
    // `log(tag)` builds a callback that records 'tag:' plus its argument. Success passes an empty
    // text, so a bare "connect:" in `out` means the connection opened.
    Js("globalThis.m = Vesko.WebSocketManager.Instance; globalThis.out = [];"
       "globalThis.log = (tag) => (x) => out.push(tag + ':' + x);");
  }
  // The test's own hold on the component goes before the base resets the engine. The CA bundle
  // belongs to the process-wide HTTP client, so it is emptied here and no setting reaches the next
  // test.
  void TearDown() override {
    manager.reset();
    NetworkTest::TearDown();
    engine::net::HttpClient::Instance().SetCaBundle({});
  }
  // Connects `m` to `url` and waits for the callback.
  void Connect(const std::string& url, const std::string& token = "'t'") {
    // The address is quoted here, but `token` is pasted in as a JavaScript expression. That is why
    // the default carries its own quotes and a caller can pass null.
    Js("out = []; m.Connect(" + Quote(url) + ", " + token + ", 5000, log('connect'));");
    // A fatal assertion leaves only this helper, not the test that called it.
    ASSERT_TRUE(JsUntil("out.length > 0")) << Out();
    ASSERT_EQ(Out(), "connect:");
    // Emptied so that callers can count entries in `out` from zero.
    Js("out = [];");
  }
  // Lines of the log that begin with `prefix`.
  static std::vector<std::string> Lines(const LogCapture& log, std::string_view prefix) {
    // `rfind(prefix, 0)` can match only at position 0, so this is a starts-with test that does not
    // scan the rest of the line.
    std::vector<std::string> out;
    for (const auto& [level, text] : log.lines())
      if (text.rfind(prefix, 0) == 0) out.push_back(text);
    return out;
  }

  WebSocketTestServer server;
  std::shared_ptr<WebSocketManager> manager;
};

// Needs no engine or script, so it is a plain TEST. Instance_static is the one row whose two names
// differ: scripts see it as the static property Instance, which has a getter and no setter.
TEST(WebSocketManagerTables, TableInOrder) {
  using W = Vesko_WebSocketManager_Wrap;
  constexpr auto M = MemberKind::Method;
  vesko::test::ExpectMemberTable(
      ScriptBindingRegistry::GetMemberTable_Vesko_WebSocketManager_Wrap(), W::Constructor,
      {
          {"Connect", "Connect", false, M, &W::M_Connect, nullptr},
          {"Send", "Send", false, M, &W::M_Send, nullptr},
          {"IsConnected", "IsConnected", false, M, W::M_IsConnected, nullptr},
          {"Disconnect", "Disconnect", false, M, &W::M_Disconnect, nullptr},
          {"OnReceive", "OnReceive", false, MemberKind::Property, nullptr, W::G_OnReceive, W::S_OnReceive},
          {"Instance_static", "Instance", true, MemberKind::Property, nullptr, W::G_Instance},
      });
}

// A null token and an empty one both send the bare word "Bearer" with no trailing space. Matching
// the line break on both sides of the header pins the whole line, so "Bearer abc" would not pass
// for "Bearer".
TEST_F(WebSocketManagerTest, ConnectSendsTheBearerTokenAndOpens) {
  struct Case {
    const char* token;
    const char* header;
  } cases[] = {
      {"'abc'", "Authorization: Bearer abc"}, {"null", "Authorization: Bearer"}, {"''", "Authorization: Bearer"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    Connect(server.url("/echo"), c.token);
    EXPECT_EQ(Js("return m.IsConnected();"), "true");
    EXPECT_THAT(server.handshakes().back(), HasSubstr("\r\n" + std::string(c.header) + "\r\n"));
    EXPECT_THAT(server.handshakes().back(), HasSubstr("\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n"));
  }
  // Each Connect replaced (and released) the client before it.
  EXPECT_EQ(manager->client()->state(), WebSocketState::Open);
  // Reading Instance again must give the identical script object, not a second wrapper around the
  // same component.
  EXPECT_EQ(Js("return Vesko.WebSocketManager.Instance === m;"), "true");
}

TEST_F(WebSocketManagerTest, ConnectFailuresReachTheCallbackAndTheLog) {
  LogCapture log;
  WebSocketTestServer tlsServer(true);  // its authority is in no trust store here
  struct Case {
    const char* name;
    std::string url;
    std::string token;
    int limit;
    const char* result;  // prefix of the callback's text
    const char* line;    // prefix of the log line
    bool atOnce;         // the callback ran before Connect returned
  } cases[] = {
      {"address that does not parse", "no address", "'t'", 5000, "invalid WebSocket address", "WebSocket连接失败......",
       true},
      {"other scheme", "http://127.0.0.1/", "'t'", 5000, "unsupported WebSocket scheme", "WebSocket连接失败......",
       true},
      {"injected token", server.url("/echo"), "'a\\r\\nX-Injected: 1'", 5000, "the value of the header",
       "WebSocket连接失败......", true},
      {"limit below -1", server.url("/echo"), "'t'", -2, "", "WebSocket连接失败......", true},
      {"refused", "ws://127.0.0.1:1/", "'t'", 5000, "cannot connect", "WebSocket连接失败......", false},
      {"401", server.url("/deny"), "'t'", 5000, "WebSocket handshake declined by the server: HTTP 401",
       "WebSocket连接失败......", false},
      {"untrusted", tlsServer.url("/echo"), "'t'", 5000, "TLS handshake", "WebSocket连接失败......", false},
      {"limit 200 ms", server.url("/hold"), "'t'", 200, "timeout", "WebSocket连接超时......", false},
      {"limit 0", server.url("/echo"), "'t'", 0, "timeout", "WebSocket连接超时......", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, so the count of exactly one line below covers this attempt alone.
    log.Clear();
    // Taken before the attempt, to show later that the token with a line break never got as far as
    // a handshake.
    const size_t handshakes = server.handshakes().size();
    // `out.length` is read in the same script as the call, so it is 1 only if the callback ran
    // before Connect returned, and 0 if the result comes in a later frame.
    EXPECT_EQ(Js("out = []; m.Connect(" + Quote(c.url) + ", " + c.token + ", " + std::to_string(c.limit) +
                 ", log('connect')); return out.length;"),
              c.atOnce ? "1" : "0");
    ASSERT_TRUE(JsUntil("out.length > 0"));
    EXPECT_THAT(Out(), StartsWith(std::string("connect:") + c.result));
    EXPECT_EQ(Js("return m.IsConnected();"), "false");
    const auto lines = Lines(log, c.line);
    ASSERT_EQ(lines.size(), 1u) << Out();
    // The line carries the failure's message; for a time-out that is the
    // cancellation's text, not "timeout".
    if (std::string_view(c.result) == "timeout") {
      EXPECT_THAT(lines[0], StartsWith(c.line));
    } else {
      // Removing "connect:" from the output leaves the failure text, and the log line must be the
      // prefix followed by exactly that text. This also pins the message for the limit of -2,
      // whose expected result above is empty and so matches anything.
      EXPECT_EQ(lines[0], c.line + Out().substr(std::string("connect:").size()));
    }
    if (std::string_view(c.name) == "injected token") {
      EXPECT_EQ(server.handshakes().size(), handshakes);
    }
    if (std::string_view(c.result) == "timeout") {
      // A timed-out client stays stored (aborted, not released).
      ASSERT_TRUE(manager->client());
      EXPECT_EQ(manager->client()->state(), WebSocketState::Aborted);
    }
  }
  // A bad address raises no script error: the call returns normally, and its result is not
  // undefined.
  EXPECT_EQ(Js("return typeof m.Connect('no address', 't', 5000);"), "object");
}

TEST_F(WebSocketManagerTest, MessagesReachOnReceiveWholeAsText) {
  Connect(server.url("/echo"));
  // Texts over 40 characters are recorded by length only, so a megabyte message shows as "len
  // 1048576". A message delivered in pieces would show as several shorter entries.
  Js("m.OnReceive = (t) => out.push(t.length > 40 ? 'len ' + t.length : t);");
  struct Case {
    const char* send;
    const char* expected;
  } cases[] = {
      {"hello 测试", "hello 测试"},   {"fragments:10000:1000", "len 10000"},
      {"big:1048576", "len 1048576"}, {"binary:bin 文", "bin 文"},
      {"three", "1 | 2 | 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.send);
    Js("out = []; m.Send(" + Quote(c.send) + ");");
    // The command "three" makes the peer answer with three messages; the other commands bring back
    // one.
    const int expectedCount = std::string_view(c.send) == "three" ? 3 : 1;
    ASSERT_TRUE(JsUntil("out.length >= " + std::to_string(expectedCount)));
    // Extra frames after the expected count, so a surplus message would still land in `out` and
    // fail the comparison.
    Frames(3);
    EXPECT_EQ(Out(), c.expected);
  }
  // No receiver: messages are dropped. A number clears it too.
  EXPECT_EQ(Js("m.OnReceive = 5; return m.OnReceive;"), "null");
}

TEST_F(WebSocketManagerTest, AThrowingReceiverIsLoggedAndTheNextMessageStillArrives) {
  LogCapture log;
  Connect(server.url("/echo"));
  // The throw comes before the push, so 'bad' leaves no entry and `out` holds only "good". Both
  // messages are sent from one script, so the second is already on its way when the receiver
  // fails.
  Js("m.OnReceive = (t) => { if (t === 'bad') throw new Error('receiver failed'); out.push(t); };"
     "m.Send('bad'); m.Send('good');");
  ASSERT_TRUE(JsUntil("out.length > 0"));
  EXPECT_EQ(Out(), "good");
  const auto lines = Lines(log, "SocketErr:");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], HasSubstr("receiver failed"));
  EXPECT_EQ(Js("return m.IsConnected();"), "true");
}

// A close by the peer reaches OnReceive once as an empty text, while a dropped link does not reach
// it and logs one socket error instead. The brackets tell the two apart: "[]" is a call with empty
// text, "" is no call.
TEST_F(WebSocketManagerTest, ThePeersCloseAndADroppedLinkEndTheConnection) {
  struct Case {
    const char* command;
    const char* received;  // what OnReceive got
    const char* endLine;
    size_t socketErrors;
  } cases[] = {
      {"close", "[]", "网络断开Closed", 0},
      {"drop", "", "网络断开Aborted", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    LogCapture log;
    Connect(server.url("/echo"));
    Js(std::string("m.OnReceive = (t) => out.push('[' + t + ']'); m.Send('") + c.command + "');");
    ASSERT_TRUE(RunUntil([&] { return !Lines(log, "网络断开").empty(); }));
    EXPECT_EQ(Out(), c.received);
    EXPECT_EQ(Lines(log, "网络断开"), std::vector<std::string>{c.endLine});
    EXPECT_EQ(Lines(log, "SocketErr:").size(), c.socketErrors);
    EXPECT_EQ(Js("return m.IsConnected();"), "false");
    // The end of a link is logged at Info level throughout, including the socket error of the
    // dropped one.
    for (const auto& [level, text] : log.lines()) EXPECT_EQ(level, LogLevel::Info) << text;
  }
}

TEST_F(WebSocketManagerTest, SendReportsEachMessageAndFailsWithoutALink) {
  // With no connection the callback runs inside Send, since `out` is joined in the same script.
  EXPECT_EQ(Js("out = []; m.Send('early', log('send')); return out.join();"),
            "send:The WebSocket is not connected: no connection was opened.");
  Connect(server.url("/echo"));
  // The null message is sent last but reported first: it is refused inside the call, while the
  // other three complete later, in the order sent. An empty string is a real message and does
  // reach the peer.
  Js("m.Send('', log('a')); m.Send('x', log('b')); m.Send('y', log('c')); m.Send(null, log('d'));");
  ASSERT_TRUE(JsUntil("out.length == 4"));
  EXPECT_EQ(Out(), "d:The message to send is absent. | a: | b: | c:");
  // A successful send callback does not show that the peer has read the message, so the server's
  // own list is awaited separately.
  ASSERT_TRUE(RunUntil([&] { return server.received().size() == 3; }));
  EXPECT_EQ(server.received(), (std::vector<std::string>{"", "x", "y"}));

  Js("out = []; m.Disconnect(); m.Send('after', log('after'));");
  ASSERT_TRUE(JsUntil("out.length == 1"));
  EXPECT_THAT(Out(), StartsWith("after:The WebSocket is"));
}

TEST_F(WebSocketManagerTest, DisconnectClosesNormallyAndAlwaysCallsBack) {
  LogCapture log;
  // Without a client there is nothing to close, yet the callback still runs, before Disconnect
  // returns.
  EXPECT_EQ(Js("out = []; m.Disconnect(() => out.push('no client')); return out.join();"), "no client");
  Connect(server.url("/echo"));
  Js("out = []; m.Disconnect(() => out.push('closed:' + m.IsConnected()));");
  // Checked before waiting for the callback: the manager stops counting as connected without the
  // close having to finish first.
  EXPECT_EQ(Js("return m.IsConnected();"), "false");
  ASSERT_TRUE(JsUntil("out.length == 1"));
  EXPECT_EQ(Out(), "closed:false");
  ASSERT_TRUE(RunUntil([&] { return !server.closes().empty(); }));
  EXPECT_EQ(server.closes().back(), "1000 Disconnect");
  EXPECT_TRUE(Lines(log, "SocketCloseErr:").empty());

  // A peer that never answers the close: after the wait the link is cut.
  log.Clear();
  Connect(server.url("/deaf"));
  Js("out = []; m.Disconnect(() => out.push('done'));");
  // Every frame of the wait sleeps at least 1 ms, so 20000 frames allow at least 20 seconds,
  // against 3 for the default. The close wait has to run out within that time.
  ASSERT_TRUE(JsUntil("out.length == 1", 20000));
  EXPECT_EQ(Lines(log, "SocketCloseErr:").size(), 1u);
}

TEST_F(WebSocketManagerTest, DestructionClosesTheLinkAndASendInFlightStillReportsSuccess) {
  Connect(server.url("/echo"));
  // The component is destroyed without waiting for this send, so its callback has to outlive the
  // manager. "send:" with nothing after it means success.
  Js("m.Send('last', log('send'));");
  engine::DestroyImmediate(*manager->sceneObject());
  ASSERT_TRUE(JsUntil("out.length == 1"));
  EXPECT_EQ(Out(), "send:");
  ASSERT_TRUE(RunUntil([&] { return !server.closes().empty(); }));
  EXPECT_EQ(server.closes().back(), "1000 Disconnect");
  EXPECT_EQ(server.received().back(), "last");
  // Every wrapper refuses a destroyed component.
  EXPECT_THAT(Js("return m.IsConnected();"), HasSubstr("has been destroyed"));
}

TEST_F(WebSocketManagerTest, ConnectWhileOpenReplacesTheConnection) {
  LogCapture log;
  Connect(server.url("/echo"));
  // Held here so that the replaced client can still be compared, and its state read, after the
  // second Connect.
  const auto first = manager->client();
  Connect(server.url("/echo"));
  EXPECT_NE(manager->client(), first);
  EXPECT_NE(first->state(), WebSocketState::Open);
  // Gives the first connection's loop frames in which to end; the checks below would catch it if
  // it closed or cleared the new link on its way out.
  Frames(5);
  // The first loop ended without touching the new link.
  EXPECT_EQ(Js("return m.IsConnected();"), "true");
  Js("m.OnReceive = (t) => out.push(t); m.Send('still here');");
  ASSERT_TRUE(JsUntil("out.length == 1"));
  EXPECT_EQ(Out(), "still here");
}

TEST_F(WebSocketManagerTest, WrongArgumentsRaiseTheMembersError) {
  struct Case {
    const char* call;
    const char* error;
  } cases[] = {
      {"m.Connect('ws://x', 't')", "invalid arguments to Connect"},
      {"m.Connect(5, 't', 100)", "invalid arguments to Connect"},
      {"m.Connect('ws://x', 't', 'slow')", "invalid arguments to Connect"},
      {"m.Connect('ws://x', 't', 100, 7)", "invalid arguments to Connect"},
      {"m.Send()", "invalid arguments to Send"},
      {"m.Send(1)", "invalid arguments to Send"},
      {"m.Send('a', 'b', 'c')", "invalid arguments to Send"},
      {"m.Disconnect(5)", "invalid arguments to Disconnect"},
      {"m.Disconnect(null, null)", "invalid arguments to Disconnect"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    // The script returns the error's message, or 'no throw' if the call is accepted, so both
    // outcomes compare as plain text.
    EXPECT_EQ(Js(std::string("try { ") + c.call + "; return 'no throw'; } catch (e) { return e.message; }"), c.error);
  }
  // Null and undefined both count as no callback, unlike the 5 and 7 refused above. Nothing is
  // connected here, so a Send that fails with no callback must not throw either.
  EXPECT_EQ(Js("out = []; m.Disconnect(null); m.Send('x', undefined); return 'ok';"), "ok");
}

}  // namespace
