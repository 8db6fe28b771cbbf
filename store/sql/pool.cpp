/*
 * Lends a limited number of connections to threads, each returned by its PooledConnection. acquire
 * takes an idle entry, claims a free slot or queues a Waiter, and a returned connection or freed
 * slot goes straight to the first in the queue. mutex_ guards the idle list, the queue, live_ and
 * closed_, and is released while connections are opened, pinged or closed. live_ counts slots,
 * including those whose connection is still being made, and close waits for it to reach zero.
 */
#include "store/sql/pool.h"

#include <algorithm>

#include "store/log.h"

namespace tessary::store::sql {

struct PooledConnection::Entry {
  std::unique_ptr<Connection> conn;
  std::chrono::steady_clock::time_point created;
  // Set when the connection is made and when it is given back, so time spent borrowed does not
  // count as idle.
  std::chrono::steady_clock::time_point last_used;
};

// Lives on the stack of the waiting acquire_entry while the queue holds a bare pointer to it. It
// must therefore leave waiters_ before that call returns: whoever grants it pops it, otherwise it
// erases itself.
struct Pool::Waiter {
  std::condition_variable cv;
  std::unique_ptr<Entry> entry;  // a connection handed over, or
  bool permit = false;           // the right to make a new one
  // Written under the pool's mutex and tested by the wait, so a spurious wake-up is not taken for
  // a grant.
  bool granted = false;
};

// --- PooledConnection -------------------------------------------------------

PooledConnection::PooledConnection(std::shared_ptr<Pool> pool, std::unique_ptr<Entry> entry)
    : pool_(std::move(pool)), entry_(std::move(entry)) {}

// The moved-from handle has a null entry_, which makes its release do nothing.
PooledConnection::PooledConnection(PooledConnection&& other) noexcept = default;

PooledConnection& PooledConnection::operator=(PooledConnection&& other) noexcept {
  if (this != &other) {
    // The connection held so far goes back to its own pool before pool_ is replaced.
    release();
    pool_ = std::move(other.pool_);
    entry_ = std::move(other.entry_);
  }
  return *this;
}

PooledConnection::~PooledConnection() { release(); }

// Like the forwarding calls below, this needs a handle that still has its entry; after a move,
// detach or discard there is none.
Connection& PooledConnection::connection() { return *entry_->conn; }

StoreKind PooledConnection::kind() const { return entry_->conn->kind(); }

StoreResult<std::uint64_t> PooledConnection::execute(std::string_view sql, const Params& params) {
  return entry_->conn->execute(sql, params);
}

StoreResult<std::unique_ptr<Statement>> PooledConnection::prepare(std::string_view sql) {
  return entry_->conn->prepare(sql);
}

StoreResult<Rows> PooledConnection::fetch_all(std::string_view sql, const Params& params) {
  return entry_->conn->fetch_all(sql, params);
}

StoreResult<void> PooledConnection::for_each_row(std::string_view sql, const Params& params,
                                                 const std::function<StoreResult<void>(const Row&)>& visit) {
  return entry_->conn->for_each_row(sql, params, visit);
}

StoreResult<void> PooledConnection::for_each_row_lent(std::string_view sql, const Params& params,
                                                      const std::function<StoreResult<void>(const Row&)>& visit) {
  return entry_->conn->for_each_row_lent(sql, params, visit);
}

// detach gives up the slot and the mutex first, so the connection is closed outside the lock.
void PooledConnection::discard() { detach().reset(); }

std::unique_ptr<Connection> PooledConnection::detach() {
  if (!entry_) return nullptr;
  auto conn = std::move(entry_->conn);
  entry_.reset();
  std::unique_lock lock(pool_->mutex_);
  pool_->forget_one(lock);
  return conn;
}

void PooledConnection::release() {
  if (!entry_) return;
  if (entry_->conn->in_transaction()) {
    auto rolled = entry_->conn->execute("ROLLBACK", {});
    // The state is asked for again after the ROLLBACK, so only a connection that really left its
    // transaction goes back.
    if (!rolled || entry_->conn->in_transaction()) {
      discard();
      return;
    }
  }
  // Moving the entry out leaves entry_ null, so a second release does nothing.
  pool_->give_back(std::move(entry_));
}

// --- Pool -------------------------------------------------------------------

Pool::Pool(PoolOptions options, ConnectionFactory factory) : options_(options), factory_(std::move(factory)) {}

// Each borrowed connection shares ownership of the pool, so this cannot run while one is out.
Pool::~Pool() = default;

// The constructor is private, which rules out make_shared, and acquire's shared_from_this needs
// the pool to be owned by a shared_ptr.
std::shared_ptr<Pool> Pool::create(PoolOptions options, ConnectionFactory factory) {
  return std::shared_ptr<Pool>(new Pool(options, std::move(factory)));
}

StoreResult<PooledConnection> Pool::acquire() {
  auto start = Clock::now();
  std::unique_lock lock(mutex_);
  // The deadline bounds the wait in the queue; the ping or connect that may follow has limits of
  // its own, if any, but counts towards the slow warning.
  auto entry = acquire_entry(lock, start + options_.acquire_timeout);
  lock.unlock();
  auto elapsed = Clock::now() - start;
  if (elapsed > options_.slow_acquire) {
    store_log()->warn("aquisição de conexão lenta: {} ms",
                      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  }
  if (!entry) return std::unexpected(entry.error());
  return PooledConnection(shared_from_this(), std::move(*entry));
}

StoreResult<std::unique_ptr<Pool::Entry>> Pool::acquire_entry(std::unique_lock<std::mutex>& lock,
                                                              Clock::time_point deadline) {
  if (closed_) return std::unexpected(StoreError::db("o pool de conexões foi fechado"));
  std::unique_ptr<Entry> got;
  // Both direct paths need an empty queue, so a newcomer cannot overtake a waiter. The most
  // recently returned entry is taken, which lets the others grow old and expire.
  if (waiters_.empty() && !idle_.empty()) {
    got = std::move(idle_.back());
    idle_.pop_back();
  } else if (waiters_.empty() && live_ < options_.max_connections) {
    // The slot is claimed before the lock is released. With a limit of 4 and 3 live, this caller
    // makes it 4 and the next one queues.
    ++live_;
  } else {
    Waiter me;
    waiters_.push_back(&me);
    me.cv.wait_until(lock, deadline, [&] { return me.granted || closed_; });
    // A grant counts even if the deadline passed or the pool closed meanwhile; otherwise the slot
    // handed over would be lost.
    if (!me.granted) {
      std::erase(waiters_, &me);
      if (closed_) return std::unexpected(StoreError::db("o pool de conexões foi fechado"));
      auto secs = std::chrono::duration_cast<std::chrono::seconds>(options_.acquire_timeout);
      return std::unexpected(
          StoreError::db("tempo esgotado ao aguardar uma conexão do pool (" + std::to_string(secs.count()) + " s)"));
    }
    // Null when only a slot was granted; make_entry then fills it.
    got = std::move(me.entry);
  }
  lock.unlock();
  auto ready = got ? ready_entry(std::move(got)) : make_entry();
  lock.lock();
  // On each path to here the caller holds one slot, so a failure must give it up, which also lets
  // the next waiter try.
  if (!ready) forget_one(lock);
  return ready;
}

// A pooled connection that is too old or fails its check is replaced by a new one.
StoreResult<std::unique_ptr<Pool::Entry>> Pool::ready_entry(std::unique_ptr<Entry> entry) {
  // Age is tested first, which spares an expired connection the round trip.
  if (!expired(*entry, now()) && entry->conn->ping()) return entry;
  // Closed before its successor is opened, as both use the same slot.
  entry.reset();
  return make_entry();
}

StoreResult<std::unique_ptr<Pool::Entry>> Pool::make_entry() {
  auto conn = factory_();
  if (!conn) return std::unexpected(conn.error());
  const auto made = now();
  return std::make_unique<Entry>(Entry{std::move(*conn), made, made});
}

bool Pool::expired(const Entry& entry, Clock::time_point now) const {
  // With the default limits, a connection made at 0 s and returned at 1300 s is only 500 s idle at
  // 1800 s, yet has reached its lifetime.
  return now - entry.created >= options_.max_lifetime || now - entry.last_used >= options_.idle_timeout;
}

void Pool::give_back(std::unique_ptr<Entry> entry) {
  std::deque<std::unique_ptr<Entry>> dropped;
  {
    std::unique_lock lock(mutex_);
    const auto now = this->now();
    if (closed_ || expired(*entry, now)) {
      dropped.push_back(std::move(entry));
      forget_one(lock);
    } else if (!waiters_.empty()) {
      // A handover leaves live_ alone, because the slot moves along with the connection.
      Waiter* next = waiters_.front();
      waiters_.pop_front();
      entry->last_used = now;
      next->entry = std::move(entry);
      next->granted = true;
      next->cv.notify_one();
    } else {
      entry->last_used = now;
      idle_.push_back(std::move(entry));
    }
    // Expired idle connections are swept only here; acquire checks just the one it takes.
    reap_idle(now, dropped);
  }
  // Connections are closed outside the lock: closing may wait on the network.
}

// One live connection is gone: its slot passes to the first waiter, if any.
void Pool::forget_one(std::unique_lock<std::mutex>&) {
  --live_;
  if (closed_) {
    drained_.notify_all();
  } else if (!waiters_.empty()) {
    Waiter* next = waiters_.front();
    waiters_.pop_front();
    // Counted again on the waiter's behalf: 4 falls to 3 and returns to 4 under one lock, so no
    // other acquire can take the slot.
    ++live_;
    next->permit = true;
    next->granted = true;
    next->cv.notify_one();
  }
}

void Pool::reap_idle(Clock::time_point now, std::deque<std::unique_ptr<Entry>>& dropped) {
  for (auto it = idle_.begin(); it != idle_.end();) {
    if (expired(**it, now)) {
      dropped.push_back(std::move(*it));
      it = idle_.erase(it);
      --live_;
    } else {
      ++it;
    }
  }
}

void Pool::close() {
  std::deque<std::unique_ptr<Entry>> dropped;
  std::unique_lock lock(mutex_);
  closed_ = true;
  // Idle connections stop counting at once. With 4 live and 3 idle, 1 remains to wait for.
  live_ -= idle_.size();
  dropped.swap(idle_);
  // Waiters without a grant wake, see closed_, remove themselves and fail.
  for (Waiter* w : waiters_) w->cv.notify_one();
  lock.unlock();
  dropped.clear();
  lock.lock();
  // A thread that calls close while still holding a connection from this pool would wait here for
  // itself.
  drained_.wait(lock, [&] { return live_ == 0; });
}

bool Pool::is_closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

std::size_t Pool::size() const {
  std::lock_guard lock(mutex_);
  return live_;
}

std::size_t Pool::idle_count() const {
  std::lock_guard lock(mutex_);
  return idle_.size();
}

std::size_t Pool::waiting() const {
  std::lock_guard lock(mutex_);
  return waiters_.size();
}

}  // namespace tessary::store::sql
