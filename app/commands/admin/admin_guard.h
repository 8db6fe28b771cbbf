#pragma once
// What the workspace administration commands share: the guard that hands
// them a client for the unlocked account vault, the server address the
// console sees, and the Portuguese texts for the server's English refusals.

#include <string>

#include "app/commands/account/account_guard.h"
#include "app/error.h"

namespace tessary::app {
class AppState;
}

namespace tessary::app::commands {

// LOCKED for a locked vault; SYNC_DISABLED "A administração do workspace
// fica na Conta Tessary (cofre sincronizado)" for one that does not sync;
// then the token upkeep's and the client builder's errors unchanged. The
// client goes to the profile's server_url (even an empty one), else the
// configured accountServerUrl. Nothing is written.
[[nodiscard]] AppResult<AccountContext> require_account_for_admin(AppState& state);

// Replaces the message of the server's known English refusals (whole text,
// byte for byte) with the Portuguese one; code and details stay.
[[nodiscard]] AppError map_admin_error(AppError error);

}  // namespace tessary::app::commands
