/*
 * Tests the background work at two levels. The tables and the schedule test feed plain values to
 * should_lock, should_sync and UpdateSchedule. The fixture tests drive a real BackgroundLoop
 * through run_cycle and check_lock, with the clock and the idle source moved by hand. The last
 * test lets the loop run on its own short timings, to show that locking does not wait for a busy
 * cycle.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

#include "app/background/background_loop.h"
#include "app/tests/state/state_fixture.h"
#include "tests/support/wait_until.h"

namespace tessary::app::background {
namespace {

using namespace std::chrono_literals;
using app::testing::kProfileId;

TEST(ShouldLock, Table) {
  struct Case {
    const char* name;
    // In order: vault unlocked, limit in minutes, the rule to lock with the session, idle seconds,
    // session locked.
    LockInputs in;
    bool locks;
  };
  // The last row needs a 64-bit product: 4,000,000,000 minutes are 240,000,000,000 s, one more
  // than the idle time. In 32 bits the limit would wrap to 3,776,798,720 s and the vault would
  // lock.
  const Case cases[] = {
      {"locked vault", {false, 1, true, 10'000, true}, false},
      {"0 minutes counts as one: 59 s", {true, 0, false, 59, false}, false},
      {"0 minutes counts as one: 60 s", {true, 0, false, 60, false}, true},
      {"idle exactly at the limit", {true, 10, false, 600, false}, true},
      {"idle just under the limit", {true, 10, false, 599, false}, false},
      {"unreadable idle counts as 0", {true, 1, false, std::nullopt, false}, false},
      {"session locked, rule on", {true, 10, true, 0, true}, true},
      {"session locked, rule off", {true, 10, false, 0, true}, false},
      {"session locked, rule off, idle long", {true, 10, false, 600, true}, true},
      {"large limit in 64 bits", {true, 4'000'000'000u, false, 239'999'999'999ull, false}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(should_lock(c.in), c.locks) << c.name;
}

TEST(ShouldSync, Table) {
  // Far enough from zero that the last row can step an hour back.
  const Clock::time_point t0{std::chrono::hours(100)};
  struct Case {
    const char* name;
    // In order: vault unlocked, account vault, last status, sync requested, time of the last sync,
    // now, interval in minutes.
    SyncInputs in;
    bool syncs;
  };
  // A status of needs_login wins over both a request and a missing last sync. Five minutes are 300
  // s, and the limit itself counts as reached. A clock behind the last sync means waiting, not
  // syncing.
  const Case cases[] = {
      {"locked", {false, true, "ok", true, std::nullopt, t0, 5}, false},
      {"local vault", {true, false, "ok", true, std::nullopt, t0, 5}, false},
      {"never synced", {true, true, "idle", false, std::nullopt, t0, 5}, true},
      {"needs_login suppresses", {true, true, "needs_login", false, std::nullopt, t0, 5}, false},
      {"needs_login suppresses a request too", {true, true, "needs_login", true, t0, t0, 5}, false},
      {"requested", {true, true, "ok", true, t0, t0 + 1s, 5}, true},
      {"interval not yet", {true, true, "ok", false, t0, t0 + 299s, 5}, false},
      {"interval reached", {true, true, "ok", false, t0, t0 + 300s, 5}, true},
      {"0 minutes counts as one", {true, true, "ok", false, t0, t0 + 60s, 0}, true},
      {"0 minutes: 59 s", {true, true, "ok", false, t0, t0 + 59s, 0}, false},
      {"clock before the last sync", {true, true, "offline", false, t0, t0 - 1h, 1}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(should_sync(c.in), c.syncs) << c.name;
}

TEST(UpdateSchedule, FirstAfterAMinuteThenEverySixHoursFromEachStart) {
  const Clock::time_point start{std::chrono::seconds(5)};  // a machine started moments ago
  UpdateSchedule schedule(start);
  EXPECT_FALSE(schedule.due(start + 59s));
  EXPECT_TRUE(schedule.due(start + 60s));
  // The check begins a second after it was due, and the six hours (21,600 s) run from that real
  // start, not from the planned one.
  const auto began = start + 61s;
  schedule.checked(began);
  EXPECT_FALSE(schedule.due(began + 21'599s));
  EXPECT_TRUE(schedule.due(began + 21'600s));
}

class BackgroundLoopTest : public app::testing::StateTest {
 protected:
  // The loop holds this by reference, so a test changes what the loop sees by setting its members.
  app::test::FakeIdle idle;
};

TEST_F(BackgroundLoopTest, CycleChecksUpdatesOnSchedule) {
  int checks = 0;
  // Hour-long timings keep the loop's own rounds out of the way, so the counts below come from the
  // run_cycle calls.
  auto loop = BackgroundLoop::start(
      *state, idle,
      [&](AppState&) -> AppResult<void> {
        ++checks;
        return std::unexpected(AppError::make("NETWORK", "sem rede"));
      },
      LoopTimings{1h, 1h});
  loop->run_cycle();
  EXPECT_EQ(checks, 0);
  clock->advance(60s);
  loop->run_cycle();
  EXPECT_EQ(checks, 1);
  // One second short of six hours after the check at 60 s.
  clock->advance(6h - 1s);
  loop->run_cycle();
  EXPECT_EQ(checks, 1);  // a failed check waits its regular turn
  clock->advance(1s);
  loop->run_cycle();
  EXPECT_EQ(checks, 2);
  loop->stop();
}

TEST_F(BackgroundLoopTest, CycleSyncsAnUnlockedAccountVault) {
  auto loop = BackgroundLoop::start(*state, idle, {}, LoopTimings{1h, 1h});
  unlock_account();
  // With a token already cached, the sync has no need to fetch one first.
  state->sessions().cache_access_token(kProfileId, crypto::SecretText("at-0"), 3600);
  answer_empty_sync();
  loop->run_cycle();  // never synced
  EXPECT_EQ(server.requests_to("GET", "/api/sync").size(), 1u);
  loop->run_cycle();  // within the interval
  EXPECT_EQ(server.requests_to("GET", "/api/sync").size(), 1u);
  // The clock has not moved since the first sync, so the request alone brings the next one.
  state->sync_coordinator().request_sync();
  loop->run_cycle();
  EXPECT_EQ(server.requests_to("GET", "/api/sync").size(), 2u);
  loop->stop();
}

TEST_F(BackgroundLoopTest, LockCheckLocksTheIdleVault) {
  auto loop = BackgroundLoop::start(*state, idle, {}, LoopTimings{1h, 1h});
  // Zero counts as one minute, which puts the limit between the 59 and 60 seconds tried below.
  ASSERT_TRUE(state->config().update([](AppConfig& c) { c.auto_lock_minutes = 0; }));
  unlock_account();
  idle.idle = 59;
  EXPECT_FALSE(loop->check_lock());
  idle.idle = 60;
  EXPECT_TRUE(loop->check_lock());
  EXPECT_FALSE(state->sessions().current());
  EXPECT_FALSE(loop->check_lock());  // nothing left to lock
  loop->stop();
}

// A cycle stuck in a long update check or sync must not hold the auto-lock back.
TEST_F(BackgroundLoopTest, AutoLockRunsWhileACycleIsBusy) {
  // Shared with the check, which may still be waking up on the loop's thread
  // after the test body has returned.
  struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    bool in_check = false;
  };
  const auto gate = std::make_shared<Gate>();
  auto loop = BackgroundLoop::start(
      *state, idle,
      [gate](AppState&) -> AppResult<void> {
        // The wait below gives the mutex up while it blocks, which lets the test take it to read
        // in_check and set release.
        std::unique_lock lock(gate->m);
        gate->in_check = true;
        gate->cv.notify_all();
        gate->cv.wait(lock, [&] { return gate->release; });
        return {};
      },
      LoopTimings{20ms, 20ms});
  // Makes the first update check due, so the loop's next round enters the callback and blocks
  // there.
  clock->advance(60s);
  {
    std::unique_lock lock(gate->m);
    gate->cv.wait(lock, [&] { return gate->in_check; });
  }
  // Unlocked only after the check is known to be blocked, so the lock that follows cannot come
  // before the cycle got busy.
  unlock_account();
  idle.locked = true;
  (void)tessary::test::wait_until([&] { return !state->sessions().current(); });
  // Looked at before the gate opens, while the check is still held.
  EXPECT_FALSE(state->sessions().current());
  {
    std::scoped_lock lock(gate->m);
    // The flag stays set, so a check that reaches its wait later passes straight through.
    gate->release = true;
  }
  gate->cv.notify_all();
  loop->stop();
}

}  // namespace
}  // namespace tessary::app::background
