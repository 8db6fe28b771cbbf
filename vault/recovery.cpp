/*
 * Makes recovery secrets from an open session's profile and user key. The local path wraps the
 * user key under a key derived from a fresh code and puts the wrapped text in the session's
 * profile. The account path passes profile fields to the crypto layer, leaves the session as it
 * was and turns a refusal into a sentence for the user.
 */
#include "vault/recovery.h"

#include "crypto/enc_string.h"
#include "store/clock.h"

namespace tessary::vault {

namespace {

// The user's sentence for a refusal of the crypto layer.
std::string refusal_text(crypto::RecoveryRefusal refusal) {
  switch (refusal) {
    case crypto::RecoveryRefusal::NotAccountVault:
      return "A chave de recuperação é da Conta Tessary (cofre sincronizado)";
    // Leaves the switch for the last return, which also gives a text for a value outside the named
    // cases.
    case crypto::RecoveryRefusal::NotPbkdf2: break;
  }
  return "Gere a chave de recuperação pelo cofre web";
}

}  // namespace

std::expected<LocalRecoveryCode, VaultError> create_local_recovery_code(VaultSession& session,
                                                                        const store::Clock& clock) {
  store::Profile profile = session.profile();
  if (profile.sync_enabled) {
    return std::unexpected(
        VaultError::invalid_input("Cofre sincronizado: a recuperação é feita pela Conta Tessary no cofre web"));
  }
  auto code = crypto::generate_recovery_code();
  if (!code) return std::unexpected(VaultError::crypto(code.error()));
  auto recovery_key = crypto::recovery_code_key(code->view());
  if (!recovery_key) return std::unexpected(VaultError::crypto(recovery_key.error()));
  auto wrapped = crypto::EncString::encrypt(session.user_key().raw(), *recovery_key);
  if (!wrapped) return std::unexpected(VaultError::crypto(wrapped.error()));
  // The steps that can return an error are behind this point, so a failed one leaves the session's
  // profile unchanged.
  profile.recovery_key_wrapped = wrapped->fmt();
  profile.updated_at = store::now_rfc3339(clock);
  session.set_profile(profile);
  return LocalRecoveryCode{std::move(profile), std::move(*code)};
}

std::expected<crypto::AccountRecoveryKey, VaultError> generate_account_recovery_key(const VaultSession& session) {
  const store::Profile profile = session.profile();
  const crypto::AccountRecoveryInputs inputs{profile.sync_enabled, profile.kdf_type, profile.kdf_iterations,
                                             profile.email, session.user_key()};
  auto made = crypto::generate_account_recovery_key(inputs);
  if (made) return std::move(*made);
  // The error is one of two kinds: a refusal means this vault does not qualify and becomes invalid
  // input with its text, while a failed operation stays a Crypto error.
  if (const auto* refusal = std::get_if<crypto::RecoveryRefusal>(&made.error())) {
    return std::unexpected(VaultError::invalid_input(refusal_text(*refusal)));
  }
  return std::unexpected(VaultError::crypto(std::get<crypto::CryptoError>(made.error())));
}

}  // namespace tessary::vault
