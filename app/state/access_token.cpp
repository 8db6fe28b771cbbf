// The bearer token of the unlocked account profile and the per-profile
// server client.

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "api/http_client.h"
#include "api/product_version.h"
#include "api/token.h"
#include "app/logging/logging.h"
#include "app/state/app_state.h"
#include "app/state/token_fields.h"
#include "store/clock.h"

namespace tessary::app {
namespace {

constexpr std::string_view kStateLogTarget = "tessary_desktop_lib::state";

AppError session_refused_earlier() {
  return AppError::make("SESSION_EXPIRED", "A sessão da Conta Tessary expirou — entre de novo para sincronizar");
}

AppError sign_in_again() { return AppError::make("SESSION_EXPIRED", "Entre novamente na Conta Tessary"); }

// The stored refresh token opened with the session's user key.
std::optional<crypto::SecureBuffer> open_refresh_token(const vault::VaultSession& session,
                                                       const store::Profile& profile) {
  if (!profile.encrypted_refresh_token) return std::nullopt;
  auto opened = session.decrypt_text(std::nullopt, *profile.encrypted_refresh_token);
  if (!opened) return std::nullopt;
  return std::move(*opened);
}

// The profile after a refresh: the rotated refresh token sealed under the
// user key, the tenant the server named (else the old one), a new stamp.
AppResult<store::Profile> rotated_profile(const vault::VaultSession& session, store::Profile profile,
                                          const api::TokenResponse& answer, const store::Clock& clock) {
  auto sealed = session.encrypt_text(std::nullopt, answer.refresh_token);
  if (!sealed) return std::unexpected(AppError::from_vault_error(sealed.error()));
  profile.encrypted_refresh_token = std::move(*sealed);
  if (answer.tenant_id) profile.tenant_id = answer.tenant_id;
  if (answer.tenant_slug) profile.tenant_slug = answer.tenant_slug;
  profile.updated_at = store::now_rfc3339(clock);
  return profile;
}

// Why the renewed token fields could not be saved, or nothing once they are.
std::optional<std::string> save_token_fields_now(const AppResult<store::Store>& open, const store::Profile& profile) {
  if (!open) return open.error().message;
  if (auto saved = save_token_fields(*open, profile); !saved) return AppError::from_store_error(saved.error()).message;
  return std::nullopt;
}

}  // namespace

store::StoreResult<void> save_token_fields(const store::Store& store, const store::Profile& current) {
  auto stored = store.get_profile(current.id);
  if (!stored) return std::unexpected(stored.error());
  store::Profile row = *stored ? std::move(**stored) : current;
  row.encrypted_refresh_token = current.encrypted_refresh_token;
  row.tenant_id = current.tenant_id;
  row.tenant_slug = current.tenant_slug;
  row.updated_at = current.updated_at;
  return store.save_profile(row);
}

void AppState::save_unsaved_profile(const vault::VaultSession& session) {
  const std::string profile_id = session.profile_id();
  if (!refresh_turns_.unsaved(profile_id)) return;
  auto open = store_slot_.current();
  if (!open) return;
  if (auto saved = save_token_fields(*open, session.profile()); !saved) {
    log_target(kStateLogTarget)->warn("o token renovado segue só na memória: {}", saved.error().message());
    return;
  }
  refresh_turns_.saved(profile_id);
}

AppResult<crypto::SecretText> AppState::ensure_access_token(vault::VaultSession& session) {
  const std::string profile_id = session.profile_id();
  // Taken before any wait: a lock while this call waits for its turn or for
  // the server must keep its answer out of the cache.
  const std::optional<SessionMark> mark = sessions_.mark_of(session);
  save_unsaved_profile(session);
  if (auto cached = sessions_.valid_cached_token(profile_id)) return std::move(*cached);

  const auto refreshing = refresh_turns_.take_turn();
  if (auto cached = sessions_.valid_cached_token(profile_id)) return std::move(*cached);
  if (sessions_.session_expired()) return std::unexpected(session_refused_earlier());

  store::Profile profile = session.profile();
  auto refresh_token = open_refresh_token(session, profile);
  if (!refresh_token) return std::unexpected(sign_in_again());

  auto client = api_client(config_.server_url_or_default(profile.server_url));
  if (!client) return std::unexpected(client.error());
  auto answer = api::refresh_access_token(*client, refresh_token->view(), store::profile_tenant(profile));
  if (!answer) {
    AppError error = AppError::from_api_error(answer.error());
    if (error.code == "SESSION_EXPIRED") sessions_.set_session_expired(true);
    return std::unexpected(std::move(error));
  }

  auto updated = rotated_profile(session, std::move(profile), *answer, *wall_clock_);
  if (!updated) return std::unexpected(updated.error());
  // The server has already retired the old refresh token: when the new one
  // cannot be stored it stays in the session and is saved at the next call.
  auto not_saved = save_token_fields_now(store_slot_.require(), *updated);
  session.set_profile(std::move(*updated));
  if (not_saved) {
    log_target(kStateLogTarget)->warn("o token renovado não foi gravado; fica na memória: {}", *not_saved);
    refresh_turns_.mark_unsaved(profile_id);
  }
  // A session that was locked meanwhile, or already before this call, still
  // gets its answer but leaves the cache as the lock left it: empty.
  if (mark) (void)sessions_.cache_access_token_for(*mark, answer->access_token.clone(), answer->expires_in);
  return std::move(answer->access_token);
}

AppResult<api::ApiClient> AppState::api_client(std::string_view base_address) const {
  api::HttpClientOptions options;
  options.user_agent = api::default_user_agent();
  options.request_timeout = std::chrono::seconds(30);
  options.connect_timeout = std::chrono::seconds(5);
  auto http = api::HttpClient::create(std::move(options));
  if (!http) return std::unexpected(AppError::from_api_error(http.error()));
  // HTTPS only is enforced per request from the base address: plain http
  // passes only to a loopback host.
  return api::ApiClient(base_address, std::move(*http));
}

}  // namespace tessary::app
