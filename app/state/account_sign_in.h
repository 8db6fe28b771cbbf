#pragma once
// The password sign-in of an account profile at its account server, as an
// unlock and a renewed sign-in make it. Blocking: run on the runtime's
// blocking pool.

#include <optional>
#include <string>

#include "api/token.h"
#include "app/error.h"
#include "crypto/secure_buffer.h"
#include "store/records.h"
#include "vault/account.h"

namespace tessary::app {

class AppState;

// The identifier a profile signs in with: the one it was signed in with
// before, else this installation's.
[[nodiscard]] AppResult<std::string> profile_device_identifier(AppState& state, const store::Profile& profile);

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

}  // namespace tessary::app
