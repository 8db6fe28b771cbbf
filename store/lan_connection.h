#pragma once
// What the role of a PostgreSQL connection may do on its server.

#include <optional>
#include <string>
#include <string_view>

#include "store/store.h"
#include "store/store_error.h"

namespace tessary::store {

// The workspace users' NOLOGIN group role.
inline constexpr std::string_view kLanGroupRole = "tsd_users";

struct LanConnectionInfo {
  std::string current_user;
  bool can_manage_users = false;  // superuser or CREATEROLE
  bool provisioned = false;       // the group role exists
  bool bypasses_rls = false;      // superuser or BYPASSRLS
};

// One query on the store's connection; nothing (and no query) for an SQLite store.
[[nodiscard]] StoreResult<std::optional<LanConnectionInfo>> lan_connection_info(const Store& store);

// The same answer from a single connection of its own, opened after the
// address checks and closed before returning; nothing is created or
// migrated on the server.
[[nodiscard]] StoreResult<LanConnectionInfo> probe_lan_connection(std::string_view url);

}  // namespace tessary::store
