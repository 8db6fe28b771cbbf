/*
 * Runs run_hub against a local hub server and checks its whole life: the opening, the notices
 * handed on, the time limits and the ways it ends. HubRun puts the blocking call on its own
 * thread, so a test can steer the server and the run's flags meanwhile and then collect the result
 * with outcome(). An orderly close, a stop or a callback that returns false ends in success;
 * refusals, time-outs and dropped connections end in an error text. Tests wait for the server to
 * see a connection or message before acting on it, which keeps the two threads in step.
 */
#include "clients/hub_client.h"

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/hub_server.h"

namespace tessary::clients {
namespace {

using namespace std::chrono_literals;
using test::HubServer;
using test::HubServerOptions;
using test::HubUpgrade;
using Outcome = std::expected<void, std::string>;

// One hub message as JSON, ended by the 0x1E record separator. Because each carries its own end,
// several can be joined into one text frame, as invocation(3) + invocation(11) does.
std::string invocation(int type) {
  return R"({"type":1,"target":"ReceiveMessage","arguments":[{"type":)" + std::to_string(type) + "}]}\x1e";
}

// A run_hub call on a thread of its own, with its notices recorded.
class HubRun {
 public:
  HubRun(std::string url, const HubClientOptions& options, std::string ticket = "t-1") {
    // Started in the body, after every member is built, because the new thread uses this object's
    // lock, list, flags and stop at once. The options are copied into the lambda, so a temporary
    // passed by the caller may go away.
    result_ = std::async(std::launch::async, [this, url = std::move(url), options, ticket = std::move(ticket)] {
      return run_hub(
          url, ticket,
          [this](HubNotice notice) {
            // The notice arrives on the run's thread while notices() may read on the test's. It is
            // recorded before keep_going is read, so the notice that ends a run is still in the
            // list.
            std::scoped_lock lock(mutex_);
            notices_.push_back(notice);
            return keep_going.load();
          },
          [this] { return current.load(); }, options, &stop);
    });
  }
  ~HubRun() {
    // Stop comes first, or the wait could last as long as the connection. The valid() check is
    // needed because a collected outcome() leaves the future empty, and waiting on an empty future
    // is undefined.
    stop.stop();
    if (result_.valid()) result_.wait();
  }
  // The outcome, or a failure naming the wait when it takes too long.
  Outcome outcome(std::chrono::seconds limit = 20s) {
    // A time-out leaves the future in place, so the destructor can still stop the run and wait for
    // it. Once a result has been taken, neither outcome() nor running() may be called again.
    if (result_.wait_for(limit) != std::future_status::ready) return std::unexpected(std::string("still running"));
    return result_.get();
  }
  [[nodiscard]] bool running() { return result_.wait_for(0s) != std::future_status::ready; }
  std::vector<HubNotice> notices() {
    std::scoped_lock lock(mutex_);
    return notices_;
  }

  std::atomic<bool> keep_going{true};
  std::atomic<bool> current{true};
  HubStop stop;

 private:
  std::mutex mutex_;
  std::vector<HubNotice> notices_;
  std::future<Outcome> result_;
};

HubClientOptions trusting(const HubServer& server, HubTimings timings = {}) {
  return HubClientOptions{.timings = timings, .ca_file = server.ca_file()};
}

TEST(RunHub, OpensWithTheTicketAndHandsOnNoticesUntilTheServerCloses) {
  HubServer server;
  HubRun run(server.hub_url(), trusting(server), "t-1");
  ASSERT_TRUE(server.wait_for_connections(1));
  // The handshake, then at once the first keep-alive, before anything was received.
  ASSERT_TRUE(server.wait_for_received(2));
  EXPECT_EQ(server.received()[0], kHubHandshake);
  EXPECT_EQ(server.received()[1], kHubKeepAlive);
  const auto upgrade = server.upgrades().at(0);
  EXPECT_EQ(upgrade.target, "/notifications/hub");
  EXPECT_EQ(upgrade.header("Authorization"), "Bearer t-1");
  EXPECT_EQ(upgrade.header("Host"), server.hub_url().substr(6, server.hub_url().find('/', 6) - 6));
  EXPECT_EQ(upgrade.header("Sec-WebSocket-Version"), "13");
  EXPECT_FALSE(upgrade.has_header("User-Agent"));
  EXPECT_FALSE(upgrade.has_header("Sec-WebSocket-Protocol"));

  // Three records in one frame must give three notices in order: 3 is Sync, 11 is SendsChanged, 15
  // is SessionRevoked. With 7 giving Sync again, four notices are expected; the binary frame and
  // the keep-alive add none.
  server.send_text(invocation(3) + invocation(11) + invocation(15));
  server.send_binary(invocation(0));  // binary frames are not read
  server.send_text(std::string(kHubKeepAlive));
  server.send_text(invocation(7));
  server.close_connection();
  auto outcome = run.outcome();
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(run.notices(), (std::vector<HubNotice>{HubNotice::Sync, HubNotice::SendsChanged, HubNotice::SessionRevoked,
                                                   HubNotice::Sync}));
}

TEST(RunHub, RefusedOrUntrustedOpeningsFail) {
  HubServer server;
  server.set_upgrade(HubUpgrade::Refuse, 401);
  auto refused = HubRun(server.hub_url(), trusting(server)).outcome();
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("401"), std::string::npos) << refused.error();

  // The test CA is not among the system's authorities.
  server.set_upgrade(HubUpgrade::Accept);
  const auto began = std::chrono::steady_clock::now();
  auto untrusted = HubRun(server.hub_url(), HubClientOptions{}).outcome();
  ASSERT_FALSE(untrusted);
  EXPECT_NE(untrusted.error().find("certificate verify failed"), std::string::npos) << untrusted.error();
  // Ends at once: no time-out of the opening is left waiting.
  EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
  // Neither the refused nor the untrusted opening may count as a hub connection.
  EXPECT_EQ(server.connection_count(), 0u);
}

TEST(RunHub, AddressAndTicketAreCheckedBeforeConnecting) {
  HubServer server(HubServerOptions{.tls = false});
  // Searching from the end finds the colon before the port, not the one after the scheme; the
  // colon is kept, so the text can follow the host directly.
  const std::string port = server.base_url().substr(server.base_url().rfind(':'));
  // Control characters in the ticket, here a newline and 0x7F, are refused because the ticket is
  // sent in a header. The http and https addresses name a live port, so the zero TCP count below
  // shows they were refused without connecting.
  const struct {
    std::string url;
    std::string ticket;
    std::string expected;  // empty: any failure
  } cases[] = {
      {"not a url", "t", "endereço do hub inválido"},
      {"ws:///notifications/hub", "t", "endereço do hub inválido"},
      {"ws://127.0.0.1" + port + "/notifications/hub", "t\nx", "ticket do hub inválido"},
      {"ws://127.0.0.1" + port + "/notifications/hub", std::string("t\x7f"), "ticket do hub inválido"},
      {"HTTPS://127.0.0.1" + port + "/notifications/hub", "t", ""},
      {"http://127.0.0.1" + port + "/notifications/hub", "t", ""},
  };
  for (const auto& c : cases) {
    auto outcome = HubRun(c.url, HubClientOptions{}, c.ticket).outcome();
    ASSERT_FALSE(outcome) << c.url;
    if (!c.expected.empty()) {
      EXPECT_EQ(outcome.error(), c.expected) << c.url;
    }
  }
  EXPECT_EQ(server.tcp_connection_count(), 0u);
  // A tab is allowed in the ticket.
  HubRun tab(server.hub_url(), HubClientOptions{}, "t\tx");
  ASSERT_TRUE(server.wait_for_connections(1));
  EXPECT_EQ(server.upgrades().at(0).header("Authorization"), "Bearer t\tx");
}

TEST(RunHub, AServerThatAcceptsButNeverAnswersTimesOut) {
  // Only the handshake limit is short. Ending within 3 s therefore shows that it fired, and not
  // the 5 s connect limit.
  const HubTimings quick{.keep_alive = 15s, .silence = 45s, .connect = 5s, .handshake = 300ms};
  for (const bool tls : {true, false}) {
    HubServer server(HubServerOptions{.tls = tls});
    server.set_upgrade(HubUpgrade::Mute);
    const auto began = std::chrono::steady_clock::now();
    auto outcome = HubRun(server.hub_url(), trusting(server, quick)).outcome();
    ASSERT_FALSE(outcome) << tls;
    // The same silent server is met at different stages: with TLS the run is stuck in the TLS
    // handshake, without it in the WebSocket upgrade, and each has its own text.
    EXPECT_EQ(outcome.error(),
              tls ? "tempo esgotado no TLS do hub de notificações" : "tempo esgotado na abertura do WebSocket do hub");
    EXPECT_LT(std::chrono::steady_clock::now() - began, 3s);
    EXPECT_EQ(server.tcp_connection_count(), 1u);
  }
}

TEST(RunHub, StopEndsAnOpeningThatHangs) {
  HubServer server(HubServerOptions{.tls = false});
  server.set_upgrade(HubUpgrade::Mute);
  HubRun run(server.hub_url(), HubClientOptions{});
  // Waits for the TCP connection, so the stop lands in the middle of the opening and not before
  // it.
  ASSERT_TRUE(server.wait_for_tcp_connections(1));
  run.stop.stop();
  auto outcome = run.outcome(5s);
  EXPECT_TRUE(outcome) << outcome.error();
}

TEST(RunHub, SilenceEndsTheConnectionWhileKeepAlivesGoOut) {
  HubServer server(HubServerOptions{.tls = false});
  HubRun run(server.hub_url(), trusting(server, {.keep_alive = 40ms, .silence = 200ms}));
  auto outcome = run.outcome();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "o hub de notificações parou de responder");
  const auto sent = server.received();
  // The server never speaks, so the run lasts about 200 ms. The handshake, the immediate
  // keep-alive and ticks at 40, 80, 120 and 160 ms make six messages; asking for five leaves room
  // for one late tick.
  ASSERT_GE(sent.size(), 5u);  // the handshake and a keep-alive at every tick
  for (std::size_t i = 1; i < sent.size(); ++i) EXPECT_EQ(sent[i], kHubKeepAlive);
}

TEST(RunHub, PingsFromTheServerCountAsTraffic) {
  HubServer server(HubServerOptions{.tls = false});
  HubRun run(server.hub_url(), trusting(server, {.keep_alive = 50ms, .silence = 400ms}));
  ASSERT_TRUE(server.wait_for_connections(1));
  // Twenty pings 50 ms apart last about a second, more than twice the 400 ms silence limit. The
  // run can only survive that if pings restart the silence count.
  for (int i = 0; i < 20; ++i) {
    server.send_ping();
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(run.running());
  run.stop.stop();
  auto outcome = run.outcome();
  EXPECT_TRUE(outcome) << outcome.error();
  ASSERT_TRUE(server.wait_for_end());
  EXPECT_TRUE(server.client_closed());
}

TEST(RunHub, CallbacksThatSayStopCloseTheConnectionWithSuccess) {
  {
    HubServer server(HubServerOptions{.tls = false});
    HubRun run(server.hub_url(), trusting(server, {.keep_alive = 50ms}));
    ASSERT_TRUE(server.wait_for_received(2));
    // The server sends nothing here, so the run has to ask this flag on its own and not just when
    // a message comes in.
    run.current.store(false);
    auto outcome = run.outcome();
    EXPECT_TRUE(outcome) << outcome.error();
    ASSERT_TRUE(server.wait_for_end());
    EXPECT_TRUE(server.client_closed());
  }
  {
    HubServer server(HubServerOptions{.tls = false});
    HubRun run(server.hub_url(), trusting(server));
    ASSERT_TRUE(server.wait_for_received(2));
    run.keep_going.store(false);
    // Both records travel in one frame, so the refusal given for the first must also discard what
    // was already received behind it.
    server.send_text(invocation(1) + invocation(2));  // the second is dropped
    auto outcome = run.outcome();
    EXPECT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(run.notices(), std::vector<HubNotice>{HubNotice::Sync});
    ASSERT_TRUE(server.wait_for_end());
    EXPECT_TRUE(server.client_closed());
  }
}

TEST(RunHub, ADroppedConnectionIsAFailure) {
  HubServer server;
  HubRun run(server.hub_url(), trusting(server));
  ASSERT_TRUE(server.wait_for_received(2));
  server.drop_connection();
  auto outcome = run.outcome();
  ASSERT_FALSE(outcome);
  // outcome() reports its own time-out as an error too, so without this check a run that hung
  // would pass as a failed connection.
  EXPECT_NE(outcome.error(), "still running");
}

}  // namespace
}  // namespace tessary::clients
