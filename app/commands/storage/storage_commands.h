#pragma once
// Where the vault lives: the wizard's storage step, the test of a workspace
// address, and the move of a vault to another database. No administrator's
// PostgreSQL connection is ever saved as the vault's connection.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/commands/dispatcher.h"
#include "app/commands/status/app_status.h"
#include "app/error.h"
#include "app/state/app_state.h"
#include "crypto/secret_text.h"
#include "store/models/json_error.h"
#include "store/store.h"

namespace tessary::app::commands {

// The wizard's choice: the data directory's vault.db, or a workspace address.
struct StorageInput {
  bool postgres = false;
  crypto::SecretText url;  // postgres only; holds the password
};
// {"mode":"sqlite"} (other keys ignored) or {"mode":"postgres","url":...}.
[[nodiscard]] store::JsonResult<StorageInput> read_storage_input(nlohmann::json& value);

// Where storage_change moves the vault.
struct StorageTarget {
  bool postgres = false;
  std::optional<std::string> path;  // sqlite: absent, null or blank means vault.db in the data directory
  crypto::SecretText url;           // postgres; holds the password
};
[[nodiscard]] store::JsonResult<StorageTarget> read_storage_target(nlohmann::json& value);

// Opens a store a command uses on its own, as the configured store is opened;
// "STORE" on failure, without the address's password in the text.
[[nodiscard]] AppResult<store::Store> open_store_connection(AppState& state, const store::StoreLocation& location);

// Passes an SQLite store without a query; refuses, with LAN_ADMIN_CONNECTION,
// a PostgreSQL role that is superuser or has CREATEROLE or BYPASSRLS. Neither
// closes nor changes the store.
[[nodiscard]] AppResult<void> refuse_admin_connection(const store::Store& store);

// Copies one profile with its folders, items, organizations, collections,
// conflicts, key pins and attachment blobs from `source` into `target`, all
// of it or nothing (store::copy_whole_profile): the profile's last_sync_at stays
// as it was.
[[nodiscard]] AppResult<void> copy_profile(const store::Store& source, const store::Store& target,
                                           const std::string& profile_id);

[[nodiscard]] AppResult<AppStatus> run_setup_storage(AppState& state, const StorageInput& input);

// What a move meets at its destination, as storage_check answers it.
struct StorageCheck {
  // The open vault's copy there: "none", "same" (the key material of the
  // open vault: it opens with the same master password) or "older" (other
  // key material: a copy left there before a password change or a
  // recovery). None while the vault is locked.
  std::optional<std::string> vault_there;
};
// What storage_change would refuse before it writes anything: the target's
// name, the configured file again, a destination that will not open or is an
// administrator's connection, a server nobody prepared for the vault or whose
// tables the role may not use and, with copy_vault, one that holds the open
// vault already. The destination is only read: a file not there stays
// absent, an existing one keeps its bytes, journal and permissions, and
// nothing is created on a server.
[[nodiscard]] AppResult<StorageCheck> run_storage_check(AppState& state, const StorageTarget& target, bool copy_vault);
[[nodiscard]] AppResult<AppStatus> run_storage_change(AppState& state, const StorageTarget& target, bool copy_vault);

// input: StorageInput -> AppStatus
CommandAnswer setup_storage(AppState* state, CommandArgs& args);
// url -> {"currentUser","canManageUsers","provisioned","bypassesRls"}; creates nothing on the server.
CommandAnswer setup_test_postgres(AppState* state, CommandArgs& args);
// target: StorageTarget, copyVault: bool -> {"vaultThere"}, or the refusal storage_change would give
CommandAnswer storage_check(AppState* state, CommandArgs& args);
// target: StorageTarget, copyVault: bool -> AppStatus
CommandAnswer storage_change(AppState* state, CommandArgs& args);

}  // namespace tessary::app::commands
