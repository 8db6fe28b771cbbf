/*
 * Signs in to an account through the browser, either for the setup wizard or to renew the session
 * of an open vault. The shared steps open the browser, wait for a code, exchange it for a token
 * and ask the server whose account it is. The wizard needs two commands: the first parks the token
 * in the SSO slot, and the second checks the master password against the key in that token and
 * moves the result to the slot that vault creation consumes. The renewal stores the new tokens in
 * the open vault instead. A session mark or epoch taken at the start travels along, so a lock in
 * the meantime discards the sign-in.
 */
#include "app/commands/sso/sso_commands.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "api/login.h"
#include "api/request.h"
#include "app/background/hub_supervisor.h"
#include "app/commands/account/account_guard.h"
#include "app/commands/setup/setup_account.h"
#include "app/commands/sync/sync_commands.h"
#include "app/state/account_sign_in.h"
#include "app/state/app_state.h"
#include "clients/sso_flow.h"
#include "crypto/symmetric_key.h"
#include "crypto/unicode.h"
#include "store/clock.h"
#include "store/models/json_struct_reader.h"
#include "store/records.h"
#include "vault/kdf.h"
#include "vault/vault_error.h"

namespace tessary::app::commands {
namespace {

using store::assign;
using store::ValueSlot;

// A purpose of "sync" also makes the resolved server address the configured account server. A
// field left out stays empty or unset.
struct SsoInput {
  std::string tenant;
  std::optional<std::string> server_url;
  std::string purpose;
};

constexpr std::array<std::string_view, 3> sso_keys = {"tenant", "serverUrl", "purpose"};
// Only bit 0 is set, so the tenant is the one key that must be present.
constexpr store::StructLayout sso_layout{"struct SsoInput", sso_keys, 0b001};

// The index follows the order of sso_keys, so the two have to change together.
store::JsonResult<void> read_sso_field(SsoInput& in, std::size_t index, ValueSlot value) {
  switch (index) {
    case 0: return assign(in.tenant, store::read_text(value));
    case 1: return assign(in.server_url, store::read_opt_text(value));
    default: return assign(in.purpose, store::read_text(value));
  }
}

store::JsonResult<SsoInput> read_sso_input(nlohmann::json& value) {
  return store::read_struct<SsoInput>(ValueSlot{value}, sso_layout, read_sso_field);
}

AppError not_signed_in() { return AppError::make("NOT_LOGGED_IN", "Entre pelo SSO de novo"); }
// Raised when the token carries no key: there is then nothing a typed password could be checked
// against.
AppError no_master_password() {
  return AppError::make("NO_MASTER_PASSWORD",
                        "Esta conta ainda não tem senha mestra: termine o primeiro acesso no cofre web");
}
// The wizard has no vault to call locked: the sign-in simply did not finish.
AppError wizard_interrupted() {
  return AppError::make("SSO", "o login pelo SSO foi interrompido porque o Tessary foi bloqueado — tente de novo");
}

AppResult<crypto::KdfConfig> kdf_from(std::int64_t type, std::int64_t iterations, std::optional<std::int64_t> memory,
                                      std::optional<std::int64_t> parallelism) {
  // The crypto text without the vault's prefix.
  auto kdf = vault::kdf_from(type, iterations, memory, parallelism);
  // The dereference relies on the failure holding a crypto error, the kind that bad KDF numbers
  // give.
  if (!kdf) return std::unexpected(AppError::from_crypto_error(*kdf.error().crypto_error()));
  return std::move(*kdf);
}

// The KDF settings of a parked sign-in: its own answer's, else the server's pre-login.
AppResult<crypto::KdfConfig> parked_kdf(AppState& state, const PendingSsoLogin& parked) {
  const api::TokenResponse& token = parked.token;
  // The iteration count alone decides. A token with 600000 iterations and no type gives type 0
  // with 600000 and sends no request; without a count, the server is asked by e-mail.
  if (token.kdf_iterations) {
    return kdf_from(token.kdf.value_or(0), *token.kdf_iterations, token.kdf_memory, token.kdf_parallelism);
  }
  auto client = state.api_client(parked.server_url);
  if (!client) return std::unexpected(client.error());
  auto answer = api::prelogin(*client, parked.email);
  if (!answer) return std::unexpected(AppError::from_vault_error(vault::VaultError::api(answer.error())));
  return kdf_from(answer->kdf, answer->kdf_iterations, answer->kdf_memory, answer->kdf_parallelism);
}

}  // namespace

// Blocks until the browser step ends, so `since` and `interrupted` come from the caller: the first
// tells whether the session state has changed, the second is the error to give if it has.
AppResult<api::TokenResponse> sso_login(AppState& state, std::string_view server_url, std::string_view tenant,
                                        std::string_view device_identifier, const SessionMark& since,
                                        const AppError& interrupted) {
  auto workspace = clients::check_sso_workspace(tenant);
  if (!workspace) {
    return std::unexpected(AppError::make("INVALID_INPUT", "Informe o endereço do workspace (ex.: minha-empresa)"));
  }
  auto pending = clients::begin_sso(server_url, *workspace);
  if (!pending) return std::unexpected(AppError::make("SSO", pending.error().message()));
  // Copied out now because `pending` is moved into the wait below, while the exchange still needs
  // both values: it must repeat the redirect address and prove the verifier behind the authorize
  // request.
  const std::string redirect_uri = pending->redirect_uri;
  crypto::SecretText verifier = pending->code_verifier.clone();

  if (auto opened = state.host().open_url(pending->authorize_address); !opened) {
    return std::unexpected(AppError::make("OPEN_URL", opened.error()));
  }
  clients::SsoWaitOptions options;
  // Time limits and wake-ups both follow the app's clock, so the two cannot drift apart.
  options.now = [&state] { return state.clock().now(); };
  options.wake_at = [&state](clients::SsoWaitOptions::time_point when, std::function<void()> wake) {
    return state.clock().wake_at(when, std::move(wake));
  };
  // Any change of mark cancels the wait, a lock as well as another vault being unlocked. `since`
  // is held by reference, so it must outlive the wait.
  options.cancelled = [&state, &since] { return state.sessions().mark() != since; };
  auto code = clients::wait_for_sso_code(std::move(*pending), options);
  if (!code) {
    // Only a cancelled wait gets the caller's error; other failures keep their own message under
    // "SSO".
    if (code.error().kind == clients::SsoError::Kind::Cancelled) return std::unexpected(interrupted);
    return std::unexpected(AppError::make("SSO", code.error().message()));
  }

  // The cancel test covers the wait, not this exchange. Callers therefore compare the mark once
  // more before they keep the token.
  auto client = state.api_client(server_url);
  if (!client) return std::unexpected(client.error());
  auto token =
      clients::exchange_sso_code(*client, *code, redirect_uri, verifier.view(), device_identifier, api::device_name());
  if (!token) return std::unexpected(AppError::from_vault_error(vault::VaultError::login(std::move(token.error()))));
  return std::move(*token);
}

AppResult<std::string> fetch_account_email(AppState& state, std::string_view server_url,
                                           const api::TokenResponse& token, std::string_view workspace) {
  auto client = state.api_client(server_url);
  if (!client) return std::unexpected(client.error());
  // The tenant id in the token wins over the workspace name, which is used only when the token has
  // none.
  const std::string tenant = token.tenant_id ? *token.tenant_id : std::string(workspace);
  auto answer = api::request_json(*client, api::Method::Get, "/api/accounts/profile", token.access_token, tenant);
  if (!answer) return std::unexpected(AppError::from_vault_error(vault::VaultError::api(answer.error())));
  if (!answer->is_object()) return std::unexpected(AppError::make("SSO", "A conta não informou o e-mail"));
  const auto email = answer->find("Email");
  if (email == answer->end() || !email->is_string()) {
    return std::unexpected(AppError::make("SSO", "A conta não informou o e-mail"));
  }
  // Trimmed and lower-cased, because the result is compared with stored addresses and also goes
  // into the key derivation.
  return crypto::to_lower(crypto::trim_white_space(email->get_ref<const std::string&>()));
}

// Checks the password without asking the server: it derives the master key and tries to open the
// account's wrapped user key with it. On success the caller gets the master key and the password
// hash, which the pending sign-in keeps as its secret.
AppResult<SsoPasswordCheck> check_sso_master_password(std::string_view password, std::string_view email,
                                                      const crypto::KdfConfig& kdf, std::string_view key) {
  auto master = crypto::derive_master_key(password, email, kdf);
  if (!master) return std::unexpected(AppError::from_crypto_error(master.error()));
  {
    // Only whether it opens matters; the opened key is wiped at once.
    auto opened = crypto::unwrap_user_key(key, *master);
    if (!opened) {
      // These two kinds are what a key from the wrong password produces. Any other kind is passed
      // on as it is, so that the user is not told to retype a correct password.
      const auto kind = opened.error().kind();
      if (kind == crypto::CryptoErrorKind::InvalidMac || kind == crypto::CryptoErrorKind::DecryptionFailed) {
        return std::unexpected(AppError::make("WRONG_PASSWORD", "Senha mestra incorreta"));
      }
      return std::unexpected(AppError::from_crypto_error(opened.error()));
    }
  }
  auto hash = crypto::hash_master_password(*master, password);
  if (!hash) return std::unexpected(AppError::from_crypto_error(hash.error()));
  return SsoPasswordCheck{std::move(*master), std::move(*hash)};
}

CommandAnswer setup_sso_login(AppState* state, CommandArgs& args) {
  auto input = args.record("input", read_sso_input);
  if (!input) return reject(std::move(input.error()));
  // Taken before any slow step, so a lock at any later point shows up as a different mark.
  const SessionMark since = state->sessions().mark();
  auto server = resolve_server_url(*state, input->purpose, input->server_url);
  if (!server) return reject(server.error());
  // Saved before the browser opens, so the address stays configured even if the sign-in then
  // fails.
  if (input->purpose == "sync") {
    auto saved = state->config().update([&](AppConfig& config) { config.account_server_url = *server; });
    if (!saved) return reject(saved.error());
  }
  auto device = state->data_folder().device_identifier();
  if (!device) return reject(device.error());

  auto token = sso_login(*state, *server, input->tenant, *device, since, wizard_interrupted());
  if (!token) return reject(token.error());
  // Stops before the profile request, since without a key the password step could not succeed.
  if (!token->key) return reject(no_master_password());
  auto email = fetch_account_email(*state, *server, *token, input->tenant);
  if (!email) return reject(email.error());
  // The server's own slug is preferred; otherwise the typed text is used without its outer blanks,
  // so " acme " becomes "acme".
  const std::string workspace =
      token->tenant_slug ? *token->tenant_slug : std::string(crypto::trim_white_space(input->tenant));

  PendingSsoLogin parked;
  parked.email = *email;
  parked.tenant_slug = workspace;
  parked.server_url = *server;
  // The token is moved here, so everything that reads it has to come earlier.
  parked.token = std::move(*token);
  parked.epoch = since.epoch;
  {
    // Checked under the slot's lock: a lock after this sees the old epoch on
    // the parked sign-in and discards it once we let go.
    auto slot = state->sign_ins().sso_login();
    // Compares the whole mark, so another vault unlocked in the meantime also ends the sign-in. On
    // success an earlier parked sign-in is simply replaced.
    if (state->sessions().mark() != since) return reject(wizard_interrupted());
    *slot = std::move(parked);
  }
  return login_result_json(*email, workspace);
}

CommandAnswer setup_sso_password(AppState* state, CommandArgs& args) {
  auto password = args.secret("password");
  if (!password) return reject(std::move(password.error()));

  // Held for the whole command, so two attempts run one after the other.
  auto slot = state->sign_ins().sso_login();
  if (*slot && (*slot)->epoch != state->sessions().epoch()) {
    slot->reset();  // made before a lock
  }
  if (!*slot) return reject(not_signed_in());
  // A reference into the slot, valid only until the slot is reset; the answer below is built
  // before that point.
  const PendingSsoLogin& parked = **slot;
  if (!parked.token.key) return reject(no_master_password());
  const std::string key = *parked.token.key;

  auto kdf = parked_kdf(*state, parked);
  if (!kdf) return reject(kdf.error());
  // A wrong password returns with the sign-in still parked, so the user can try again without
  // going back to the browser.
  auto checked = check_sso_master_password(password->view(), parked.email, *kdf, key);
  if (!checked) return reject(checked.error());
  // The same source that setup_sso_login used, so the pending sign-in names the device the token
  // was issued to.
  auto device = state->data_folder().device_identifier();
  if (!device) return reject(device.error());

  PendingLogin login;
  login.email = parked.email;
  login.tenant_slug = parked.tenant_slug;
  login.server_url = parked.server_url;
  login.device_identifier = std::move(*device);
  login.token = parked.token.clone();
  // Vault creation reads the KDF settings from the token alone. Settings that came from the
  // pre-login request would be lost without this line.
  record_kdf(login.token, *kdf);
  login.key = crypto::SecureBuffer::copy_of(checked->master_key.raw());
  login.secret = std::move(checked->password_hash);
  // Keeps the epoch of the browser sign-in, not the current one, so that vault creation can still
  // detect a lock since then.
  login.epoch = parked.epoch;
  const std::string answer = login_result_json(parked.email, parked.tenant_slug);
  {
    // Both slots are held from here on, the SSO slot first. Other code that takes both must keep
    // this order, or the two could wait for each other.
    auto next = state->sign_ins().login();
    // A lock during the key derivation wins: nothing moves on.
    if (state->sessions().epoch() != parked.epoch) {
      slot->reset();
      return reject(not_signed_in());
    }
    *next = std::move(login);
    // The sign-in has moved on, so the SSO slot is emptied; another password attempt would need a
    // new browser sign-in.
    slot->reset();
  }
  return answer;
}

CommandAnswer account_relogin_sso(AppState* state, CommandArgs&) {
  // Read before the session is fetched, so that a lock between the two lines is noticed later.
  const SessionMark since = state->sessions().mark();
  auto session = state->sessions().require();
  if (!session) return reject(session.error());
  // A copy: the changes below stay out of the open vault until set_profile, so an early return
  // leaves it as it was.
  store::Profile profile = (*session)->profile();
  if (!profile.sync_enabled) return reject(AppError::make("SYNC_DISABLED", "Este cofre não sincroniza"));
  // Used as stored: the profile's address was checked when it was made.
  const std::string server = profile.server_url ? *profile.server_url : state->config().current().account_server_url;
  const std::string workspace = store::profile_tenant(profile);
  // The profile's own identifier, because its renewed tokens belong to the device this vault is
  // known by.
  auto device = profile_device_identifier(*state, profile);
  if (!device) return reject(device.error());

  auto token = sso_login(*state, server, workspace, *device, since, AppError::locked());
  if (!token) return reject(token.error());
  auto email = fetch_account_email(*state, server, *token, workspace);
  if (!email) return reject(email.error());
  // Both sides get the same trimming and lower-casing, so only a different account is refused.
  // This comes before anything is changed, or the vault would receive another account's tokens.
  if (*email != crypto::to_lower(crypto::trim_white_space(profile.email))) {
    return reject(AppError::make("SSO_OTHER_ACCOUNT", "Entre com a conta deste cofre (" + profile.email + ")"));
  }

  // The refresh token is sealed by the open session before it reaches the profile, so the store
  // does not hold it in plain form.
  auto sealed = (*session)->encrypt_text(std::nullopt, token->refresh_token);
  if (!sealed) return reject(AppError::from_vault_error(sealed.error()));
  profile.encrypted_refresh_token = std::move(*sealed);
  // Tenant details are replaced only when the answer has them; a token without them keeps the
  // stored ones.
  if (token->tenant_id) profile.tenant_id = token->tenant_id;
  if (token->tenant_slug) profile.tenant_slug = token->tenant_slug;
  profile.updated_at = store::now_rfc3339(*state->wall_clock());

  // Minutes may have passed in the browser: a lock, or another vault
  // unlocked, in the meantime means this sign-in is no longer wanted.
  if (state->sessions().mark() != since) return reject(AppError::locked());
  auto open = state->store_slot().require();
  if (!open) return reject(open.error());
  // The store comes first, then the session's copy: if the save fails, the open vault goes on with
  // the old profile.
  if (auto saved = open->save_profile(profile); !saved) return reject(AppError::from_store_error(saved.error()));
  (*session)->set_profile(profile);
  state->sessions().set_session_expired(false);
  // Locked while the renewed session was put in place: its token must not
  // outlive the lock.
  if (!state->sessions().cache_access_token_for(since, std::move(token->access_token), token->expires_in))
    return reject(AppError::locked());
  // Started only after the access token is cached, so a lock found just above also prevents this
  // task.
  background::start_hub_task(*state, *session);
  // The sync runs within the command. If it cannot run, the command reports the error although the
  // renewed sign-in is already stored.
  auto status = state->run_sync();
  if (!status) return reject(status.error());
  return sync_status_json(*status);
}

}  // namespace tessary::app::commands
