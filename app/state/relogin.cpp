#include "app/state/relogin.h"

#include <mutex>
#include <string>
#include <utility>

#include "app/background/hub_supervisor.h"
#include "sync/api/login.h"
#include "vault/ids.h"
#include "vault/org_keys.h"

namespace tessary::app {
namespace {

// What the session looked like when the sign-in began.
struct Start {
  vault::SessionPtr session;
  store::Profile profile;
  std::uint64_t epoch = 0;
};

AppResult<Start> take_start(AppState& state, const std::optional<SessionMark>& since) {
  // The epoch is read before the session: a lock in between then shows as
  // a moved epoch, never as a session taken after it.
  const std::uint64_t epoch = state.lock_epoch.load();
  auto session = state.require_session();
  if (!session) return std::unexpected(session.error());
  // A task started for one unlock must not sign in whatever is unlocked now.
  if (since && (since->epoch != epoch || since->profile_id != (*session)->profile_id())) {
    return std::unexpected(AppError::locked());
  }
  store::Profile profile = (*session)->profile();
  if (!profile.sync_enabled) return std::unexpected(AppError::make("SYNC_DISABLED", "Este cofre não sincroniza"));
  return Start{std::move(*session), std::move(profile), epoch};
}

// The password grant; one retry without a tenant when the server refuses
// the stored tenant slug of a profile that never learnt its tenant id.
AppResult<vault::AccountLogin> sign_in(const api::ApiClient& client, const store::Profile& profile,
                                       const crypto::SecureBuffer& password,
                                       const std::optional<vault::TwoFactor>& two_factor,
                                       const std::string& device_identifier) {
  vault::PasswordLogin login{profile.email,     password.clone(),   store::profile_tenant(profile),
                             device_identifier, api::device_name(), two_factor};
  auto signed_in = vault::login_with_password(client, login);
  if (!signed_in && !profile.tenant_id && signed_in.error().login_error() &&
      signed_in.error().login_error()->is<api::TenantAccessDenied>()) {
    login.tenant.reset();
    signed_in = vault::login_with_password(client, login);
  }
  if (!signed_in) return std::unexpected(AppError::from_vault_error(signed_in.error()));
  return std::move(*signed_in);
}

}  // namespace

AppResult<std::string> profile_device_identifier(const AppState& state, const store::Profile& profile) {
  if (profile.device_identifier && !profile.device_identifier->empty()) return *profile.device_identifier;
  return state.device_identifier();
}

SessionMark session_mark(const AppState& state) {
  SessionMark mark{.epoch = state.lock_epoch.load(), .profile_id = std::nullopt};
  if (auto session = state.session()) mark.profile_id = session->profile_id();
  return mark;
}

AppResult<RenewedLogin> sign_in_profile(AppState& state, const store::Profile& profile,
                                        const crypto::SecureBuffer& password,
                                        const std::optional<vault::TwoFactor>& two_factor) {
  // An empty server address is the profile's own choice; only an absent one falls back.
  const std::string server = profile.server_url ? *profile.server_url : state.config().account_server_url;
  auto client = state.api_client(server);
  if (!client) return std::unexpected(client.error());
  auto device = profile_device_identifier(state, profile);
  if (!device) return std::unexpected(device.error());
  auto login = sign_in(*client, profile, password, two_factor, *device);
  if (!login) return std::unexpected(login.error());

  auto installed = vault::install_account_login(profile, profile.email, login->master_key, login->kdf, login->token,
                                                server, profile.tenant_slug.value_or(""), *device, *state.wall_clock());
  if (!installed) return std::unexpected(AppError::from_vault_error(installed.error()));
  installed->session->set_master_password_hash(std::move(login->master_password_hash));

  auto open = state.require_store();
  if (!open) return std::unexpected(open.error());
  if (auto saved = open->save_profile(installed->profile); !saved) {
    return std::unexpected(AppError::from_store_error(saved.error()));
  }
  return RenewedLogin{std::move(*installed), std::move(login->token)};
}

AppResult<void> load_org_keys(const AppState& state, vault::VaultSession& session) {
  auto open = state.require_store();
  if (!open) return std::unexpected(open.error());
  if (auto keys = vault::refresh_org_keys(*open, session); !keys) {
    return std::unexpected(AppError::from_vault_error(keys.error()));
  }
  return {};
}

void start_hub_task(AppState& state, const vault::SessionPtr& session) {
  // Read before the session: a lock in between then shows as a moved epoch
  // and the new task ends at its first check.
  const std::uint64_t epoch = state.lock_epoch.load();
  // Every call retires the task before it, also one that starts nothing.
  state.stop_hub();
  if (!session || !session->sync_enabled() || state.session() != session) return;
  HubServices services = state.hub_services();
  if (services.start) {
    state.install_hub(services.start(session->profile_id(), epoch));
    return;
  }
  state.install_hub(background::HubSupervisor::start(state, session->profile_id(), epoch, std::move(services)));
}

bool AppState::replace_session(const std::string& profile_id, std::uint64_t epoch, vault::SessionPtr next) {
  vault::SessionPtr previous;
  {
    std::unique_lock guard(session_mutex_);
    if (lock_epoch.load() != epoch || !session_ || session_->profile_id() != profile_id) return false;
    previous = std::exchange(session_, std::move(next));
  }
  // The old session's keys are wiped here, outside the slot's lock, unless
  // a running task still holds it.
  return true;
}

namespace {

// Everything of a renewed sign-in but the sync.
AppResult<void> relogin(AppState& state, const crypto::SecureBuffer& password,
                        const std::optional<vault::TwoFactor>& two_factor, const std::optional<SessionMark>& since) {
  auto start = take_start(state, since);
  if (!start) return std::unexpected(start.error());
  auto login = sign_in_profile(state, start->profile, password, two_factor);
  if (!login) return std::unexpected(login.error());
  const vault::SessionPtr& fresh = login->installed.session;
  if (auto keys = load_org_keys(state, *fresh); !keys) return std::unexpected(keys.error());

  // A lock, or another profile unlocked, while the sign-in ran wins: the
  // fresh session must not unlock the vault again.
  const std::string profile_id = start->profile.id;
  if (!state.replace_session(profile_id, start->epoch, fresh)) {
    return std::unexpected(AppError::locked());
  }
  state.session_expired.store(false);
  // A lock right after the replacement keeps the token out.
  if (!state.cache_access_token_for({start->epoch, profile_id}, login->token.access_token, login->token.expires_in)) {
    return std::unexpected(AppError::locked());
  }
  start_hub_task(state, fresh);
  return {};
}

}  // namespace

AppResult<SyncStatus> relogin_and_sync(AppState& state, const crypto::SecureBuffer& password,
                                       std::optional<vault::TwoFactor> two_factor) {
  if (auto renewed = relogin(state, password, two_factor, std::nullopt); !renewed)
    return std::unexpected(renewed.error());
  return state.run_sync();
}

AppResult<void> relogin_since(AppState& state, const crypto::SecureBuffer& password,
                              std::optional<vault::TwoFactor> two_factor, const SessionMark& since) {
  return relogin(state, password, two_factor, since);
}

void relogin_task(AppState& state, crypto::SecureBuffer password, std::optional<SessionMark> since) {
  auto session = state.require_session();
  if (!session) return;
  if (since && (since->epoch != state.lock_epoch.load() || since->profile_id != (*session)->profile_id())) return;
  auto token = state.ensure_access_token(**session);
  session->reset();
  if (token || token.error().code != "SESSION_EXPIRED") return;

  // Only a refused sign-in asks the user to sign in; a sync that fails
  // after a good sign-in keeps the state it ended in.
  auto renewed = relogin(state, password, std::nullopt, since);
  if (renewed) {
    (void)state.run_sync();
    return;
  }
  if (renewed.error().code == "LOCKED") return;
  const std::string text = renewed.error().code == "TWO_FACTOR_REQUIRED"
                               ? "Digite o código de verificação em duas etapas para voltar a sincronizar"
                               : renewed.error().message;
  SyncStatus status = state.sync_status();
  status.state = "needs_login";
  status.message = text;
  state.emit_sync_status(std::move(status));
}

}  // namespace tessary::app
