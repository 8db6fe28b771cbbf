/*
 * Runs the real hub task against a local hub double that serves both the HTTP requests and the
 * socket. The task fetches a ticket, opens the connection with it and turns incoming notices into
 * events or delayed work. ManualHubWaits holds back the retry pauses and the delayed work until a
 * test lets them go, so minutes of backoff pass at once. Handshake, keep-alive and silence limits
 * still run in real time. State shared with the server's threads is guarded by the fixture's
 * mutex.
 */
#include "app/background/hub_supervisor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/tests/state/state_fixture.h"
#include "tests/support/hub_server.h"
#include "tests/support/wait_until.h"

namespace tessary::app::hub_supervisor_test {
namespace {

using namespace std::chrono_literals;
using app::testing::kProfileId;
using app::testing::kTokenPath;
using app::testing::sync_states;
using background::start_hub_task;
using tessary::test::HubServer;
using tessary::test::HubUpgrade;
using tessary::test::RecordedRequest;
using tessary::test::Reply;
using tessary::test::wait_until;

constexpr const char* kTicketPath = "/notifications/hub/ticket";

// A SignalR invocation as JSON text, closed by the record separator 0x1e. Because each record
// carries its own end mark, two can be joined into one text, as in invocation(9) + invocation(2).
std::string invocation(int type) {
  return R"({"type":1,"target":"ReceiveMessage","arguments":[{"type":)" + std::to_string(type) + "}]}\x1e";
}

// The hub's waits, moved by hand: every sleep blocks until the test lets it
// pass (and then moves the monotonic clock by its length); delayed work is
// only kept until the test runs it.
class ManualHubWaits final : public HubWaits {
 public:
  explicit ManualHubWaits(std::shared_ptr<app::test::ManualMonotonicClock> clock) : clock_(std::move(clock)) {}

  bool sleep(std::chrono::milliseconds delay, clients::HubStop& stop) override {
    std::unique_lock lock(mutex_);
    // A sleep's place in the list is its number, and it may pass once released_ is greater. The
    // third sleep has number 2 and waits for the third release.
    const std::size_t mine = sleeps_.size();
    sleeps_.push_back(delay);
    changed_.notify_all();
    // The stop signal has no hook here: looked at every few milliseconds.
    while (released_ <= mine && !stop.stopped()) changed_.wait_for(lock, 5ms);
    // A stop wins over a release, and the clock then stays where it was.
    if (stop.stopped()) return false;
    clock_->advance(delay);
    return true;
  }
  void after(std::chrono::milliseconds delay, std::function<void()> then) override {
    std::scoped_lock lock(mutex_);
    afters_.emplace_back(delay, std::move(then));
    changed_.notify_all();
  }

  // The length of the next sleep, once it has begun; nullopt when none comes.
  std::optional<std::chrono::milliseconds> next_sleep(std::chrono::seconds limit = 20s) {
    std::unique_lock lock(mutex_);
    // Sleeps before released_ have been let go, so the entry at that index is the oldest one still
    // held. Nothing is released here; asking again gives the same sleep.
    if (!changed_.wait_for(lock, limit, [&] { return sleeps_.size() > released_; })) return std::nullopt;
    return sleeps_[released_];
  }
  // A release made before its sleep begins is not lost: that sleep then passes without blocking.
  void release_sleep() {
    std::scoped_lock lock(mutex_);
    ++released_;
    changed_.notify_all();
  }
  // next_sleep, then let it pass.
  std::optional<std::chrono::milliseconds> pass_sleep(std::chrono::seconds limit = 20s) {
    auto delay = next_sleep(limit);
    if (delay) release_sleep();
    return delay;
  }
  // Counts the sleeps ever begun, passed ones included, since the list never shrinks.
  std::size_t sleep_count() {
    std::scoped_lock lock(mutex_);
    return sleeps_.size();
  }
  // The delays of the work scheduled so far; runs it on this thread.
  std::vector<std::chrono::milliseconds> run_afters() {
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> due;
    {
      std::scoped_lock lock(mutex_);
      // Taken out under the lock but run without it: the work may call after(), which locks the
      // same mutex and would hang. Anything scheduled during the run is kept for the next call.
      due = std::move(afters_);
      afters_.clear();
    }
    std::vector<std::chrono::milliseconds> delays;
    for (auto& [delay, then] : due) {
      delays.push_back(delay);
      then();
    }
    return delays;
  }

 private:
  std::shared_ptr<app::test::ManualMonotonicClock> clock_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::chrono::milliseconds> sleeps_;
  // How many sleeps may pass in total, not an index of the last one passed.
  std::size_t released_ = 0;
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> afters_;
};

class HubSupervisorTest : public app::testing::StateTest {
 protected:
  // The services are set before a test starts a task. A test that wants other timings reads them
  // back and changes single members, which keeps the manual waits in place.
  HubSupervisorTest() {
    hub.on_http([this](const RecordedRequest& request) { return answer(request); });
    HubServices services;
    services.client.timings.handshake = 2s;
    services.waits = waits;
    state->hub_tasks().set_services(services);
  }
  // Stops the tasks while the hub and the waits they use still exist; members are destroyed only
  // after this body.
  ~HubSupervisorTest() override { state->hub_tasks().stop(); }

  Reply answer(const RecordedRequest& request) {
    std::scoped_lock lock(mutex);
    // Numbered tickets let a test tell from the Authorization header which request an upgrade
    // belongs to: the second attempt must carry t-2.
    if (request.path == kTicketPath) return Reply::json(200, {{"ticket", "t-" + std::to_string(++tickets)}});
    if (request.path == "/api/sync") {
      ++syncs;
      return Reply::json(200, {{"Profile", {{"Organizations", nlohmann::json::array()}}},
                               {"Folders", nlohmann::json::array()},
                               {"Collections", nlohmann::json::array()},
                               {"Ciphers", nlohmann::json::array()},
                               {"Policies", nlohmann::json::array()}});
    }
    if (request.path == kTokenPath) {
      ++token_requests;
      return token_reply;
    }
    // A path without a scripted answer gets a status that none of the tests expect.
    return Reply::text(418, "unscripted");
  }

  // An unlocked account vault of the hub double's server, its token cached.
  vault::SessionPtr unlock_at_hub() {
    store::Profile profile = account_profile();
    // Sends the HTTP calls and the socket to the same double, so ticket, sync and token requests
    // all land in answer().
    profile.server_url = hub.base_url();
    auto session = unlock(profile);
    state->sessions().cache_access_token(kProfileId, crypto::SecretText("at-0"), 3600);
    return session;
  }
  // Sends the texts, then a Sends notice, and waits until its event shows
  // that everything before it was handled.
  void deliver(const std::vector<std::string>& texts) {
    // Counted before sending, so notices from an earlier deliver cannot satisfy the wait.
    const auto before = count_events("sends-changed");
    for (const auto& text : texts) hub.send_text(text);
    hub.send_text(invocation(10));
    (void)wait_until([&] { return count_events("sends-changed") > before; });
    ASSERT_GT(count_events("sends-changed"), before);
  }
  std::size_t count_events(const std::string& name) {
    std::size_t n = 0;
    for (const auto& e : host.event_names()) n += e == name ? 1 : 0;
    return n;
  }
  int sync_count() {
    std::scoped_lock lock(mutex);
    return syncs;
  }

  HubServer hub{tessary::test::HubServerOptions{.tls = false}};
  std::shared_ptr<ManualHubWaits> waits = std::make_shared<ManualHubWaits>(clock);
  std::mutex mutex;
  int tickets = 0;
  int syncs = 0;
  int token_requests = 0;
  // The default answer refuses the refresh, as for a revoked session. A test in which the session
  // is still good replaces it before starting the task.
  Reply token_reply = Reply::json(400, {{"error", "invalid_grant"}});
};

TEST_F(HubSupervisorTest, ConnectsWithAFreshTicketAndANoticeGivesOneSyncLater) {
  start_hub_task(*state, unlock_at_hub());
  ASSERT_TRUE(hub.wait_for_connections(1));
  const auto ticket_requests = hub.http_requests();
  ASSERT_EQ(ticket_requests.size(), 1u);
  EXPECT_EQ(ticket_requests[0].method, "POST");
  EXPECT_EQ(ticket_requests[0].header("Authorization"), "Bearer at-0");
  EXPECT_EQ(ticket_requests[0].header("X-Tenant-Slug"), "acme");
  EXPECT_EQ(hub.upgrades().at(0).header("Authorization"), "Bearer t-1");
  EXPECT_EQ(hub.upgrades().at(0).target, "/notifications/hub");

  deliver({invocation(0)});
  EXPECT_EQ(sync_count(), 0);  // nothing before the pause
  EXPECT_TRUE(state->hub_tasks().sync_pending());
  // Nothing runs until this call: the notice has only scheduled its sync, 1.5 s ahead, and the
  // work then runs on the test's thread. That is why the count can be read right after it.
  EXPECT_EQ(waits->run_afters(), std::vector<std::chrono::milliseconds>{1500ms});
  EXPECT_EQ(sync_count(), 1);
  EXPECT_FALSE(state->hub_tasks().sync_pending());
  EXPECT_EQ(sync_states(host), (std::vector<std::string>{"syncing", "ok"}));
}

TEST_F(HubSupervisorTest, ABurstOfNoticesGivesOneSyncAndALaterNoticeAnother) {
  start_hub_task(*state, unlock_at_hub());
  ASSERT_TRUE(hub.wait_for_connections(1));
  // Five notices of different types in four texts, all before the delayed sync has run, so they
  // share it.
  deliver({invocation(0), invocation(1), invocation(9) + invocation(2), invocation(5)});
  EXPECT_EQ(waits->run_afters().size(), 1u);
  EXPECT_EQ(sync_count(), 1);

  // The earlier sync has run and is no longer pending, so these two schedule a new one.
  deliver({invocation(3), invocation(3)});
  EXPECT_EQ(waits->run_afters().size(), 1u);
  EXPECT_EQ(sync_count(), 2);
  // Each Sends notice is told on its own.
  EXPECT_EQ(count_events("sends-changed"), 2u);
}

TEST_F(HubSupervisorTest, RefusedConnectionsBackOffAndALongConnectionStartsAfresh) {
  hub.set_upgrade(HubUpgrade::Refuse, 503);
  start_hub_task(*state, unlock_at_hub());
  std::vector<std::chrono::milliseconds> pauses;
  for (int i = 0; i < 7; ++i) {
    pauses.push_back(waits->next_sleep().value_or(0ms));
    // Changed while the seventh sleep is still held. After its release the next attempt could come
    // too early to see the new mode.
    if (i == 6) hub.set_upgrade(HubUpgrade::Accept);  // the attempt after this pause opens
    waits->release_sleep();
  }
  // The pause doubles from 5 s; after 80 s it would be 160 s, but it is capped at 120 s.
  EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{5s, 10s, 20s, 40s, 80s, 120s, 120s}));
  ASSERT_TRUE(hub.wait_for_connections(1));
  // Every attempt asked for a ticket of its own.
  EXPECT_EQ(hub.upgrades().size(), 8u);
  EXPECT_EQ(hub.upgrades().back().header("Authorization"), "Bearer t-8");
  // Moves the monotonic clock while the connection is open, so it counts as having lasted 180 s.
  // That is over the two-minute mark, and the next pause is back at 5 s.
  clock->advance(3min);
  hub.close_connection();
  EXPECT_EQ(waits->pass_sleep(), 5s);
  ASSERT_TRUE(hub.wait_for_connections(2));
  hub.close_connection();  // a short connection: the delays grow again
  EXPECT_EQ(waits->pass_sleep(), 10s);
}

TEST_F(HubSupervisorTest, ASilentHubIsGivenUpAndConnectedAgain) {
  HubServices services = state->hub_tasks().services();
  // Real-time limits: at 40 ms apart, about three keep-alives fit into the 150 ms of silence
  // before the task gives up.
  services.client.timings.keep_alive = 40ms;
  services.client.timings.silence = 150ms;
  state->hub_tasks().set_services(services);
  start_hub_task(*state, unlock_at_hub());
  ASSERT_TRUE(hub.wait_for_connections(1));
  EXPECT_EQ(waits->next_sleep(), 5s);
  EXPECT_GE(hub.received().size(), 3u);  // the handshake and keep-alives until it gave up
  waits->release_sleep();
  ASSERT_TRUE(hub.wait_for_connections(2));
  EXPECT_EQ(hub.upgrades().at(1).header("Authorization"), "Bearer t-2");
}

TEST_F(HubSupervisorTest, AHubThatNeverAnswersTheOpeningIsRetried) {
  HubServices services = state->hub_tasks().services();
  services.client.timings.handshake = 150ms;
  state->hub_tasks().set_services(services);
  // The double takes the upgrade request but leaves it unanswered, so the 150 ms handshake limit
  // ends the attempt.
  hub.set_upgrade(HubUpgrade::Stall);
  start_hub_task(*state, unlock_at_hub());
  EXPECT_EQ(waits->pass_sleep(), 5s);
  EXPECT_EQ(waits->pass_sleep(), 10s);
  EXPECT_EQ(hub.upgrades().size(), 2u);
  EXPECT_EQ(hub.connection_count(), 0u);
}

TEST_F(HubSupervisorTest, ARevokedSessionIsCheckedOnceAndLocksTheVaultAndStopsTheHub) {
  start_hub_task(*state, unlock_at_hub());
  ASSERT_TRUE(hub.wait_for_connections(1));
  // Four notices in three texts, all within one waiting period, lead to a single check 8 s later.
  deliver({invocation(15), invocation(15) + invocation(15), invocation(15)});
  EXPECT_EQ(token_requests, 0);
  EXPECT_EQ(waits->run_afters(), std::vector<std::chrono::milliseconds>{8s});
  // The token endpoint answers invalid_grant, and that refusal, not the notice itself, locks the
  // vault and closes the hub.
  EXPECT_EQ(token_requests, 1);
  EXPECT_FALSE(state->sessions().current());
  EXPECT_EQ(count_events("vault-locked"), 1u);
  ASSERT_TRUE(hub.wait_for_end());
  EXPECT_TRUE(hub.client_closed());
  // Once the task has ended, no further connection can come.
  ASSERT_TRUE(wait_until([&] { return state->hub_tasks().running() == 0; }));
  EXPECT_EQ(hub.connection_count(), 1u);
}

TEST_F(HubSupervisorTest, ARevokedNoticeWhileTheServerStillAcceptsTheSessionChangesNothing) {
  token_reply = Reply::json(200, app::testing::token_answer("at-1", 3600, "rt-1"));
  start_hub_task(*state, unlock_at_hub());
  ASSERT_TRUE(hub.wait_for_connections(1));
  deliver({invocation(15), invocation(15)});
  EXPECT_EQ(waits->run_afters().size(), 1u);
  // The cached token is good for an hour, so using it would have left this count at zero.
  EXPECT_EQ(token_requests, 1);  // asked the server, not the cache
  EXPECT_TRUE(state->sessions().current());
  EXPECT_FALSE(hub.wait_for_end(100ms));
  // The next burst is checked again.
  deliver({invocation(15)});
  EXPECT_EQ(waits->run_afters().size(), 1u);
  EXPECT_EQ(token_requests, 2);
}

TEST_F(HubSupervisorTest, LockingClosesTheConnectionAtOnceAndEndsTheTask) {
  start_hub_task(*state, unlock_at_hub());
  ASSERT_TRUE(hub.wait_for_received(2));  // open: the handshake and a keep-alive went out
  state->lock();
  ASSERT_TRUE(hub.wait_for_end(2s));
  EXPECT_TRUE(hub.client_closed());
  ASSERT_TRUE(wait_until([&] { return state->hub_tasks().running() == 0; }));
  EXPECT_EQ(hub.connection_count(), 1u);
  // A lock ends the task for good, so it must not go through the retry pause that a lost
  // connection gets.
  EXPECT_EQ(waits->sleep_count(), 0u);  // ended without a pause
}

TEST_F(HubSupervisorTest, ANewStartReplacesTheHubAndALocalVaultStartsNone) {
  auto session = unlock_at_hub();
  start_hub_task(*state, session);
  ASSERT_TRUE(hub.wait_for_connections(1));
  // Same session, second start: the old task is stopped and a new connection opened. Both may run
  // for a moment, hence the wait for a count of one.
  start_hub_task(*state, session);
  ASSERT_TRUE(hub.wait_for_connections(2));
  // The replaced task has ended; only the new one runs.
  ASSERT_TRUE(wait_until([&] { return state->hub_tasks().running() == 1; }));
  EXPECT_EQ(hub.connection_count(), 2u);

  auto local = app::test::unlocked_session("22222222-2222-4222-8222-222222222222");
  state->install_session(local);
  // Starting with a local vault still ends the account's task; it just opens nothing in its place,
  // so the connection count stays at two.
  start_hub_task(*state, local);
  ASSERT_TRUE(hub.wait_for_end(2s));
  ASSERT_TRUE(wait_until([&] { return state->hub_tasks().running() == 0; }));
  EXPECT_EQ(hub.connection_count(), 2u);
}

TEST(HubBackoff, DoublesUpToTwoMinutesAndResetsAfterALongConnection) {
  background::HubBackoff backoff;
  // One backoff object runs through all the steps, so their order matters. A connection of exactly
  // 120 s does not reset the pause, while 121 s does.
  const struct {
    std::chrono::seconds lasted;
    std::chrono::seconds pause;
  } steps[] = {{0s, 5s},   {0s, 10s},    {0s, 20s},  {0s, 40s},  {0s, 80s}, {0s, 120s},
               {0s, 120s}, {120s, 120s}, {121s, 5s}, {10s, 10s}, {180s, 5s}};
  for (const auto& step : steps) EXPECT_EQ(backoff.next(step.lasted), step.pause) << step.lasted.count();
}

}  // namespace
}  // namespace tessary::app::hub_supervisor_test
