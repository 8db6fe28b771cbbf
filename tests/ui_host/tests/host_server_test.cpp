// The test host end to end over real sockets: the page's assets with the
// narrowed policy, command calls through the real dispatcher, events over the
// WebSocket, the scripted dialogs, and every refusal of a foreign request.
#include <sys/socket.h>
#include <sys/time.h>

#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "app/assets/asset_table.h"
#include "app/assets/manifest.h"
#include "app/commands/dispatcher.h"
#include "app/config/app_config.h"
#include "app/runtime.h"
#include "app/state/app_state.h"
#include "tests/support/account_server.h"
#include "tests/support/temp_dir.h"
#include "tests/ui_host/host_bridge.h"
#include "tests/ui_host/host_server.h"
#include "tests/ui_host/request_checks.h"

namespace tessary::app {
// The table these tests serve instead of the embedded one; its page refers to
// /assets/index-Fx1.js, which the first test looks for.
const AssetTable& fixture_asset_table();
}

namespace tessary::test_host {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using nlohmann::json;

// The policy is empty when the response carries no Content-Security-Policy header.
struct Reply {
  unsigned status = 0;
  std::string body;
  std::string policy;
};

// In send, an empty field means the header is left out altogether, which is how the tests tell a
// missing header from a wrong one.
struct Headers {
  std::string host;
  std::string origin;
  std::string token;
};

void limit_wait(tcp::socket& socket) {
  timeval tv{5, 0};
  ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

// One request on a fresh loopback connection to `port`, its answer read whole.
http::response<http::string_body> exchange(std::uint16_t port, http::request<http::string_body>& req) {
  net::io_context io;
  tcp::socket socket(io);
  socket.connect({net::ip::make_address_v4("127.0.0.1"), port});
  limit_wait(socket);
  // Sets the body's length in the headers, so the body must be filled in before the request comes
  // here.
  req.prepare_payload();
  http::write(socket, req);
  beast::flat_buffer buffer;
  http::response<http::string_body> res;
  http::read(socket, buffer, res);
  return res;
}

// A whole host for one test, wired much as main.cpp does it. The state is built in the constructor
// body, because it needs the bridge and runtime members, and the server starts last, so no call
// arrives before the dispatcher manages a state. The destructor goes the other way: it stops the
// server, then shuts down the runtime, and frees the state last, after the work that may use it.
class HostWorld {
 public:
  // The server takes its own copy of the token, so the member stays intact for good(). The port is
  // bound here already, before start.
  HostWorld() : server(app::fixture_asset_table(), app::content_security_policy(), token, bridge) {
    state = std::make_unique<app::AppState>(dir.path(), app::AppConfig::load(dir.path()), runtime, bridge);
    dispatcher.manage(state.get());
    bridge.send_events_to(&server);
    server.start();
  }
  ~HostWorld() {
    server.stop();
    runtime.shutdown();
    state.reset();
  }

  // Headers that pass the strictest check, the one for calls. The refusal tests start from these
  // and spoil one field at a time.
  Headers good() const {
    const auto p = std::to_string(server.port());
    return {"127.0.0.1:" + p, "http://127.0.0.1:" + p, token};
  }

  Reply send(http::verb method, const std::string& target, const Headers& h, const std::string& body = {}) {
    // The 11 stands for HTTP/1.1.
    http::request<http::string_body> req{method, target, 11};
    if (!h.host.empty()) req.set(http::field::host, h.host);
    if (!h.origin.empty()) req.set(http::field::origin, h.origin);
    if (!h.token.empty()) req.set(kTokenHeader, h.token);
    req.body() = body;
    const auto res = exchange(server.port(), req);
    return {res.result_int(), res.body(), std::string(res["Content-Security-Policy"])};
  }

  // A call as the page's transport posts it; the reply read as the page's
  // bridge reads it, into {ok, value} or {ok, error}.
  json call(const std::string& cmd, json args = json::object()) {
    const auto r = send(http::verb::post, "/call", good(), json{{"cmd", cmd}, {"args", std::move(args)}}.dump());
    // A command that fails still answers 200; its failure travels in the body. Any other status
    // means the request did not get as far as a command reply.
    EXPECT_EQ(r.status, 200u) << r.body;
    return read_reply(r.body);
  }
  // A leading '!' marks an error and the rest is its JSON: !"x" becomes {"ok":false,"error":"x"},
  // while a body of null becomes {"ok":true,"value":null}. Malformed JSON gives a discarded value
  // instead of an exception.
  static json read_reply(const std::string& body) {
    if (body.starts_with('!')) return json{{"ok", false}, {"error", json::parse(body.substr(1), nullptr, false)}};
    return json{{"ok", true}, {"value", json::parse(body, nullptr, false)}};
  }

  // The declaration order matters: members are built from top to bottom, so the token, runtime,
  // dispatcher and bridge exist before whatever takes them. The server comes last and is therefore
  // destroyed first.
  test::TempDir dir;
  std::string token = make_token();
  app::Runtime runtime{2, 2};
  app::commands::Dispatcher dispatcher{runtime};
  HostBridge bridge{dispatcher};
  std::unique_ptr<app::AppState> state;
  HostServer server;
};

// An event socket as the page opens it, with one header or the offer changed.
struct Socket {
  net::io_context io;
  websocket::stream<tcp::socket> ws{io};
  // Kept rather than thrown, so a test can assert a refusal: a set error means the host did not
  // accept the socket.
  beast::error_code handshake;
  std::string accepted_protocol;

  Socket(std::uint16_t port, const Headers& h, const std::string& protocols) {
    ws.next_layer().connect({net::ip::make_address_v4("127.0.0.1"), port});
    limit_wait(ws.next_layer());
    // The WebSocket stream writes the upgrade request itself, so extra headers have to go in
    // through this decorator. It runs during the handshake below, while the captured references
    // are still valid. The token field of the headers is not used here; the token travels in the
    // offered protocols.
    ws.set_option(websocket::stream_base::decorator([&](websocket::request_type& req) {
      if (!h.origin.empty()) req.set(http::field::origin, h.origin);
      if (!protocols.empty()) req.set(http::field::sec_websocket_protocol, protocols);
    }));
    websocket::response_type res;
    ws.handshake(res, h.host, "/events", handshake);
    accepted_protocol = std::string(res[http::field::sec_websocket_protocol]);
  }
  std::string next() {
    beast::flat_buffer b;
    beast::error_code ec;
    ws.read(b, ec);
    // A read error comes back as text, so a failed comparison shows the reason in its output.
    return ec ? "read failed: " + ec.message() : beast::buffers_to_string(b.data());
  }
};

std::string offer(const std::string& token) { return std::string(kEventsProtocol) + ", tessary-token." + token; }

TEST(UiHost, ServesThePageUnderTheNarrowedPolicy) {
  HostWorld w;
  // Neither Origin nor token is sent: an asset request needs the exact Host and checks the Origin
  // just when there is one.
  const auto page = w.send(http::verb::get, "/", {w.good().host, "", ""});
  ASSERT_EQ(page.status, 200u);
  EXPECT_NE(page.body.find("/assets/index-Fx1.js"), std::string::npos);
  // The expected policy is built in two steps: connect-src is narrowed to this port first, then
  // page_policy adapts the result for the page "/".
  EXPECT_EQ(page.policy, app::page_policy(host_policy(app::content_security_policy(), w.server.port()),
                                          app::fixture_asset_table(), "/"));
  const auto p = std::to_string(w.server.port());
  EXPECT_NE(page.policy.find("connect-src http://127.0.0.1:" + p + " ws://127.0.0.1:" + p), std::string::npos);
  EXPECT_EQ(w.send(http::verb::get, "/nope.js", {w.good().host, "", ""}).status, 404u);
  const auto icon = w.send(http::verb::get, "/favicon.ico", {w.good().host, "", ""});
  EXPECT_EQ(icon.status, 204u);
  EXPECT_EQ(icon.body, "");
  // The connection still goes to the same loopback port; the Host text alone differs, and it must
  // match exactly.
  EXPECT_EQ(w.send(http::verb::get, "/", {"localhost:" + p, "", ""}).status, 403u);
}

TEST(UiHost, AnswersCommandsThroughTheRealTableAndRefusesWhatTheShellRefuses) {
  HostWorld w;
  const auto status = w.call("app_status");
  ASSERT_EQ(status["ok"], true) << status.dump();
  // The data folder is a new temporary one, so setup cannot have been completed.
  EXPECT_EQ(status["value"]["setupComplete"], false);
  EXPECT_EQ(status["value"]["storage"], nullptr);

  EXPECT_EQ(w.call("nope_command"), (json{{"ok", false}, {"error", "Command nope_command not found"}}));
  EXPECT_EQ(w.call("plugin:shell|execute"),
            (json{{"ok", false}, {"error", "Command plugin:shell|execute not allowed by ACL"}}));
  // Goes through send because call would wrap the text in valid JSON.
  const auto bad = w.send(http::verb::post, "/call", w.good(), "not json");
  EXPECT_EQ(w.read_reply(bad.body)["ok"], false);
}

TEST(UiHost, RefusesCallsWithAWrongTokenHostOrOriginWithoutRunningThem) {
  HostWorld w;
  const auto g = w.good();
  const auto p = std::to_string(w.server.port());
  // Queuing a dialog leaves a trace: had one of the refused calls run, the open dialog at the end
  // would answer "/x" instead of failing.
  const std::string queue = json{{"cmd", "test_queue_dialog"}, {"args", {{"kind", "open"}, {"answer", "/x"}}}}.dump();
  const Headers refused[] = {
      {g.host, g.origin, ""},
      {g.host, g.origin, make_token()},
      {"localhost:" + p, g.origin, g.token},
      {g.host, "http://localhost:" + p, g.token},
      {g.host, "", g.token},
  };
  for (const auto& h : refused) {
    const auto r = w.send(http::verb::post, "/call", h, queue);
    EXPECT_EQ(r.status, 403u) << h.host << " " << h.origin;
  }
  // None of them reached the host: its dialog queue is still empty.
  EXPECT_EQ(w.call("plugin:dialog|open", {{"options", json::object()}}),
            (json{{"ok", false}, {"error", "nenhum diálogo na fila de teste"}}));
}

TEST(UiHost, DeliversListenedEventsOverTheSocketOnly) {
  HostWorld w;
  // Listening goes through /call while events arrive on the socket, so a listener can be
  // registered before any socket is open.
  const auto listened =
      w.call("plugin:event|listen", {{"event", "sync-status"}, {"target", {{"kind", "any"}}}, {"handler", 7}});
  ASSERT_EQ(listened["ok"], true) << listened.dump();

  Socket socket(w.server.port(), w.good(), offer(w.token));
  ASSERT_FALSE(socket.handshake) << socket.handshake.message();
  EXPECT_EQ(socket.accepted_protocol, kEventsProtocol);  // never the token echoed back

  // Emitted first on purpose: if it were delivered in spite of having no listener, the read below
  // would return it instead of sync-status.
  EXPECT_EQ(w.call("test_emit", {{"event", "vault-changed"}, {"payload", nullptr}})["ok"], true);  // no listener
  EXPECT_EQ(w.call("test_emit", {{"event", "sync-status"}, {"payload", {{"state", "ok"}}}})["ok"], true);
  // The handler is the page's own number, 7, while the id is the one the host gave the listener.
  EXPECT_EQ(socket.next(), R"({"handler":7,"data":{"event":"sync-status","id":1,"payload":{"state":"ok"}}})");

  // A new page load forgets the old page's listeners.
  EXPECT_EQ(w.send(http::verb::get, "/", {w.good().host, "", ""}).status, 200u);
  // Its listener went with the old page. The next message read being vault-locked shows that this
  // one was dropped. The socket stays open across the page load, and the new listener's id goes on
  // to 2 rather than starting over.
  EXPECT_EQ(w.call("test_emit", {{"event", "sync-status"}, {"payload", 1}})["ok"], true);
  EXPECT_EQ(
      w.call("plugin:event|listen", {{"event", "vault-locked"}, {"target", {{"kind", "any"}}}, {"handler", 8}})["ok"],
      true);
  EXPECT_EQ(w.call("test_emit", {{"event", "vault-locked"}, {"payload", nullptr}})["ok"], true);
  EXPECT_EQ(socket.next(), R"({"handler":8,"data":{"event":"vault-locked","id":2,"payload":null}})");
}

TEST(UiHost, RefusesEventSocketsWithoutTheTokenOrFromAnotherOrigin) {
  HostWorld w;
  const auto g = w.good();
  const auto p = std::to_string(w.server.port());
  // In turn: no token offered, another token, a foreign origin, a Host spelled localhost, and no
  // Origin at all. Each handshake must end with an error.
  EXPECT_TRUE(Socket(w.server.port(), g, std::string(kEventsProtocol)).handshake);
  EXPECT_TRUE(Socket(w.server.port(), g, offer(make_token())).handshake);
  EXPECT_TRUE(Socket(w.server.port(), {g.host, "http://evil.example", ""}, offer(w.token)).handshake);
  EXPECT_TRUE(Socket(w.server.port(), {"localhost:" + p, g.origin, ""}, offer(w.token)).handshake);
  EXPECT_TRUE(Socket(w.server.port(), {g.host, "", ""}, offer(w.token)).handshake);
}

TEST(UiHost, AnswersDialogsFromTheScriptedQueueInTheShellsShapes) {
  HostWorld w;
  EXPECT_EQ(
      w.call("test_queue_dialog", {{"kind", "open"}, {"answer", json::array({"/tmp/a.json", "/tmp/b.json"})}})["ok"],
      true);
  EXPECT_EQ(w.call("test_queue_dialog", {{"kind", "save"}, {"answer", "/tmp/kit.txt"}})["ok"], true);
  EXPECT_EQ(w.call("test_queue_dialog", {{"kind", "save"}, {"answer", nullptr}})["ok"], true);

  // Without "multiple" an open dialog answers one path, as the shell's does.
  EXPECT_EQ(w.call("plugin:dialog|open", {{"options", {{"multiple", false}}}})["value"], "/tmp/a.json");
  // The refused open leaves the save at the head of the queue, so the next call still gets its
  // answer. It is not recorded as shown either, which is why three dialogs are counted below, not
  // four.
  EXPECT_EQ(w.call("plugin:dialog|open", {{"options", json::object()}})["ok"], false) << "the next one is a save";
  EXPECT_EQ(w.call("plugin:dialog|save", {{"options", {{"defaultPath", "kit.txt"}}}})["value"], "/tmp/kit.txt");
  EXPECT_EQ(w.call("plugin:dialog|save", {{"options", json::object()}})["value"], nullptr);
  const auto shown = w.call("test_dialogs_shown")["value"];
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[1]["options"]["defaultPath"], "kit.txt");
}

// A reply scripted for a password sign-in is not taken by a token refresh
// that reaches the same route first (the notification hub's, say).
TEST(UiHost, AReplyForRequestsHoldingATextWaitsForOne) {
  HostWorld w;
  test::AccountServer double_server(test::AccountServerOptions{.tls = false});
  w.bridge.use_account_double(&double_server);
  const std::string path = "/identity/connect/token";
  // Without "once" this reply stays in place and answers whatever the queued one below does not
  // take.
  ASSERT_EQ(w.call("test_account_reply",
                   {{"method", "POST"}, {"path", path}, {"status", 400}, {"body", {{"standing", true}}}})["ok"],
            true);
  ASSERT_EQ(w.call("test_account_reply", {{"method", "POST"},
                                          {"path", path},
                                          {"status", 400},
                                          {"body", {{"queued", true}}},
                                          {"once", true},
                                          {"bodyHas", "grant_type=password"}})["ok"],
            true);
  // Posts straight to the double on its own port, without passing through the host.
  const auto post = [&](const std::string& body) {
    http::request<http::string_body> req{http::verb::post, path, 11};
    req.set(http::field::host, "127.0.0.1");
    req.body() = body;
    return exchange(double_server.port(), req).body();
  };
  // This body lacks "grant_type=password", so the queued reply is passed over and kept. The first
  // password request then uses it up, and the second falls back to the standing one.
  EXPECT_EQ(post("grant_type=refresh_token&refresh_token=r"), R"({"standing":true})");
  EXPECT_EQ(post("grant_type=password&username=a"), R"({"queued":true})");
  EXPECT_EQ(post("grant_type=password&username=a"), R"({"standing":true})") << "taken once";
  // The double is declared after the world and so is destroyed before it; the bridge has to let go
  // of the pointer first.
  w.bridge.use_account_double(nullptr);
}

TEST(UiHost, LetsTheTestScriptTheAccountDoubleThatTheCommandsReach) {
  HostWorld w;
  EXPECT_EQ(w.call("test_account_reply", {{"method", "GET"}, {"path", "/x"}})["ok"], false) << "no double yet";

  test::AccountServer double_server(test::AccountServerOptions{.tls = false});
  w.bridge.use_account_double(&double_server);
  // Points the account commands at the double. Handing the double to the bridge serves the
  // test_account commands and does not change the configured address.
  ASSERT_TRUE(w.state->config().update([&](app::AppConfig& c) { c.account_server_url = double_server.base_url(); }));
  EXPECT_EQ(
      w.call("test_account_reply", {{"method", "GET"}, {"path", "/api/accounts/check-slug"}, {"status", "200"}})["ok"],
      false)
      << "a status of the wrong type is refused, the host stays up";
  EXPECT_EQ(w.call("test_account_reply", {{"method", "GET"},
                                          {"path", "/api/accounts/check-slug"},
                                          {"body", {{"available", true}, {"reason", nullptr}}}})["ok"],
            true);
  // The blanks around the slug are deliberate: the double must see "slug=acme", so they are
  // removed before the request goes out.
  const auto checked = w.call("setup_check_slug", {{"slug", " acme "}});
  ASSERT_EQ(checked["ok"], true) << checked.dump();
  EXPECT_EQ(checked["value"]["available"], true);
  const auto seen = w.call("test_account_requests", {{"method", "GET"}, {"path", "/api/accounts/check-slug"}});
  ASSERT_EQ(seen["value"].size(), 1u) << seen.dump();
  EXPECT_EQ(seen["value"][0]["query"], "slug=acme");
  w.bridge.use_account_double(nullptr);
}

TEST(UiHost, KeepsTheClipboardInMemoryAndClearsOnlyItsOwnCopy) {
  HostWorld w;
  EXPECT_EQ(w.call("test_clipboard_read")["value"], nullptr);
  auto& board = w.bridge.clipboard();
  ASSERT_TRUE(board.offer_secret(crypto::SecretText(std::string("s3cret"))));
  EXPECT_EQ(w.call("test_clipboard_read")["value"], "s3cret");
  // The clipboard is cleared by digest: one that does not match what it holds leaves the text in
  // place, and the matching one below empties it.
  board.clear_if_holds(app::platform::clipboard_digest("other"));
  EXPECT_EQ(w.call("test_clipboard_read")["value"], "s3cret");
  board.clear_if_holds(app::platform::clipboard_digest("s3cret"));
  EXPECT_EQ(w.call("test_clipboard_read")["value"], nullptr);
}

// Sends a call's header announcing a body of `length` bytes and none of the
// body: the answer must come from the header alone. Status 0 when none came
// (the host waits for the body).
unsigned answer_to_header(std::uint16_t port, const Headers& h, std::uint64_t length) {
  net::io_context io;
  beast::tcp_stream stream(io);
  stream.connect(tcp::endpoint{net::ip::make_address_v4("127.0.0.1"), port});
  std::string head = "POST /call HTTP/1.1\r\nHost: " + h.host + "\r\nContent-Type: application/json\r\n";
  if (!h.origin.empty()) head += "Origin: " + h.origin + "\r\n";
  if (!h.token.empty()) head += std::string(kTokenHeader) + ": " + h.token + "\r\n";
  head += "Content-Length: " + std::to_string(length) + "\r\n\r\n";
  net::write(stream.socket(), net::buffer(head));
  beast::flat_buffer buffer;
  http::response<http::string_body> res;
  // Starts as an error, so that a read whose handler never ran cannot pass for a success.
  beast::error_code ec = net::error::would_block;
  // The stream's deadline covers its asynchronous operations, hence the async_read driven by
  // io.run instead of a plain read. It has to be set before the read starts; a host that waits for
  // the body then ends in a timeout and status 0.
  stream.expires_after(std::chrono::seconds(20));
  http::async_read(stream, buffer, res, [&](beast::error_code e, std::size_t) { ec = e; });
  io.run();
  if (ec) ADD_FAILURE() << ec.message();
  return ec ? 0u : res.result_int();
}

TEST(UiHost, ChecksACallsHeadersBeforeReadingItsBodyAndCapsTheBody) {
  HostWorld w;
  const auto g = w.good();
  const auto p = std::to_string(w.server.port());
  constexpr std::uint64_t k100MB = 100'000'000;
  const Headers refused[] = {
      {g.host, g.origin, ""},
      {g.host, g.origin, make_token()},
      {"localhost:" + p, g.origin, g.token},
      {g.host, "", g.token},
  };
  for (const auto& h : refused) {
    EXPECT_EQ(answer_to_header(w.server.port(), h, k100MB), 403u) << h.host << " " << h.origin;
  }
  // Past the cap even with the token: refused before the body is read.
  EXPECT_EQ(answer_to_header(w.server.port(), g, k100MB), 413u);
  // A refused call whose body did arrive still gets its answer.
  EXPECT_EQ(w.send(http::verb::post, "/call", {g.host, g.origin, ""}, std::string(300'000, ' ')).status, 403u);
  // A large call under the cap is read and run.
  const std::string text(8u << 20, 'a');
  const auto status = w.call("app_status", {{"unused", text}});
  EXPECT_EQ(status["ok"], true) << status.dump().substr(0, 200);
}

}  // namespace
}  // namespace tessary::test_host
