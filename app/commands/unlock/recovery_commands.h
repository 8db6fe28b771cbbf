#pragma once
// The local vault's recovery code: opening the vault with it under a new
// master password, replacing it, and writing it down in the recovery kit.

#include <expected>
#include <string>
#include <string_view>

#include "app/commands/dispatcher.h"
#include "app/state/app_state.h"
#include "crypto/secret_text.h"
#include "crypto/secure_buffer.h"
#include "store/clock.h"
#include "store/records.h"
#include "vault/session.h"
#include "vault/vault_error.h"

namespace tessary::app::commands {

// What a recovery leaves: the open session, the profile to store and the
// next recovery code (the one just used is spent).
struct RecoveredVault {
  vault::SessionPtr session;
  store::Profile profile;
  crypto::SecureBuffer code;
};

// Opens the user key with the typed recovery code and wraps it again under
// `new_password` (PBKDF2, 600,000 iterations) and under a new code. Only a
// MAC-checked wrapping is opened: any other is a wrong code. Nothing is
// stored. A full key derivation: call it where blocking is allowed.
[[nodiscard]] std::expected<RecoveredVault, vault::VaultError> recover_local_vault(store::Profile profile,
                                                                                   crypto::SecretText code,
                                                                                   crypto::SecretText new_password,
                                                                                   const store::Clock& clock);

// The recovery kit's text: ten lines ending in CR LF with the e-mail and
// the code as given.
[[nodiscard]] crypto::SecretText recovery_kit_text(std::string_view email, std::string_view code);

// {input: {profileId, code, newPassword}}: stores the recovered profile,
// unlocks it and answers {"status", "recoveryCode"}. A failure after the
// profile was stored still carries the new code, in the error's details
// under "recoveryCode": the old one no longer opens the vault.
CommandAnswer vault_recover(AppState* state, CommandArgs& args);
// {password}: a new recovery code for the unlocked local vault, answered
// as a JSON string; the previous code stops working once it is stored.
CommandAnswer recovery_regenerate(AppState* state, CommandArgs& args);
// {input: {email, path, code}}: writes the recovery kit (.txt); null.
CommandAnswer recovery_kit_save(AppState* state, CommandArgs& args);

}  // namespace tessary::app::commands
