#include "store/sql/executor.h"

namespace tessary::store::sql {

StoreResult<std::optional<Row>> Executor::fetch_optional(std::string_view sql, const Params& params) {
  auto rows = fetch_all(sql, params);
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty()) return std::optional<Row>{};
  return std::optional<Row>{std::move(rows->front())};
}

}  // namespace tessary::store::sql
