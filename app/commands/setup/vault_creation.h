#pragma once
// Making a vault in the open store and leaving it unlocked: a local vault
// from a new master password, or the local mirror of the account the
// wizard just signed in to.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/commands/dispatcher.h"
#include "app/state/app_state.h"
#include "crypto/secret_text.h"
#include "store/models/json_error.h"

namespace tessary::app::commands {

struct LocalVaultInput {
  std::string email;
  std::optional<std::string> name;
  crypto::SecretText password;  // as typed, never trimmed
};

// {"email","name","password"} (name optional) or the array of the three;
// refusals name "struct LocalVaultInput".
[[nodiscard]] store::JsonResult<LocalVaultInput> read_local_vault_input(nlohmann::json& value);

// {input: LocalVaultInput}: a new vault that never syncs, with its local
// recovery code; answers {"status", "recoveryCode"}, the code shown once.
CommandAnswer setup_create_local_vault(AppState* state, CommandArgs& args);

// Consumes the wizard's pending sign-in: the account's profile created (or
// the existing one of the same e-mail updated), stored and unlocked, a sync
// due. "NOT_LOGGED_IN" without a pending sign-in. Answers the status.
CommandAnswer setup_create_account_vault(AppState* state, CommandArgs& args);

}  // namespace tessary::app::commands
