#pragma once
// The numbered schema migrations of each back end, versions 1 to 7, in order.
// Each is applied whole in one transaction and recorded in schema_migrations.

#include <cstdint>
#include <span>
#include <string_view>

#include "store/store_kind.h"

namespace tessary::store {

struct Migration {
  std::int64_t version;
  std::string_view sql;  // statements separated by ";" (see split_sql_statements)
};

[[nodiscard]] std::span<const Migration> migrations_for(StoreKind kind);

inline constexpr std::string_view kCreateSchemaMigrations =
    "CREATE TABLE IF NOT EXISTS schema_migrations (version BIGINT PRIMARY KEY, applied_at TEXT NOT NULL)";

}  // namespace tessary::store
