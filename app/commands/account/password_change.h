#pragma once
// Changing the master password of the unlocked vault. The user key stays:
// it is wrapped again under the new master key and the local verifier is
// replaced. An account vault tells the server first and signs in again
// with the new password afterwards.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app/commands/dispatcher.h"
#include "crypto/secure_buffer.h"
#include "store/clock.h"
#include "store/records.h"
#include "vault/session.h"
#include "vault/vault_error.h"

namespace tessary::app::commands {

struct PreparedPasswordChange {
  // The session's profile with the new wrapped key and verifier, no refresh
  // token and a fresh updated_at.
  store::Profile profile;
  crypto::SecureBuffer master_password_hash;      // proof of the current password
  crypto::SecureBuffer new_master_password_hash;  // proof of the new one
  std::string key;                                // the user key under the new master key
  std::optional<std::string> hint;                // trimmed; none when empty
};

// Checks the current password against the local verifier first, then the
// rules of the new password and hint, and re-wraps the user key. Two full
// key derivations: call it on the blocking pool.
[[nodiscard]] std::expected<PreparedPasswordChange, vault::VaultError> prepare_password_change(
    const vault::VaultSession& session, std::string_view current, std::string_view new_password,
    const std::optional<std::string>& hint, const store::Clock& clock);

// {"signedIn", "message"}: a password changed on an account vault whose new
// sign-in failed still succeeds, with the text to show.
CommandAnswer account_password_change(AppState* state, CommandArgs& args);

}  // namespace tessary::app::commands
