#pragma once
// Transaction: one database transaction on a pooled connection.
//
// Begun with `Transaction::begin`; every statement run on it joins it; it
// takes effect only through `commit()`. Dropped without a commit (an error
// path, an early return) it is rolled back; a connection whose rollback
// fails is closed instead of going back to the pool.
//
// On SQLite a write transaction starts with BEGIN IMMEDIATE, so it takes the
// write lock at once (waiting up to the busy time-out) instead of failing
// later with "database is locked" when a read turns into a write.

#include "store/sql/pool.h"

namespace tessary::store::sql {

class Transaction final : public Executor {
 public:
  [[nodiscard]] static StoreResult<Transaction> begin(Pool& pool);
  // Starts a transaction on a connection the caller already holds.
  [[nodiscard]] static StoreResult<Transaction> begin(PooledConnection conn);

  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) noexcept;
  ~Transaction() override;

  StoreKind kind() const override;
  [[nodiscard]] StoreResult<std::uint64_t> execute(std::string_view sql, const Params& params = {}) override;
  [[nodiscard]] StoreResult<Rows> fetch_all(std::string_view sql, const Params& params = {}) override;
  // A failure of a run of the statement fails the transaction, as one of execute does.
  [[nodiscard]] StoreResult<std::unique_ptr<Statement>> prepare(std::string_view sql) override;

  // Makes every statement of the transaction permanent. Refused (and rolled
  // back) when any statement of it failed. After a failed commit the
  // transaction is rolled back and over.
  [[nodiscard]] StoreResult<void> commit();
  // Rolls back now and waits for it; a failure is Db.
  [[nodiscard]] StoreResult<void> rollback();

  [[nodiscard]] bool active() const { return conn_.has_value(); }

 private:
  explicit Transaction(PooledConnection conn) : conn_(std::move(conn)) {}
  [[nodiscard]] StoreResult<void> require_active() const;

  std::optional<PooledConnection> conn_;
  bool failed_ = false;
};

}  // namespace tessary::store::sql
