#pragma once
// Account commands that read or prune what the account server keeps about
// the user: the signed-in devices, the account recovery key, the public-key
// fingerprint and the security overview. Each passes the account guard.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands/dispatcher.h"

namespace tessary::app::commands {

// One device signed in to the account, as the interface lists it.
struct DeviceView {
  std::string id;
  std::string name;
  std::int64_t device_type = -1;
  std::string created_at;
  std::string updated_at;
  bool current = false;  // the identifier this installation signed in with
  bool operator==(const DeviceView&) const = default;
};

// One element of the server's "Data" array; none without a string "Id".
[[nodiscard]] std::optional<DeviceView> parse_device(const nlohmann::json& element,
                                                     const std::optional<std::string>& device_identifier);
// The server's device list: this computer first, then the most recently
// changed; an answer without a "Data" array lists nothing.
[[nodiscard]] std::vector<DeviceView> parse_device_list(const nlohmann::json& answer,
                                                        const std::optional<std::string>& device_identifier);

// The lower-case hyphenated form of a UUID given as 32 hex digits, the
// hyphenated form, that form in braces or after "urn:uuid:"; none otherwise.
[[nodiscard]] std::optional<std::string> canonical_uuid(std::string_view text);

struct RecoveryKeyStatus {
  bool enabled = false;
  std::optional<std::string> created_at;
  bool operator==(const RecoveryKeyStatus&) const = default;
};
// Reads the status from the answer itself or from its "data" member.
[[nodiscard]] RecoveryKeyStatus read_recovery_key_status(const nlohmann::json& answer);

// What account_security gathers; a member is none when its request failed.
struct SecurityOverview {
  std::optional<bool> two_factor;
  std::optional<std::vector<std::string>> passkeys;
  std::optional<RecoveryKeyStatus> recovery;
};
// Whether the authenticator app (provider 0) is enabled in a "/api/two-factor" answer.
[[nodiscard]] bool authenticator_enabled(const nlohmann::json& answer);
// The passkey names of a "/api/webauthn/credentials" answer ("Passkey" for an unnamed one).
[[nodiscard]] std::vector<std::string> passkey_names(const nlohmann::json& answer);
[[nodiscard]] std::string security_overview_json(const SecurityOverview& overview);

// Commands.
CommandAnswer account_devices(AppState* state, CommandArgs& args);
CommandAnswer account_device_remove(AppState* state, CommandArgs& args);
CommandAnswer account_recovery_status(AppState* state, CommandArgs& args);
CommandAnswer account_recovery_generate(AppState* state, CommandArgs& args);
CommandAnswer account_recovery_remove(AppState* state, CommandArgs& args);
CommandAnswer account_fingerprint(AppState* state, CommandArgs& args);
CommandAnswer account_security(AppState* state, CommandArgs& args);

}  // namespace tessary::app::commands
