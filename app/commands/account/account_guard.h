#pragma once
// What every command working on the user's Tessary account shares: the guard
// that hands it a server client for the unlocked account vault, the proof of
// a retyped master password, and the Portuguese texts for the server's
// refusals about passwords and codes.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/commands/args.h"

#include "api/api_client.h"
#include "api/request.h"
#include "app/error.h"
#include "crypto/secret_text.h"
#include "store/models/secret_body.h"
#include "store/records.h"

namespace tessary::app {
class AppState;
}

namespace tessary::app::commands {

// Taken once per command; later changes to the session's profile do not
// reach it.
struct AccountContext {
  api::ApiClient client;
  crypto::SecretText access_token;
  std::string tenant;
  store::Profile profile;
};

// LOCKED for a locked vault, SYNC_DISABLED for one that does not sync with an
// account, else the token upkeep's and the client's own errors.
[[nodiscard]] AppResult<AccountContext> account_api_client(AppState& state);
// As account_api_client, with the feature's own SYNC_DISABLED message.
[[nodiscard]] AppResult<AccountContext> account_api_client(AppState& state, std::string_view sync_disabled_message);

// The unlocked profile's server_url when it has one, else the configured
// accountServerUrl; not checked here.
[[nodiscard]] std::string account_server_url(const AppState& state);

// Proves the typed master password against the profile's local verifier
// (a full key derivation: call it from the blocking pool) and gives the hash
// the server expects. Nothing is sent: a wrong password is WRONG_PASSWORD.
[[nodiscard]] AppResult<crypto::SecretText> master_password_hash(crypto::SecretText password,
                                                                 const store::Profile& profile);

// One request of the account's client with its token and tenant; a refusal
// or transport failure as the common mapping gives it.
[[nodiscard]] AppResult<nlohmann::json> account_request(const AccountContext& ctx, api::Method method,
                                                        std::string_view path,
                                                        const std::optional<nlohmann::json>& body = std::nullopt);

using store::SecretBody;

// The account's client and the proof of the typed password, in that order:
// what every command the server asks to prove the password begins with.
struct ProvenAccount {
  AccountContext ctx;
  crypto::SecretText hash;
};
[[nodiscard]] AppResult<ProvenAccount> prove_account_password(AppState& state, crypto::SecretText password);

// Sends a body that carries a proof hash, wipes its texts whatever the
// outcome and gives the server's refusals about passwords in Portuguese.
[[nodiscard]] AppResult<nlohmann::json> send_proven(const AccountContext& ctx, api::Method method,
                                                    std::string_view path, nlohmann::json body);

// Replaces the message of the server's four English refusals, byte for byte;
// code and details stay.
[[nodiscard]] AppError map_password_error(AppError error);

}  // namespace tessary::app::commands
