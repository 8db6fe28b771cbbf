/*
 * Turns the unlocked session into a self-contained AccountContext and sends the account commands'
 * requests with it. Commands take the context first, then call account_request, or go through
 * prove_account_password and send_proven when the server wants the master password's hash. Errors
 * of every layer leave here as AppError, so commands can pass them on unchanged.
 */
#include "app/commands/account/account_guard.h"

#include <array>
#include <string_view>
#include <utility>

#include "app/state/app_state.h"
#include "vault/account.h"
#include "vault/vault_error.h"

namespace tessary::app::commands {

// The transport's error is wrapped as a VaultError first, so it takes the same mapping to AppError
// as vault failures do.
AppResult<nlohmann::json> account_request(const AccountContext& ctx, api::Method method, std::string_view path,
                                          const std::optional<nlohmann::json>& body) {
  auto answer = api::request_json(ctx.client, method, path, ctx.access_token, ctx.tenant, body);
  if (!answer) return std::unexpected(AppError::from_vault_error(vault::VaultError::api(answer.error())));
  return std::move(*answer);
}

AppResult<AccountContext> account_api_client(AppState& state) {
  return account_api_client(state, "A verificação em duas etapas é da Conta Tessary (cofre sincronizado)");
}

AppResult<AccountContext> account_api_client(AppState& state, std::string_view sync_disabled_message) {
  auto session = state.sessions().require();
  if (!session) return std::unexpected(session.error());
  if (!(*session)->sync_enabled()) {
    return std::unexpected(AppError::make("SYNC_DISABLED", std::string(sync_disabled_message)));
  }
  // The token needs the live session, so it is obtained before the session is let go below. The
  // profile is copied for the same reason: nothing after the reset may read from the session.
  auto token = state.ensure_access_token(**session);
  if (!token) return std::unexpected(token.error());
  store::Profile profile = (*session)->profile();
  session->reset();
  // A present but empty address is the profile's own choice; only a missing
  // one falls back to the configured server.
  auto client = state.api_client(state.config().server_url_or_default(profile.server_url));
  if (!client) return std::unexpected(client.error());
  // Worked out before the return, where the profile is moved from.
  std::string tenant = store::profile_tenant(profile);
  return AccountContext{std::move(*client), std::move(*token), std::move(tenant), std::move(profile)};
}

std::string account_server_url(const AppState& state) {
  std::optional<std::string> own;
  // A locked vault is no error here: without a session the address stays none and the configured
  // server is used.
  if (auto session = state.sessions().current()) own = session->profile().server_url;
  return state.config().server_url_or_default(own);
}

AppResult<crypto::SecretText> master_password_hash(crypto::SecretText password, const store::Profile& profile) {
  auto hash = vault::verify_master_password(profile, password.view());
  if (!hash) return std::unexpected(AppError::from_vault_error(hash.error()));
  return crypto::SecretText(hash->view());
}

// The context comes first, so a locked or unsynced vault is refused before the costly key
// derivation runs.
AppResult<ProvenAccount> prove_account_password(AppState& state, crypto::SecretText password) {
  auto ctx = account_api_client(state);
  if (!ctx) return std::unexpected(ctx.error());
  auto hash = master_password_hash(std::move(password), ctx->profile);
  if (!hash) return std::unexpected(hash.error());
  return ProvenAccount{std::move(*ctx), std::move(*hash)};
}

AppResult<nlohmann::json> send_proven(const AccountContext& ctx, api::Method method, std::string_view path,
                                      nlohmann::json body) {
  const SecretBody proof(std::move(body));
  auto sent = account_request(ctx, method, path, proof.value);
  // Only refusals are reworded; a successful answer passes through untouched.
  if (!sent) return std::unexpected(map_password_error(sent.error()));
  return sent;
}

AppError map_password_error(AppError error) {
  // The server's text is the only key for the match, so a refusal it words differently reaches the
  // user untranslated.
  static constexpr std::array<MessageReplacement, 4> kTexts{{
      {"Invalid password", "Senha mestra incorreta"},
      {"Invalid current password", "Senha mestra atual incorreta"},
      {"Invalid token", "Código inválido — confira o horário do celular e digite o código atual"},
      {"New master password cannot be the same as current password",
       "A política do workspace não permite repetir a senha atual"},
  }};
  return replace_message(std::move(error), kTexts);
}

}  // namespace tessary::app::commands
