#pragma once
// Signing the unlocked account vault in to the account server again with
// the master password, without locking it, followed by a sync. Blocking:
// run on the runtime's blocking pool.

#include <optional>

#include "app/error.h"
#include "app/state/app_state.h"
#include "app/state/sync_status.h"
#include "crypto/secure_buffer.h"
#include "vault/account.h"

namespace tessary::app::background {

// Signs in with `password` (used unchanged), replaces the session with the
// fresh one, caches its access token and syncs; answers the sync's status
// or error. The new session is dropped ("LOCKED") when the vault was locked
// or another profile unlocked while the sign-in ran. "SYNC_DISABLED" "Este
// cofre não sincroniza" for a vault that does not sync; sign-in refusals as
// AppError::from_vault_error maps them ("TWO_FACTOR_REQUIRED", ...).
[[nodiscard]] AppResult<SyncStatus> relogin_and_sync(AppState& state, const crypto::SecureBuffer& password,
                                                     std::optional<vault::TwoFactor> two_factor);

// The sign-in of relogin_and_sync without its sync, for a caller that began
// its own work under `since`: "LOCKED", with nothing sent or installed,
// unless that profile is still unlocked under that epoch when the sign-in
// starts, and again when its session is installed.
[[nodiscard]] AppResult<void> relogin_since(AppState& state, const crypto::SecureBuffer& password,
                                            std::optional<vault::TwoFactor> two_factor, const SessionMark& since);

// The unlock's follow-up for an account vault: when the stored session with
// the server has expired, signs in again with the password just typed; a
// failure shows only as a "needs_login" status. With `since`, it does
// nothing once the vault was locked or another profile unlocked after that
// mark. The password is wiped when the task ends.
void relogin_task(AppState& state, crypto::SecureBuffer password, std::optional<SessionMark> since = std::nullopt);

}  // namespace tessary::app::background
