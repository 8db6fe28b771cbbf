#pragma once
// Small fixed records of the account, setup, LAN workspace and Sends
// commands: the readers of two arguments and the writers of four results.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands/app/app_status.h"
#include "app/commands/args.h"
#include "clients/sends_client.h"
#include "crypto/secret_text.h"
#include "store/models/json_error.h"
#include "store/models/json_writer.h"
#include "vault/account.h"

namespace tessary::app::commands {

// --- readers ------------------------------------------------------------------

// The PostgreSQL administrator's credentials (empty texts accepted; the
// commands check them).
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

// {"provider" (signed 64-bit), "token", "remember" (false when absent)} or
// the array of two or three; refusals name "struct TwoFactor".
[[nodiscard]] store::JsonResult<vault::TwoFactor> read_two_factor_record(nlohmann::json& value);
// As read_two_factor_record; null gives none.
[[nodiscard]] store::JsonResult<std::optional<vault::TwoFactor>> read_two_factor(nlohmann::json& value);

// --- writers (compact JSON, members in the listed order) -------------------------

// One Send as the user sees it: the record the Sends client reads from the
// server (its accessCode member is left out when absent).
using SendTextView = clients::SendText;
using SendFileView = clients::SendFile;
using SendDeliveryView = clients::SendDelivery;
using SendView = clients::SendData;

// The self-updater's state (updates_check, the "update-available" event).
struct UpdateStatus {
  bool enabled = false;
  std::string current;
  bool available = false;
  std::optional<std::string> version;
  std::optional<std::string> notes;
  bool mandatory = false;
};

// What the open connection of a LAN workspace may do.
struct LanStatus {
  std::string current_user;
  bool can_manage_users = false;
  bool provisioned = false;
  bool bypasses_rls = false;
};

// The answer of setup_create_local_vault and vault_recover.
struct RecoveryResult {
  AppStatus status;
  crypto::SecretText recovery_code;
};

// {"id","url","sendType","name","notes","maxAccessCount","accessCount",
//  "hasPassword",["accessCode",]"disabled","hideEmail","revisionDate",
//  "expirationDate","deletionDate","text","file","recipients","delivery"}
void write_send_view(store::JsonWriter& writer, const SendView& send);
// {"enabled","current","available","version","notes","mandatory"}
void write_update_status(store::JsonWriter& writer, const UpdateStatus& status);
[[nodiscard]] std::string update_status_to_json(const UpdateStatus& status);
// {"currentUser","canManageUsers","provisioned","bypassesRls"}
void write_lan_status(store::JsonWriter& writer, const LanStatus& status);
[[nodiscard]] std::string lan_status_to_json(const LanStatus& status);
// {"status": the AppStatus object, "recoveryCode"}
[[nodiscard]] std::string recovery_result_to_json(const RecoveryResult& result);

}  // namespace tessary::app::commands
