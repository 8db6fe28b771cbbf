#pragma once
// Recovery codes of a session: the local vault's recovery code and the
// session side of the account recovery key.

#include <expected>

#include "crypto/account_recovery.h"
#include "crypto/secure_buffer.h"
#include "store/clock.h"
#include "store/records.h"
#include "vault/session.h"

namespace tessary::vault {

struct LocalRecoveryCode {
  store::Profile profile;     // with the new recovery_key_wrapped; the caller saves it
  crypto::SecureBuffer code;  // shown to the user once, never stored
};

// A new local recovery code and the profile with the user key wrapped under
// the code's key, updated at `clock`'s time (the store's); the session's
// profile is replaced by it. A synced vault is refused (its recovery goes
// through the account).
[[nodiscard]] std::expected<LocalRecoveryCode, VaultError> create_local_recovery_code(VaultSession& session,
                                                                                      const store::Clock& clock);

// A new account recovery key for the session's account vault (key, its hash
// and the user key wrapped under it). Runs PBKDF2: call it on the blocking pool.
[[nodiscard]] std::expected<crypto::AccountRecoveryKey, VaultError> generate_account_recovery_key(
    const VaultSession& session);

}  // namespace tessary::vault
