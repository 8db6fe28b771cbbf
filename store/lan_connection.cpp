/*
 * Asks PostgreSQL what the connected role may do and turns the single row into a
 * LanConnectionInfo. Both entry points share query_role and differ in the connection: one borrows
 * from the store's pool, the other opens its own from a URL.
 */
#include "store/lan_connection.h"

#include <memory>
#include <utility>
#include <variant>

#include "store/detail/store_access.h"
#include "store/pg_address.h"
#include "store/sql/connection.h"

namespace tessary::store {

namespace {

// $1 is the group role's name. rolsuper is OR-ed in because a superuser passes these checks even
// when its own CREATEROLE or BYPASSRLS flag is off.
constexpr std::string_view kRoleQuery =
    "SELECT current_user::text, (r.rolsuper OR r.rolcreaterole), "
    "EXISTS (SELECT 1 FROM pg_roles g WHERE g.rolname = $1), (r.rolsuper OR r.rolbypassrls) "
    "FROM pg_roles r WHERE r.rolname = current_user";

// A missing column, a null or another type gives an error rather than false, so an odd answer is
// not mistaken for a right the role lacks.
StoreResult<bool> bool_at(const sql::Row& row, std::size_t index) {
  if (index < row.columns.size()) {
    if (const auto* b = std::get_if<bool>(&row.columns[index])) return *b;
  }
  return std::unexpected(StoreError::corrupt("resposta inesperada sobre o papel da conexão"));
}

StoreResult<LanConnectionInfo> query_role(sql::Executor& conn) {
  auto row = conn.fetch_optional(kRoleQuery, {sql::text(std::string(kLanGroupRole))});
  if (!row) return std::unexpected(row.error());
  // The outer result carries a query error, the inner optional the absence of a row.
  if (!*row || (*row)->columns.empty()) {
    return std::unexpected(StoreError::corrupt("o papel da conexão não foi encontrado"));
  }
  const auto* name = std::get_if<std::string>(&(*row)->columns[0]);
  if (name == nullptr) return std::unexpected(StoreError::corrupt("resposta inesperada sobre o papel da conexão"));
  auto manage = bool_at(**row, 1);
  auto provisioned = bool_at(**row, 2);
  auto bypass = bool_at(**row, 3);
  if (!manage) return std::unexpected(manage.error());
  if (!provisioned) return std::unexpected(provisioned.error());
  if (!bypass) return std::unexpected(bypass.error());
  return LanConnectionInfo{*name, *manage, *provisioned, *bypass};
}

}  // namespace

StoreResult<std::optional<LanConnectionInfo>> lan_connection_info(const Store& store) {
  if (!store.is_postgres()) return std::optional<LanConnectionInfo>{};
  auto conn = detail::pool(store).acquire();
  if (!conn) return std::unexpected(conn.error());
  auto info = query_role(*conn);
  if (!info) return std::unexpected(info.error());
  return std::optional<LanConnectionInfo>{std::move(*info)};
}

StoreResult<LanConnectionInfo> probe_lan_connection(std::string_view url) {
  // Checked first, so no connection is attempted to a refused address.
  if (auto checked = check_postgres_url(url); !checked) return std::unexpected(checked.error());
  auto conn = sql::open_postgres(std::string(url));
  if (!conn) return std::unexpected(conn.error());
  return query_role(**conn);
}

}  // namespace tessary::store
