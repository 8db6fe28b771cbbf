#pragma once
// Import and export of vault files: import_vault brings the items of a JSON
// or CSV file into the unlocked vault, export_vault writes the vault to a
// CSV, plain JSON or password-protected JSON file after the master password
// was typed again.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/commands/dispatcher.h"
#include "app/error.h"
#include "crypto/secret_text.h"
#include "store/models/json_error.h"

namespace tessary::app {
class AppState;
}

namespace tessary::app::commands {

struct ImportInput {
  std::string path;
  std::optional<std::string> organization_id;  // absent or empty: the user's own vault
  std::optional<std::string> collection_id;    // absent or empty: none
  std::optional<crypto::SecretText> password;  // of a protected export; empty counts as given
};

// {"path", "organizationId", "collectionId", "password"} or the array of two
// to four of them; refusals name "struct ImportInput".
[[nodiscard]] store::JsonResult<ImportInput> read_import_input(nlohmann::json& value);

struct ExportInput {
  std::string path;
  std::string format;  // "csv", "json" or "json_protected"
  std::optional<crypto::SecretText> password;
  crypto::SecretText master_password;
};

// {"path", "format", "password", "masterPassword"} or the array of all four
// (the password may be null); refusals name "struct ExportInput".
[[nodiscard]] store::JsonResult<ExportInput> read_export_input(nlohmann::json& value);

// Argument `input` (ImportInput); answers the number of items saved.
CommandAnswer import_vault(AppState* state, CommandArgs& args);
// Argument `input` (ExportInput); answers {"written", "skipped"}: the number
// of items written, and of items the format left out (CSV holds only logins
// and notes; the JSON forms leave none out).
CommandAnswer export_vault(AppState* state, CommandArgs& args);

}  // namespace tessary::app::commands
