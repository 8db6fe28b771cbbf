#pragma once
// The answer of setup_create_local_vault and vault_recover: the status with
// the new recovery code, shown to the user once.

#include <string>

#include "app/commands/status/app_status.h"
#include "crypto/secret_text.h"

namespace tessary::app::commands {

struct RecoveryResult {
  AppStatus status;
  crypto::SecretText recovery_code;
};

// Compact JSON: {"status": the AppStatus object, "recoveryCode"}
[[nodiscard]] std::string recovery_result_to_json(const RecoveryResult& result);

}  // namespace tessary::app::commands
