/*
 * Keeps one pooled connection between its BEGIN and the COMMIT or ROLLBACK that ends it; conn_
 * holds a value only in that span. execute, fetch_all and prepare refuse to run once it is empty,
 * and they record an error from the connection in failed_. commit reads that flag to choose
 * between COMMIT and a rollback.
 */
#include "store/sql/transaction.h"

namespace tessary::store::sql {

StoreResult<Transaction> Transaction::begin(Pool& pool) {
  auto conn = pool.acquire();
  if (!conn) return std::unexpected(conn.error());
  return begin(std::move(*conn));
}

StoreResult<Transaction> Transaction::begin(PooledConnection conn) {
  const char* sql = conn.kind() == StoreKind::Sqlite ? "BEGIN IMMEDIATE" : "BEGIN";
  if (auto started = conn.execute(sql, {}); !started) return std::unexpected(started.error());
  return Transaction(std::move(conn));
}

// Moving an optional leaves the source engaged, so it is reset here; otherwise the source's
// destructor would try to roll back through a moved-from connection.
Transaction::Transaction(Transaction&& other) noexcept : conn_(std::move(other.conn_)), failed_(other.failed_) {
  other.conn_.reset();
}

Transaction& Transaction::operator=(Transaction&& other) noexcept {
  if (this != &other) {
    // An open transaction held by the target is undone before its connection is replaced.
    if (conn_) (void)rollback();
    conn_ = std::move(other.conn_);
    failed_ = other.failed_;
    other.conn_.reset();
  }
  return *this;
}

Transaction::~Transaction() {
  if (conn_) (void)rollback();
}

StoreKind Transaction::kind() const { return conn_->kind(); }

StoreResult<void> Transaction::require_active() const {
  if (!conn_) return std::unexpected(StoreError::db("a transação já terminou"));
  return {};
}

StoreResult<std::uint64_t> Transaction::execute(std::string_view sql, const Params& params) {
  if (auto ok = require_active(); !ok) return std::unexpected(ok.error());
  auto done = conn_->execute(sql, params);
  if (!done) failed_ = true;
  return done;
}

StoreResult<Rows> Transaction::fetch_all(std::string_view sql, const Params& params) {
  if (auto ok = require_active(); !ok) return std::unexpected(ok.error());
  auto rows = conn_->fetch_all(sql, params);
  if (!rows) failed_ = true;
  return rows;
}

namespace {

// Passes runs to the inner statement and writes failures into the owning Transaction's failed_
// through a reference, so that Transaction must stay alive and in place while the statement is
// used.
class TransactionStatement final : public Statement {
 public:
  TransactionStatement(std::unique_ptr<Statement> inner, bool& failed) : inner_(std::move(inner)), failed_(failed) {}
  StoreResult<std::uint64_t> execute(const Params& params) override {
    auto done = inner_->execute(params);
    if (!done) failed_ = true;
    return done;
  }

 private:
  std::unique_ptr<Statement> inner_;
  bool& failed_;
};

}  // namespace

StoreResult<std::unique_ptr<Statement>> Transaction::prepare(std::string_view sql) {
  if (auto ok = require_active(); !ok) return std::unexpected(ok.error());
  auto inner = conn_->prepare(sql);
  if (!inner) {
    failed_ = true;
    return std::unexpected(inner.error());
  }
  return std::make_unique<TransactionStatement>(std::move(*inner), failed_);
}

StoreResult<void> Transaction::commit() {
  if (auto ok = require_active(); !ok) return ok;
  // A transaction in which a statement failed is never committed in part
  // (PostgreSQL would answer COMMIT with a silent rollback anyway).
  if (failed_) {
    (void)rollback();
    return std::unexpected(StoreError::db("a transação teve um comando com erro e foi desfeita"));
  }
  auto done = conn_->execute("COMMIT", {});
  // A refused COMMIT can leave the transaction open, as SQLite does when busy; the caller gets the
  // COMMIT error, whatever the rollback gives.
  if (!done) {
    (void)rollback();
    return std::unexpected(done.error());
  }
  conn_.reset();
  return {};
}

StoreResult<void> Transaction::rollback() {
  if (!conn_) return {};
  // Emptying conn_ first means the transaction is over on every return below.
  PooledConnection conn = std::move(*conn_);
  conn_.reset();
  // SQLite rolls back by itself on some errors, and a ROLLBACK would then fail and cost a usable
  // connection.
  if (!conn.connection().in_transaction()) return {};
  auto done = conn.execute("ROLLBACK", {});
  if (!done || conn.connection().in_transaction()) {
    conn.discard();
    if (!done) return std::unexpected(done.error());
    return std::unexpected(StoreError::db("não foi possível desfazer a transação"));
  }
  return {};
}

}  // namespace tessary::store::sql
