#include "store/sql/executor.h"

namespace tessary::store::sql {

StoreResult<void> Executor::for_each_row(std::string_view sql, const Params& params,
                                         const std::function<StoreResult<void>(const Row&)>& visit) {
  auto rows = fetch_all(sql, params);
  if (!rows) return std::unexpected(rows.error());
  for (auto& row : *rows) {
    if (auto visited = visit(row); !visited) return visited;
    row.columns = {};
  }
  return {};
}

StoreResult<std::optional<Row>> Executor::fetch_optional(std::string_view sql, const Params& params) {
  auto rows = fetch_all(sql, params);
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty()) return std::optional<Row>{};
  return std::optional<Row>{std::move(rows->front())};
}

}  // namespace tessary::store::sql
