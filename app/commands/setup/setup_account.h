#pragma once
// The first-start wizard's account steps before any vault exists: signing in
// (kept in memory as the pending login until the vault is made), dropping
// that sign-in, confirming the account's e-mail, and registering a new
// account with its first workspace. Every request here is made without a
// bearer token or tenant header, on a client built for that one call.
#include <optional>
#include <string>
#include <string_view>

#include "api/token.h"
#include "app/commands/dispatcher.h"
#include "app/error.h"
#include "crypto/kdf_config.h"

namespace tessary::app {
class AppState;
}

namespace tessary::app::commands {

// Trimmed and lower-cased; at most 254 bytes, an "@" and no white space
// anywhere, else INVALID_INPUT "Informe o e-mail da conta".
[[nodiscard]] AppResult<std::string> normalize_account_email(std::string_view email);

// The account server for a request made before any vault exists: for
// purpose "sync" exactly, `server_url` when it is not blank, else the
// configured accountServerUrl; for any other purpose always the configured
// one. Normalized; a refused address is INVALID_INPUT
// "Endereço do servidor inválido — use https://".
[[nodiscard]] AppResult<std::string> resolve_server_url(AppState& state, std::string_view purpose,
                                                        const std::optional<std::string>& server_url);

// The KDF the master key was derived with, written into the token answer
// so that the vault made from the pending login uses the same settings.
void record_kdf(api::TokenResponse& token, const crypto::KdfConfig& kdf);
// {"email":…,"tenantSlug":…}, the answer of every wizard sign-in.
[[nodiscard]] std::string login_result_json(std::string_view email, std::string_view tenant_slug);

// {input: {email, password, tenantSlug?, twoFactor?, serverUrl?, purpose?}}
// -> {"email", "tenantSlug"}; the sign-in waits as the pending login.
CommandAnswer setup_login(AppState* state, CommandArgs& args);
// Drops the pending login; null.
CommandAnswer setup_logout(AppState* state, CommandArgs& args);
// {input: {email, code?, purpose?, serverUrl?}} -> null.
CommandAnswer setup_verify_email(AppState* state, CommandArgs& args);
CommandAnswer setup_resend_verification(AppState* state, CommandArgs& args);
// {input: {email, name, password, hint?, company, slug}} -> null. Makes the
// account's keys here (a full key derivation and an RSA pair, on the
// command's blocking thread) and sends only their sealed forms.
CommandAnswer setup_register(AppState* state, CommandArgs& args);
// {slug} -> {"available", "reason"}.
CommandAnswer setup_check_slug(AppState* state, CommandArgs& args);

}  // namespace tessary::app::commands
