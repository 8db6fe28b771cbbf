// The connection pool with scripted connections: limits, fair waiting,
// time-outs, health checks and clean hand-back.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "store/log.h"
#include "store/sql/pool.h"
#include "tests/support/wait_until.h"

namespace tessary::store::sql {
namespace {

using namespace std::chrono_literals;

// Shared by a test, its connection factory and the fakes, which keep a reference to it. Each test
// declares it before the pool, so it is destroyed after it. The fields are atomic because waiter
// and closer threads reach them through the pool.
struct Script {
  std::atomic<int> made{0};
  std::atomic<int> alive{0};
  std::atomic<bool> refuse{false};
  std::atomic<bool> sick{false};
  std::atomic<int> rollbacks{0};
};

class FakeConnection final : public Connection {
 public:
  FakeConnection(Script& s, int id) : s_(s), id_(id) { ++s_.alive; }
  ~FakeConnection() override { --s_.alive; }
  StoreKind kind() const override { return StoreKind::Sqlite; }
  // Returns the connection's own number as the affected-row count, which is how id_of tells
  // connections apart. Only the exact texts BEGIN and ROLLBACK move the transaction flag; a COMMIT
  // would leave it set.
  StoreResult<std::uint64_t> execute(std::string_view sql, const Params&) override {
    if (sql == "BEGIN") in_tx_ = true;
    if (sql == "ROLLBACK") {
      ++s_.rollbacks;
      in_tx_ = false;
    }
    return static_cast<std::uint64_t>(id_);
  }
  StoreResult<Rows> fetch_all(std::string_view, const Params&) override { return Rows{}; }
  bool ping() override { return !s_.sick; }
  bool in_transaction() const override { return in_tx_; }

 private:
  Script& s_;
  int id_;
  bool in_tx_ = false;
};

std::shared_ptr<Pool> make_pool(Script& s, std::size_t max, std::chrono::milliseconds timeout = 2s) {
  PoolOptions o;
  o.max_connections = max;
  o.acquire_timeout = timeout;
  return Pool::create(o, [&s]() -> StoreResult<std::unique_ptr<Connection>> {
    // Checked before the counter is raised, so a refused attempt does not count as made.
    if (s.refuse) return std::unexpected(StoreError::db("recusada"));
    // Numbers start at 1: the first connection gets id 1 and a replacement gets id 2.
    return std::unique_ptr<Connection>(std::make_unique<FakeConnection>(s, ++s.made));
  });
}

int id_of(PooledConnection& c) { return static_cast<int>(c.execute("id").value()); }

TEST(Pool, MakesConnectionsOnDemandAndReusesThem) {
  Script s;
  auto pool = make_pool(s, 3);
  EXPECT_EQ(pool->size(), 0u);
  int first;
  {
    // The inner scope ends the borrow, so the next acquire finds this connection idle and made
    // stays at 1.
    auto c = pool->acquire().value();
    first = id_of(c);
  }
  auto again = pool->acquire().value();
  EXPECT_EQ(id_of(again), first);
  EXPECT_EQ(s.made.load(), 1);
}

TEST(Pool, NeverExceedsItsMaximumAndTimesOut) {
  Script s;
  auto pool = make_pool(s, 2, 150ms);
  auto a = pool->acquire().value();
  auto b = pool->acquire().value();
  auto start = std::chrono::steady_clock::now();
  auto c = pool->acquire();
  ASSERT_FALSE(c);
  // The clock starts after both slots are taken, so the 150ms covers only the third, refused
  // acquire.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
  EXPECT_EQ(c.error().kind, StoreErrorKind::Db);
  EXPECT_EQ(s.made.load(), 2);
}

TEST(Pool, WaitersAreServedFirstComeFirstServed) {
  Script s;
  auto pool = make_pool(s, 1, 5s);
  // Held through a pointer so that the test picks the moment of hand-back, once all four waiters
  // are queued.
  auto held = std::make_unique<PooledConnection>(pool->acquire().value());
  std::mutex m;
  std::vector<int> order;
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i) {
    waiters.emplace_back([&, i] {
      auto c = pool->acquire();
      ASSERT_TRUE(c);
      // The append runs while c is still borrowed. With a maximum of one, no other waiter can be
      // served until it ends, so order records the serving order and not a race for the mutex.
      std::lock_guard lock(m);
      order.push_back(i);
    });
    // Each waiter queues up before the next one starts.
    ASSERT_TRUE(tessary::test::wait_until([&] { return pool->waiting() == waiters.size(); }));
  }
  held.reset();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

TEST(Pool, AConnectionFailingItsCheckIsReplaced) {
  Script s;
  auto pool = make_pool(s, 1);
  { auto c = pool->acquire().value(); }
  // Set while the first connection sits idle. The flag covers the replacement too, so the
  // successful acquire shows that a new connection is handed out even though its ping would fail.
  s.sick = true;
  auto c = pool->acquire();
  ASSERT_TRUE(c);
  EXPECT_EQ(s.made.load(), 2);
  // Two made and one alive: the failed connection was destroyed, not just passed over.
  EXPECT_EQ(s.alive.load(), 1);
}

TEST(Pool, FailedConnectGivesTheSlotBack) {
  Script s;
  auto pool = make_pool(s, 1, 200ms);
  s.refuse = true;
  // With a maximum of one, a slot lost to this failure would leave the later acquire to time out.
  ASSERT_FALSE(pool->acquire());
  EXPECT_EQ(pool->size(), 0u);
  s.refuse = false;
  EXPECT_TRUE(pool->acquire());
}

TEST(Pool, ConnectionReturnedInsideATransactionIsRolledBack) {
  Script s;
  auto pool = make_pool(s, 1);
  {
    auto c = pool->acquire().value();
    ASSERT_TRUE(c.execute("BEGIN"));
  }
  // Read before the next acquire, so the rollback must belong to the hand-back itself.
  EXPECT_EQ(s.rollbacks.load(), 1);
  auto c = pool->acquire().value();
  EXPECT_FALSE(c.connection().in_transaction());
}

TEST(Pool, ADetachedConnectionLeavesThePoolAndFreesItsSlot) {
  Script s;
  auto pool = make_pool(s, 1, 150ms);
  auto borrowed = pool->acquire().value();
  const int id = id_of(borrowed);
  std::unique_ptr<Connection> own = borrowed.detach();
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(pool->size(), 0u);
  {
    // The slot is free at once although the detached connection still lives.
    auto next = pool->acquire();
    ASSERT_TRUE(next);
    EXPECT_NE(id_of(*next), id);
    // The detached connection and its successor live together, although the maximum is one: the
    // limit counts only what the pool still owns.
    EXPECT_EQ(s.alive.load(), 2);
  }
  own.reset();
  EXPECT_EQ(s.alive.load(), 1);
  auto again = pool->acquire();
  ASSERT_TRUE(again);
  // The first connection was detached and destroyed; the second went back idle and is reused here,
  // so no third is made.
  EXPECT_EQ(s.made.load(), 2);  // the detached connection never came back
  // A pool being closed does not wait for a detached connection.
  auto kept = again->detach();
  // Runs on the test's own thread, so waiting for kept would hang the test. The one left alive
  // afterwards is kept itself.
  pool->close();
  EXPECT_EQ(s.alive.load(), 1);
}

TEST(Pool, CloseWaitsForBorrowedConnectionsAndRefusesNewOnes) {
  Script s;
  auto pool = make_pool(s, 2);
  // Keeping this one out forces the next acquire to make a second connection, so close meets one
  // borrowed and one idle.
  auto borrowed = std::make_unique<PooledConnection>(pool->acquire().value());
  { auto idle = pool->acquire().value(); }
  std::atomic<bool> closed{false};
  std::thread closer([&] {
    pool->close();
    closed = true;
  });
  // Closing has begun and waits for the borrowed connection.
  ASSERT_TRUE(tessary::test::wait_until([&] { return pool->is_closed(); }));
  EXPECT_FALSE(closed.load());
  borrowed.reset();
  closer.join();
  EXPECT_TRUE(closed.load());
  // Both connections are gone once close returns: the idle one and the one handed back while it
  // waited.
  EXPECT_EQ(s.alive.load(), 0);
  EXPECT_FALSE(pool->acquire());
}

TEST(Pool, ExpiredIdleConnectionsAreClosed) {
  Script s;
  PoolOptions o;
  o.max_connections = 2;
  o.idle_timeout = 30ms;
  // A hand-moved clock stands in for real waiting. The pool's option captures it by reference, so
  // it is declared before the pool and outlives it.
  std::atomic<std::chrono::steady_clock::time_point> now{std::chrono::steady_clock::time_point{}};
  o.steady_now = [&now] { return now.load(); };
  auto pool = Pool::create(o, [&s]() -> StoreResult<std::unique_ptr<Connection>> {
    return std::unique_ptr<Connection>(std::make_unique<FakeConnection>(s, ++s.made));
  });
  { auto c = pool->acquire().value(); }
  // Moves 60ms past the hand-back, twice the 30ms idle limit, so connection 1 has expired and the
  // acquire has to make connection 2.
  now = now.load() + 60ms;
  auto c = pool->acquire().value();
  EXPECT_EQ(id_of(c), 2);
  EXPECT_EQ(s.alive.load(), 1);
}

TEST(Pool, SlowAcquireIsLoggedAsAWarning) {
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
  auto logger = store_log();
  // The logger is shared, so the extra sink must come off again before the test ends.
  logger->sinks().push_back(sink);
  Script s;
  PoolOptions o;
  o.max_connections = 1;
  o.slow_acquire = 20ms;
  auto pool = Pool::create(o, [&s]() -> StoreResult<std::unique_ptr<Connection>> {
    return std::unique_ptr<Connection>(std::make_unique<FakeConnection>(s, ++s.made));
  });
  auto held = std::make_unique<PooledConnection>(pool->acquire().value());
  std::thread releaser([&] {
    // Keeps the only connection for about 60ms, well over the 20ms threshold, while the main
    // thread waits in acquire.
    std::this_thread::sleep_for(60ms);
    held.reset();
  });
  auto slow = pool->acquire();
  releaser.join();
  // Taken off after the releaser has ended and before the first ASSERT, since a failing ASSERT
  // returns at once and would leave the sink attached for later tests.
  logger->sinks().pop_back();
  ASSERT_TRUE(slow);
  auto lines = sink->last_formatted();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("aquisição de conexão lenta"), std::string::npos) << lines.back();
  EXPECT_NE(lines.back().find("warning"), std::string::npos) << lines.back();
}

}  // namespace
}  // namespace tessary::store::sql
