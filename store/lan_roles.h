#pragma once
// The roles of a LAN workspace: the NOLOGIN group role that holds the
// privileges on the tables, the login role of each person in it, and what a
// connection's own role may do. The row-level security policy confines every
// login role to the rows whose owner_role is its name.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/store.h"

namespace tessary::store {

inline constexpr std::string_view kLanGroupRole = "tsd_users";

struct LanConnectionInfo {
  std::string current_user;
  bool can_manage_users = false;   // superuser or CREATEROLE
  bool group_role_exists = false;  // the workspace is provisioned
  bool bypasses_rls = false;       // superuser or BYPASSRLS
};

struct LanUserRow {
  std::string name;
  bool can_login = false;
};

// 3 to 40 bytes; the first a-z, the rest a-z, 0-9 or '_'.
[[nodiscard]] bool valid_lan_user_name(std::string_view name);

// PostgreSQL's stored SCRAM-SHA-256 form of `password` with a new 16-byte
// salt and 4096 iterations; Config when the random source or the digest fails.
[[nodiscard]] StoreResult<std::string> scram_sha256_verifier(std::string_view password);
// The same with a given salt, for checks against known values.
[[nodiscard]] StoreResult<std::string> scram_sha256_verifier(std::string_view password,
                                                             std::span<const std::uint8_t> salt);

// Creates the group role when missing and grants it schema use and row
// rights on the workspace tables, in one transaction. Idempotent.
[[nodiscard]] StoreResult<void> provision_lan_access(const Store& store);

// None on SQLite.
[[nodiscard]] StoreResult<std::optional<LanConnectionInfo>> lan_connection_info(const Store& store);
// The same answer from a single connection of its own, opened after the
// address checks and closed before returning; nothing is created or
// migrated on the server.
[[nodiscard]] StoreResult<LanConnectionInfo> probe_lan_connection(std::string_view url);

// Direct members of the group role, by name. Config on SQLite.
[[nodiscard]] StoreResult<std::vector<LanUserRow>> list_lan_users(const Store& store);

// A login role in the group with only the verifier of `password` sent.
[[nodiscard]] StoreResult<void> create_lan_user(const Store& store, std::string_view name, std::string_view password);

// Drops the role in one transaction. With `delete_data` (a connection that
// bypasses row security) its rows go too and then its attachment files.
// Without it the rows are kept but handed to a name no login role can have,
// so a later role of the same name never reads them.
[[nodiscard]] StoreResult<void> drop_lan_user(const Store& store, std::string_view name, bool delete_data);

// Drops a role this program has just created and that has written nothing
// (undoing a setup that failed after the role was made).
[[nodiscard]] StoreResult<void> drop_unused_lan_user(const Store& store, std::string_view name);

// The owner_role prefix of rows kept from a dropped user: name then '#'.
[[nodiscard]] std::string dropped_owner_prefix(std::string_view name);

}  // namespace tessary::store
