#pragma once
// The store's own way to its SQL layer: the pool and write transactions of
// a Store handle. Only store/ (with its tests) and bench/ include this;
// every other layer goes through the Store operations.

#include "store/sql/pool.h"
#include "store/sql/transaction.h"
#include "store/store.h"

namespace tessary::store::detail {

struct StoreAccess {
  [[nodiscard]] static sql::Pool& pool(const Store& store);
  // Store::open (read_only false) and open_read_only.
  [[nodiscard]] static StoreResult<Store> open_as(const StoreLocation& location, std::shared_ptr<const Clock> clock,
                                                  bool read_only);
};

// The pool every copy of the handle shares.
[[nodiscard]] inline sql::Pool& pool(const Store& store) { return StoreAccess::pool(store); }

// A write transaction on a pooled connection (BEGIN IMMEDIATE on SQLite);
// rolled back unless committed.
[[nodiscard]] inline StoreResult<sql::Transaction> begin(const Store& store) {
  return sql::Transaction::begin(pool(store));
}

}  // namespace tessary::store::detail
