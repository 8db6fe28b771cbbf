/*
 * Answers the application-wide commands by reading or changing the shared state and turning the
 * result into JSON text or a rejection. The status is put together from the configuration, the
 * open store, the pending sign-in, the session and the sync coordinator, and signing out answers
 * with that same status. Sync now and relogin share one conversion of their result. Handlers
 * dereference the state pointer unchecked, so it must not be null.
 */
#include "app/commands/app/app_commands.h"

#include <array>
#include <utility>

#include "api/url_rules.h"
#include "app/app_identity.h"
#include "app/background/relogin.h"
#include "app/commands/account/account_guard.h"
#include "app/commands/records/account_records.h"
#include "app/config/storage_config.h"
#include "crypto/wipe.h"

namespace tessary::app::commands {
namespace {

struct WebPage {
  std::string_view key;
  std::string_view path;
};
// Keys are matched exactly, and an unlisted key is refused, so callers can't choose a path of
// their own. Paths start with "/" because they are appended to a normalized address that has no
// trailing slash.
constexpr std::array<WebPage, 6> kWebPages = {{
    {"vault", "/vault"},
    {"account", "/settings"},
    {"passkeys", "/settings?tab=passkeys"},
    {"emergency", "/settings?tab=emergency"},
    {"notifications", "/settings?tab=notifications"},
    {"help", "/help"},
}};

ProfileStatus profile_status(const store::Profile& p) {
  return ProfileStatus{
      .id = p.id,
      .email = p.email,
      .name = p.name,
      .sync_enabled = p.sync_enabled,
      .server_url = p.server_url,
      .tenant_slug = p.tenant_slug,
      .last_sync_at = p.last_sync_at,
      // The recovery wrapping belongs to local vaults only.
      .has_recovery = p.recovery_key_wrapped.has_value() && !p.sync_enabled,
  };
}

CommandAnswer status_answer(const AppResult<SyncStatus>& status) {
  if (!status) return reject(status.error());
  return sync_status_json(*status);
}

}  // namespace

// Fails only when the open store can't list its profiles. With no open store the list stays empty
// and the rest is still answered, which is what a first start needs.
AppResult<AppStatus> build_app_status(AppState& state) {
  // A copy, so the fields read further down come from one configuration even if it is updated
  // meanwhile.
  const AppConfig config = state.config().current();
  std::vector<store::Profile> profiles;
  if (auto store = state.store_slot().current()) {
    auto listed = store->list_profiles();
    if (!listed) return std::unexpected(AppError::from_store_error(listed.error()));
    profiles = std::move(*listed);
  }
  std::optional<PendingLoginStatus> pending;
  {
    // The lock covers just the copying of three fields and ends with this block, before the host,
    // store and session are asked for anything.
    auto lock = state.sign_ins().login();
    if (*lock) {
      pending = PendingLoginStatus{(*lock)->email, (*lock)->tenant_slug, (*lock)->server_url};
    }
  }
  const bool starts_with_session = state.host().starts_with_session();

  AppStatus status;
  status.version = std::string(kAppVersion);
  status.setup_complete = config.setup_complete;
  // Storage is reported from the configuration, even when no store is open. In that case the
  // migrations and the attachments flag keep their defaults.
  if (config.storage) {
    auto [mode, location] = storage_summary(*config.storage);
    StorageStatus storage;
    storage.mode = std::move(mode);
    storage.location = std::move(location);
    if (auto store = state.store_slot().current()) {
      storage.pending_migrations = store->pending_migrations();
      storage.attachments = store->attachments_available();
    }
    storage.attachments_folder = config.attachments_folder;
    status.storage = std::move(storage);
  }
  for (const auto& p : profiles) status.profiles.push_back(profile_status(p));
  if (auto session = state.sessions().current()) status.unlocked_profile_id = session->profile_id();
  status.last_profile_id = config.last_profile_id;
  status.settings = SettingsStatus{
      .auto_lock_minutes = config.auto_lock_minutes,
      .lock_on_session_lock = config.lock_on_session_lock,
      .clipboard_clear_seconds = config.clipboard_clear_seconds,
      .sync_interval_minutes = config.sync_interval_minutes,
      .theme = config.theme,
      .start_with_windows = starts_with_session,
      .update_channel = config.update_channel,
      .global_shortcut = config.global_shortcut,
      .close_to_tray = config.close_to_tray,
      .show_icons = config.show_icons,
  };
  status.account_server_url = config.account_server_url;
  status.pending_login = std::move(pending);
  status.sync = state.sync_coordinator().sync_status();
  return status;
}

CommandAnswer app_status_answer(AppState& state) {
  auto status = build_app_status(state);
  if (!status) return reject(status.error());
  return status->to_json();
}

std::string sync_status_json(const SyncStatus& status) { return status.to_json(); }

CommandAnswer app_status(AppState* state, CommandArgs&) { return app_status_answer(*state); }

CommandAnswer vault_lock(AppState* state, CommandArgs&) {
  state->lock();
  return answer_null();
}

// Forgets the saved refresh token first and locks last. A local vault, or an account without a
// token, skips the save and is just locked.
CommandAnswer vault_sign_out(AppState* state, CommandArgs&) {
  auto session = state->sessions().current();
  auto store = state->store_slot().current();
  if (session && store) {
    // The change is made on a copy, and the session receives it only after the save has worked, so
    // the two can't disagree.
    store::Profile profile = session->profile();
    if (profile.sync_enabled && profile.encrypted_refresh_token) {
      profile.encrypted_refresh_token.reset();
      profile.updated_at = store::now_rfc3339(store->clock());
      // Without the save the vault stays unlocked: nothing is half done.
      if (auto saved = store->save_profile(profile); !saved) return reject(AppError::from_store_error(saved.error()));
      session->set_profile(std::move(profile));
    }
  }
  // Lets go of this function's hold on the session before the state is locked.
  session.reset();
  // The cached access token goes as well. Dropping just the refresh token would leave the access
  // token usable until it expired.
  state->sessions().clear_cached_token();
  state->lock();
  return app_status_answer(*state);
}

CommandAnswer open_web(AppState* state, CommandArgs& args) {
  auto page = args.text("page");
  if (!page) return reject(std::move(page.error()));
  const auto* found = std::ranges::find_if(kWebPages, [&](const WebPage& p) { return p.key == *page; });
  if (found == kWebPages.end()) return reject(AppError::make("INVALID_INPUT", "Página desconhecida"));

  auto normalized = api::normalize_server_url(account_server_url(*state));
  if (!normalized) return reject(AppError::make("INVALID_INPUT", "Endereço do servidor inválido"));
  if (auto opened = state->host().open_url(*normalized + std::string(found->path)); !opened) {
    // The host's own error text becomes the message.
    return reject(AppError::make("OPEN_URL", opened.error()));
  }
  return answer_null();
}

CommandAnswer sync_status(AppState* state, CommandArgs&) {
  return sync_status_json(state->sync_coordinator().sync_status());
}

CommandAnswer sync_now(AppState* state, CommandArgs&) { return status_answer(state->run_sync()); }

CommandAnswer account_relogin(AppState* state, CommandArgs& args) {
  auto password = args.text("password");
  if (!password) return reject(std::move(password.error()));
  auto secret = crypto::SecureBuffer::copy_of(std::string_view(*password));
  // Wiped as soon as the secure copy exists and before the second argument is read, so a refusal
  // of "twoFactor" can't leave this string with the password in it.
  crypto::wipe(*password);
  auto two_factor = args.opt_record("twoFactor", read_two_factor_record);
  if (!two_factor) return reject(std::move(two_factor.error()));
  return status_answer(background::relogin_and_sync(*state, secret, std::move(*two_factor)));
}

}  // namespace tessary::app::commands
