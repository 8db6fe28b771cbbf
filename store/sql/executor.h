#pragma once
// Executor: something SQL runs on - a pooled connection or an open
// transaction. Row operations that must be able to join a caller's
// transaction take an `Executor&`.
//
// Not safe for concurrent use: one executor belongs to one thread at a time
// (the pool hands each connection to one caller).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "store/sql/value.h"
#include "store/store_error.h"
#include "store/store_kind.h"

namespace tessary::store::sql {

// One statement prepared once and run many times (the rows of a batch
// write). Valid while the executor it came from is, and not moved.
class Statement {
 public:
  virtual ~Statement() = default;
  // Runs the statement with `params`; gives the number of rows it changed.
  // Errors are Db.
  [[nodiscard]] virtual StoreResult<std::uint64_t> execute(const Params& params) = 0;
};

class Executor {
 public:
  virtual ~Executor() = default;

  [[nodiscard]] virtual StoreKind kind() const = 0;

  // Runs one statement; gives the number of rows it changed. Errors are Db.
  [[nodiscard]] virtual StoreResult<std::uint64_t> execute(std::string_view sql, const Params& params = {}) = 0;

  // Runs one query and gives every row, in the order the database returns them.
  [[nodiscard]] virtual StoreResult<Rows> fetch_all(std::string_view sql, const Params& params = {}) = 0;

  // Runs one query and hands its rows to `visit` one at a time, in the order
  // the database returns them, stopping at the first visit that fails. The
  // row is only valid during the visit (a back end may reuse it for the
  // next); this one fetches every row first.
  [[nodiscard]] virtual StoreResult<void> for_each_row(std::string_view sql, const Params& params,
                                                       const std::function<StoreResult<void>(const Row&)>& visit);

  // The same, except that a back end may lend the row's texts instead of
  // copying them (each a LentText into its own storage, gone after the
  // visit): for reading texts once, where the copies would be much of the
  // work. This one copies them, as for_each_row does.
  [[nodiscard]] virtual StoreResult<void> for_each_row_lent(std::string_view sql, const Params& params,
                                                            const std::function<StoreResult<void>(const Row&)>& visit);

  // Prepares one statement for many runs. A back end's own prepares it on
  // the database once; this one runs the text through execute every time.
  [[nodiscard]] virtual StoreResult<std::unique_ptr<Statement>> prepare(std::string_view sql);

  // The first row of a query, or none.
  [[nodiscard]] StoreResult<std::optional<Row>> fetch_optional(std::string_view sql, const Params& params = {});
};

}  // namespace tessary::store::sql
