#pragma once
// The second step of a login (the code of a two-step provider) that
// setup_login and account_relogin take beside the master password.

#include <optional>

#include <nlohmann/json.hpp>

#include "store/models/json_error.h"
#include "vault/account.h"

namespace tessary::app::commands {

// {"provider" (signed 64-bit), "token", "remember" (false when absent)} or
// the array of two or three; refusals name "struct TwoFactor".
[[nodiscard]] store::JsonResult<vault::TwoFactor> read_two_factor_record(nlohmann::json& value);
// As read_two_factor_record; null gives none.
[[nodiscard]] store::JsonResult<std::optional<vault::TwoFactor>> read_two_factor(nlohmann::json& value);

}  // namespace tessary::app::commands
