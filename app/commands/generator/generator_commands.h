#pragma once
// generate_password and generate_passphrase: the two commands that answer at
// once on the calling thread. They touch neither the state nor the store.

#include <nlohmann/json.hpp>

#include "app/commands/dispatcher.h"
#include "store/models/json_error.h"
#include "vault/generator.h"

namespace tessary::app::commands {

// "length", "uppercase", "lowercase", "digits", "symbols" required and
// "avoidAmbiguous" (false when absent, null refused); or an array of five or
// six values in that order. Refusals name "struct PasswordOptions".
[[nodiscard]] store::JsonResult<vault::PasswordOptions> read_password_options(nlohmann::json& value);
// "words", "separator", "capitalize", "includeNumber", all required; or an
// array of exactly four. Refusals name "struct PassphraseOptions".
[[nodiscard]] store::JsonResult<vault::PassphraseOptions> read_passphrase_options(nlohmann::json& value);

// Argument "options"; the answer is the secret as a JSON string, a
// generator refusal the AppError "INVALID_INPUT".
[[nodiscard]] CommandAnswer generate_password(AppState* state, CommandArgs& args);
[[nodiscard]] CommandAnswer generate_passphrase(AppState* state, CommandArgs& args);

}  // namespace tessary::app::commands
