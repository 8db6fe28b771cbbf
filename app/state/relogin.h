#pragma once
// Signing the unlocked account vault in to the account server again with
// the master password, without locking it, followed by a sync. Blocking:
// run on the runtime's blocking pool.

#include <cstdint>
#include <optional>
#include <string>

#include "app/error.h"
#include "app/state/app_state.h"
#include "app/state/sync_status.h"
#include "crypto/secure_buffer.h"
#include "store/records.h"
#include "sync/api/token.h"
#include "vault/account.h"

namespace tessary::app {

[[nodiscard]] SessionMark session_mark(const AppState& state);

// The identifier a profile signs in with: the one it was signed in with
// before, else this installation's.
[[nodiscard]] AppResult<std::string> profile_device_identifier(const AppState& state, const store::Profile& profile);

struct RenewedLogin {
  vault::InstalledLogin installed;
  api::TokenResponse token;  // for the caller to cache once the session is in place
};

// The password sign-in of an account profile at its server (one retry
// without a tenant when the stored slug is refused), its profile rebuilt
// from the answer and saved. Installs nothing and loads no organization
// keys. Blocking (key derivation, network).
[[nodiscard]] AppResult<RenewedLogin> sign_in_profile(AppState& state, const store::Profile& profile,
                                                      const crypto::SecureBuffer& password,
                                                      const std::optional<vault::TwoFactor>& two_factor);

// The session's organization keys from the open store; store and key
// failures as AppError::from_vault_error maps them.
[[nodiscard]] AppResult<void> load_org_keys(const AppState& state, vault::VaultSession& session);

// Starts (or restarts) the notifications hub of `session` when it is the
// unlocked session and syncs with the account; stops the running one in
// every case.
void start_hub_task(AppState& state, const vault::SessionPtr& session);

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

}  // namespace tessary::app
