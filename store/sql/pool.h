#pragma once
// Pool: a small, fair pool of database connections shared by every copy of a
// Store. Safe to use from any number of threads at once.
//
// - at most `max_connections` live connections, made on demand (none at start);
// - an acquire waits at most `acquire_timeout`; waiting callers are served
//   first come, first served; an acquire slower than `slow_acquire` is logged;
// - a connection is checked (ping) before it is handed out, closed after
//   `idle_timeout` unused and retired after `max_lifetime`;
// - a connection given back inside an open transaction is rolled back first,
//   and dropped when that fails, so no caller ever inherits another's
//   transaction;
// - close() refuses new acquires and returns once every connection is back.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "store/sql/connection.h"

namespace tessary::store::sql {

struct PoolOptions {
  std::size_t max_connections = 4;
  std::chrono::milliseconds acquire_timeout = std::chrono::seconds(10);
  std::chrono::milliseconds idle_timeout = std::chrono::seconds(600);
  std::chrono::milliseconds max_lifetime = std::chrono::seconds(1800);
  std::chrono::milliseconds slow_acquire = std::chrono::seconds(2);
  // The time connection ages are read from: the steady clock when empty, so
  // a test can age connections without waiting.
  std::function<std::chrono::steady_clock::time_point()> steady_now;
};

using ConnectionFactory = std::function<StoreResult<std::unique_ptr<Connection>>()>;

class Pool;

// A connection borrowed from the pool; given back when destroyed.
class PooledConnection final : public Executor {
 public:
  PooledConnection(PooledConnection&&) noexcept;
  PooledConnection& operator=(PooledConnection&&) noexcept;
  ~PooledConnection() override;

  StoreKind kind() const override;
  [[nodiscard]] StoreResult<std::uint64_t> execute(std::string_view sql, const Params& params = {}) override;
  [[nodiscard]] StoreResult<Rows> fetch_all(std::string_view sql, const Params& params = {}) override;
  [[nodiscard]] StoreResult<void> for_each_row(std::string_view sql, const Params& params,
                                               const std::function<StoreResult<void>(const Row&)>& visit) override;
  [[nodiscard]] StoreResult<void> for_each_row_lent(std::string_view sql, const Params& params,
                                                    const std::function<StoreResult<void>(const Row&)>& visit) override;
  [[nodiscard]] StoreResult<std::unique_ptr<Statement>> prepare(std::string_view sql) override;

  // Closes the connection instead of giving it back (it is in an unknown state).
  void discard();
  // Takes the connection out of the pool for good: the pool forgets it (and
  // may open another in its place) and the caller owns it from now on, so a
  // server session that holds state (a session-level lock) is never handed
  // to another caller. This handle is empty afterwards.
  [[nodiscard]] std::unique_ptr<Connection> detach();
  [[nodiscard]] Connection& connection();

 private:
  friend class Pool;
  struct Entry;
  PooledConnection(std::shared_ptr<Pool> pool, std::unique_ptr<Entry> entry);
  void release();

  std::shared_ptr<Pool> pool_;
  std::unique_ptr<Entry> entry_;
};

class Pool : public std::enable_shared_from_this<Pool> {
 public:
  [[nodiscard]] static std::shared_ptr<Pool> create(PoolOptions options, ConnectionFactory factory);
  ~Pool();

  // A live connection, or Db on time-out, on a closed pool or when a new
  // connection cannot be made.
  [[nodiscard]] StoreResult<PooledConnection> acquire();

  // Refuses further acquires, closes idle connections and waits until every
  // borrowed one is back (and closed).
  void close();

  [[nodiscard]] bool is_closed() const;
  [[nodiscard]] std::size_t size() const;        // live connections
  [[nodiscard]] std::size_t idle_count() const;  // live and not borrowed
  [[nodiscard]] std::size_t waiting() const;     // acquires queued for a connection
  [[nodiscard]] const PoolOptions& options() const { return options_; }

 private:
  friend class PooledConnection;
  struct Waiter;
  using Clock = std::chrono::steady_clock;
  using Entry = PooledConnection::Entry;

  Pool(PoolOptions options, ConnectionFactory factory);
  [[nodiscard]] StoreResult<std::unique_ptr<Entry>> acquire_entry(std::unique_lock<std::mutex>& lock,
                                                                  Clock::time_point deadline);
  [[nodiscard]] StoreResult<std::unique_ptr<Entry>> ready_entry(std::unique_ptr<Entry> entry);
  [[nodiscard]] StoreResult<std::unique_ptr<Entry>> make_entry();
  [[nodiscard]] Clock::time_point now() const { return options_.steady_now ? options_.steady_now() : Clock::now(); }
  bool expired(const Entry& entry, Clock::time_point now) const;
  void give_back(std::unique_ptr<Entry> entry);
  void forget_one(std::unique_lock<std::mutex>& lock);
  void reap_idle(Clock::time_point now, std::deque<std::unique_ptr<Entry>>& dropped);

  PoolOptions options_;
  ConnectionFactory factory_;
  mutable std::mutex mutex_;
  std::condition_variable drained_;
  std::deque<std::unique_ptr<Entry>> idle_;
  std::deque<Waiter*> waiters_;
  std::size_t live_ = 0;
  bool closed_ = false;
};

}  // namespace tessary::store::sql
