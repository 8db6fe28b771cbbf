/*
 * Fallbacks built on a back end's execute and fetch_all: row visits and the single-row read load
 * the whole result before using it, while a prepared statement keeps the SQL text and sends it
 * through execute on each run.
 */
#include "store/sql/executor.h"

#include <string>

namespace tessary::store::sql {

namespace {

class TextStatement final : public Statement {
 public:
  TextStatement(Executor& db, std::string_view sql) : db_(db), sql_(sql) {}
  StoreResult<std::uint64_t> execute(const Params& params) override { return db_.execute(sql_, params); }

 private:
  Executor& db_;
  // An owned copy, as the caller's view may end before the first run.
  std::string sql_;
};

}  // namespace

StoreResult<std::unique_ptr<Statement>> Executor::prepare(std::string_view sql) {
  return std::make_unique<TextStatement>(*this, sql);
}

StoreResult<void> Executor::for_each_row(std::string_view sql, const Params& params,
                                         const std::function<StoreResult<void>(const Row&)>& visit) {
  auto rows = fetch_all(sql, params);
  if (!rows) return std::unexpected(rows.error());
  for (auto& row : *rows) {
    if (auto visited = visit(row); !visited) return visited;
    // Drops each visited row's values at once, so a view kept from the visit dangles even before
    // the loop ends.
    row.columns = {};
  }
  return {};
}

StoreResult<void> Executor::for_each_row_lent(std::string_view sql, const Params& params,
                                              const std::function<StoreResult<void>(const Row&)>& visit) {
  return for_each_row(sql, params, visit);
}

StoreResult<std::optional<Row>> Executor::fetch_optional(std::string_view sql, const Params& params) {
  auto rows = fetch_all(sql, params);
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty()) return std::optional<Row>{};
  return std::optional<Row>{std::move(rows->front())};
}

}  // namespace tessary::store::sql
