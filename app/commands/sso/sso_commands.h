#pragma once
// Signing in through the workspace's identity provider: the wizard's two
// steps (the browser sign-in, parked until the master password opens the
// account's key) and signing an unlocked account vault in again. The browser
// step can take minutes; what it brings back is put in place only when no
// lock (and no other unlock) came in between.

#include <optional>
#include <string>
#include <string_view>

#include "api/token.h"
#include "app/commands/dispatcher.h"
#include "app/error.h"
#include "app/state/session_holder.h"
#include "crypto/kdf_config.h"
#include "crypto/master_key.h"
#include "crypto/secure_buffer.h"

namespace tessary::app {
class AppState;
}

namespace tessary::app::commands {

// The browser sign-in at `server_url` for the workspace `tenant` (trimmed,
// 1 to 100 of ASCII letters, digits and "-", else INVALID_INPUT "Informe o
// endereço do workspace (ex.: minha-empresa)"): the browser is opened
// through the desktop host, the callback awaited for up to 300 s on the
// state's clock, and the code exchanged with `device_identifier`. The wait
// stops with `interrupted` as soon as the session no longer matches `since`.
// "SSO" with the flow's text, "OPEN_URL" with the host's, and the token
// endpoint's refusals as a sign-in maps them.
[[nodiscard]] AppResult<api::TokenResponse> sso_login(AppState& state, std::string_view server_url,
                                                      std::string_view tenant, std::string_view device_identifier,
                                                      const SessionMark& since, const AppError& interrupted);

// The e-mail of the account that just signed in, trimmed and lower-cased:
// GET /api/accounts/profile with the answer's access token and its tenant id
// (else `workspace`). "SSO" "A conta não informou o e-mail" without an
// "Email" text.
[[nodiscard]] AppResult<std::string> fetch_account_email(AppState& state, std::string_view server_url,
                                                         const api::TokenResponse& token, std::string_view workspace);

struct SsoPasswordCheck {
  crypto::MasterKey master_key;
  crypto::SecureBuffer password_hash;
};
// Whether `password` opens the account's protected key `key`: the master
// key and the server's password hash, or WRONG_PASSWORD "Senha mestra
// incorreta" (CRYPTO with the core's text for other faults). Slow: the key
// derivation runs on the calling thread.
[[nodiscard]] AppResult<SsoPasswordCheck> check_sso_master_password(std::string_view password, std::string_view email,
                                                                    const crypto::KdfConfig& kdf, std::string_view key);

// {input: {tenant, serverUrl?, purpose?}} -> {"email", "tenantSlug"}; the
// sign-in waits for its master password.
CommandAnswer setup_sso_login(AppState* state, CommandArgs& args);
// {password} -> {"email", "tenantSlug"}; the parked sign-in becomes the
// wizard's account sign-in in progress.
CommandAnswer setup_sso_password(AppState* state, CommandArgs& args);
// {} -> SyncStatus; renews the unlocked account vault's session through
// the identity provider and syncs.
CommandAnswer account_relogin_sso(AppState* state, CommandArgs& args);

}  // namespace tessary::app::commands
