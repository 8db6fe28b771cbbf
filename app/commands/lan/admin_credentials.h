#pragma once
// The PostgreSQL administrator's credentials that the LAN workspace commands
// take to provision the database and manage its users.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/commands/args.h"
#include "crypto/secret_text.h"
#include "store/models/json_error.h"

namespace tessary::app::commands {

// Empty texts are accepted; the commands check them.
struct AdminCredentials {
  std::string user;
  crypto::SecretText password;
};

// {"user","password"} (both required strings) or the array of the two;
// refusals name "struct AdminCredentials".
[[nodiscard]] store::JsonResult<AdminCredentials> read_admin_credentials_value(nlohmann::json& value);
// The optional argument `key` (always "admin"): absent or null give none.
[[nodiscard]] ArgResult<std::optional<AdminCredentials>> read_admin_credentials(CommandArgs& args,
                                                                                std::string_view key = "admin");

}  // namespace tessary::app::commands
