/*
 * Runs the sync entry point of the application state against a scripted HTTP server and checks
 * what the caller, the host and the coordinator each see of the outcome. A run that passes the
 * guards publishes "syncing", does its work and publishes a final state; the returned value, the
 * stored status and the event list are held against one another. Two clocks are in play: wall
 * gives the timestamp in last_sync_at, clock the moment kept by last_sync(). Code that reads
 * host.events directly takes host.mutex first.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/state/sync_run.h"
#include "app/tests/state/state_fixture.h"
#include "store/lan_notices.h"
#include "tests/support/wait_until.h"

namespace tessary::app::testing {
namespace {

using namespace std::chrono_literals;
using tessary::test::Reply;

constexpr const char* kSyncPath = "/api/sync";

class SyncRunTest : public StateTest {
 protected:
  // An unlocked account vault whose access token is already cached.
  vault::SessionPtr ready() {
    auto session = unlock_account();
    state->sessions().cache_access_token(kProfileId, crypto::SecretText("at-0"), 3600);
    return session;
  }
};

// The code is matched whole, case and spaces included: "network" and "NETWORK " both come out as
// "error", not "offline".
TEST(SyncStateForCode, ByExactCode) {
  const std::pair<const char*, const char*> cases[] = {
      {"NETWORK", "offline"},
      {"SESSION_EXPIRED", "needs_login"},
      {"TENANT_MISMATCH", "needs_login"},
      {"READ_ONLY", "blocked"},
      {"STORE", "error"},
      {"API", "error"},
      {"network", "error"},
      {"NETWORK ", "error"},
      {"", "error"},
  };
  for (const auto& [code, state] : cases) EXPECT_EQ(sync_state_for_code(code), state) << code;
}

TEST_F(SyncRunTest, GuardsTurnAwayWithoutAnyEvent) {
  auto locked = state->run_sync();
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error(), AppError::make("LOCKED", "O cofre está bloqueado"));

  unlock(account_profile(false));
  auto local = state->run_sync();
  ASSERT_FALSE(local);
  EXPECT_EQ(local.error(), AppError::make("SYNC_DISABLED", "Este cofre não sincroniza com a Conta Tessary"));

  EXPECT_TRUE(sync_states(host).empty());
  EXPECT_EQ(state->sync_coordinator().sync_status(), SyncStatus{});
  EXPECT_FALSE(state->sync_coordinator().last_sync());
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(SyncRunTest, SuccessfulRunReportsAndStartsThePostUnlockWorkOnce) {
  ready();
  answer_empty_sync();
  // The post-unlock work the run starts finds nothing to enrol and keeps its flag.
  server.on("GET", "/api/organizations/admin-recovery/auto-enroll-pending",
            Reply::json(200, nlohmann::json{{"data", nlohmann::json::array()}}));
  // The flag is raised beforehand so that finding it down at the end shows the run cleared it;
  // without this line that check could hold even if the run ignored the flag.
  state->sync_coordinator().request_sync();
  auto done = state->run_sync();
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_EQ(done->state, "ok");
  EXPECT_EQ(done->last_sync_at, store::now_rfc3339(*wall));
  EXPECT_FALSE(done->message);
  EXPECT_EQ(done->report, store::SyncReport{});
  EXPECT_EQ(state->sync_coordinator().sync_status(), *done);
  EXPECT_EQ(sync_states(host), (std::vector<std::string>{"syncing", "ok"}));
  {
    std::scoped_lock lock(host.mutex);
    // Sent as the status writer writes it, keys in their order.
    EXPECT_EQ(host.events.back().second, done->to_json());
  }
  EXPECT_FALSE(state->sync_coordinator().sync_requested());
  EXPECT_EQ(state->sync_coordinator().last_sync(), clock->now());
  EXPECT_TRUE(state->sync_coordinator().post_unlock_started());
}

// A 500 reply fails the run after it has begun, so last_sync() is still recorded, while the
// post-unlock work waits for a run that succeeds.
TEST_F(SyncRunTest, FailedRunStartsNoPostUnlockWork) {
  ready();
  server.on("GET", kSyncPath, Reply::json(500, {{"message", "falha interna"}}));
  ASSERT_FALSE(state->run_sync());
  EXPECT_FALSE(state->sync_coordinator().post_unlock_started());
  EXPECT_EQ(state->sync_coordinator().last_sync(), clock->now());  // set whatever the outcome
}

TEST_F(SyncRunTest, SecondCallerGetsTheRunningStatusAtOnce) {
  ready();
  Reply slow = Reply::json(200, {{"Profile", {{"Organizations", nlohmann::json::array()}}},
                                 {"Folders", nlohmann::json::array()},
                                 {"Collections", nlohmann::json::array()},
                                 {"Ciphers", nlohmann::json::array()},
                                 {"Policies", nlohmann::json::array()}});
  slow.delay = 400ms;
  server.on("GET", kSyncPath, slow);
  std::thread first([&] { EXPECT_TRUE(state->run_sync()); });
  // The first event shows that the thread's run is under way. Calling sooner could let this thread
  // start the run itself, and the two roles would be swapped.
  EXPECT_TRUE(tessary::test::wait_until([&] { return !sync_states(host).empty(); }));
  auto second = state->run_sync();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->state, "syncing");
  EXPECT_EQ(sync_states(host), std::vector<std::string>{"syncing"});
  first.join();
  EXPECT_EQ(sync_states(host), (std::vector<std::string>{"syncing", "ok"}));
  EXPECT_EQ(server.requests_to("GET", kSyncPath).size(), 1u);
}

TEST_F(SyncRunTest, OfflineKeepsTheLastSuccessAndSyncingKeepsTheMessage) {
  ready();
  answer_empty_sync();
  auto ok = state->run_sync();
  ASSERT_TRUE(ok);

  server.on("GET", kSyncPath, Reply::dropped());
  // An hour passes so that a failed run that stamped its own time would give a last_sync_at
  // different from the successful one.
  wall->advance(1h);
  auto offline = state->run_sync();
  ASSERT_FALSE(offline);
  EXPECT_EQ(offline.error().code, "NETWORK");
  const SyncStatus stored = state->sync_coordinator().sync_status();
  EXPECT_EQ(stored.state, "offline");
  EXPECT_EQ(stored.message, offline.error().message);
  EXPECT_EQ(stored.last_sync_at, ok->last_sync_at);
  EXPECT_EQ(stored.report, ok->report);

  {
    std::scoped_lock lock(host.mutex);
    host.events.clear();
  }
  ASSERT_FALSE(state->run_sync());
  std::vector<nlohmann::json> events;
  {
    std::scoped_lock lock(host.mutex);
    for (const auto& e : host.events) events.push_back(nlohmann::json::parse(e.second));
  }
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].at("state"), "syncing");
  // The old message stays in the status while the new attempt runs, instead of being blanked at
  // its start.
  EXPECT_EQ(events[0].at("message"), offline.error().message);
}

// A 401 from the sync request becomes SESSION_EXPIRED, which maps to "needs_login". The token
// cached by ready() is still within its 3600 seconds, so its absence at the end comes from the
// refusal and not from age.
TEST_F(SyncRunTest, RefusedSessionNeedsLoginAndEmptiesTheCachedToken) {
  ready();
  server.on("GET", kSyncPath, Reply::empty(401));
  auto failed = state->run_sync();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, "SESSION_EXPIRED");
  EXPECT_EQ(state->sync_coordinator().sync_status().state, "needs_login");
  EXPECT_EQ(state->sync_coordinator().sync_status().message, failed.error().message);
  EXPECT_FALSE(state->sessions().valid_cached_token(kProfileId));
}

TEST_F(SyncRunTest, CountsPendingAndConflictedItems) {
  const store::SyncState states[] = {store::SyncState::pending_create, store::SyncState::pending_update,
                                     store::SyncState::pending_delete, store::SyncState::conflict,
                                     store::SyncState::synced,         store::SyncState::local};
  auto saved = store->save_profile(account_profile());
  ASSERT_TRUE(saved);
  int n = 0;
  for (auto s : states) {
    store::CipherRecord c = store::testing::make_cipher(kProfileId, "item-" + std::to_string(++n));
    c.sync_state = s;
    ASSERT_TRUE(store->save_cipher(c));
  }
  // The pair is (pending, conflicted): create, update and delete make 3, the one conflict makes 1,
  // and the synced and local items count in neither.
  EXPECT_EQ(SyncCoordinator::count_pending_changes(*store, kProfileId),
            std::make_pair(std::uint64_t{3}, std::uint64_t{1}));
  EXPECT_EQ(SyncCoordinator::count_pending_changes(*store, "33333333-3333-4333-8333-333333333333"),
            std::make_pair(std::uint64_t{0}, std::uint64_t{0}));
}

// The second store plays the other computer. A busy run is a success with its own state, not an
// error, and unlike a failed run it leaves last_sync() unset; it also sends no sync request.
TEST_F(SyncRunTest, AnotherComputerHoldingTheWorkspaceLockMakesItBusy) {
  if (!use_postgres()) GTEST_SKIP() << "sem cluster PostgreSQL de teste";
  ready();
  answer_empty_sync();
  store::Store other = second_postgres_store();
  {
    auto held = store::try_lan_sync_lock(other, kProfileId);
    // Two questions in one: held says the lock could be asked for, *held that it was granted. The
    // lock lasts as long as held does, hence the inner block.
    ASSERT_TRUE(held && *held);
    auto busy = state->run_sync();
    ASSERT_TRUE(busy) << busy.error().message;
    EXPECT_EQ(busy->state, "busy");
    EXPECT_EQ(busy->message, "Outro computador está sincronizando este cofre agora");
    EXPECT_EQ(sync_states(host), (std::vector<std::string>{"syncing", "busy"}));
    EXPECT_FALSE(state->sync_coordinator().last_sync());
    EXPECT_EQ(server.requests_to("GET", kSyncPath).size(), 0u);
  }
  // Released by the other computer: this one syncs, and lets go afterwards.
  auto ok = state->run_sync();
  ASSERT_TRUE(ok) << ok.error().message;
  EXPECT_EQ(ok->state, "ok");
  {
    auto again = store::try_lan_sync_lock(other, kProfileId);
    ASSERT_TRUE(again);
    EXPECT_TRUE(*again);
  }
  other.close();
}

}  // namespace
}  // namespace tessary::app::testing
