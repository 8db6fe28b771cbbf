#pragma once

namespace tessary::store {

// The back end of an open store.
enum class StoreKind { Sqlite, Postgres };

// "Sqlite" or "Postgres", as the migration log names them.
[[nodiscard]] constexpr const char* store_kind_name(StoreKind kind) {
  return kind == StoreKind::Sqlite ? "Sqlite" : "Postgres";
}

}  // namespace tessary::store
