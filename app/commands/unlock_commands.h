#pragma once
// Opening a stored vault with its master password, and finishing the
// migration of a legacy plain private key once a vault is open.

#include <optional>
#include <string>

#include "app/commands/dispatcher.h"
#include "app/error.h"
#include "app/state/app_state.h"

namespace tessary::app::commands {

// Finishes a pending private-key migration of the unlocked vault: locally
// for a vault that does not sync, at the account server as well for an
// account vault. Nothing when none is pending (no store, guard or network
// touched); else the outcome's text, which may say why it was put off
// (the record then stays for the next run). "LOCKED", "NO_STORAGE", the
// account guard's errors and the migration's mapped failure. Blocking.
[[nodiscard]] AppResult<std::optional<std::string>> migrate_private_key_if_needed(AppState& state);

// {profileId, password}: checks the password against the profile's local
// verifier; an account vault whose check fails asks its server with the
// same password before the answer is "WRONG_PASSWORD". Installs the session
// and answers the status.
CommandAnswer vault_unlock(AppState* state, CommandArgs& args);

}  // namespace tessary::app::commands
