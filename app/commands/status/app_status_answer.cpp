/*
 * Collects the status from the configuration, the open store, the pending sign-in, the host, the
 * current session and the sync coordinator, then turns it into a command's answer.
 * build_app_status does the gathering, and app_status_answer converts its result to JSON or to a
 * rejection, so other commands can finish with the same view. A failed profile listing is the one
 * error that stops it; a missing store, session or sign-in just leaves its part empty.
 */
#include "app/commands/status/app_status_answer.h"

#include <optional>
#include <utility>
#include <vector>

#include "app/app_identity.h"
#include "app/config/storage_config.h"

namespace tessary::app::commands {
namespace {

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

}  // namespace

AppResult<AppStatus> build_app_status(AppState& state) {
  // A copy taken once, so all the settings below come from the same configuration even if another
  // thread updates it meanwhile.
  const AppConfig config = state.config().current();
  std::vector<store::Profile> profiles;
  // Without an open store the list stays empty and the status is still answered, which a first
  // start depends on.
  if (auto store = state.store_slot().current()) {
    auto listed = store->list_profiles();
    if (!listed) return std::unexpected(AppError::from_store_error(listed.error()));
    profiles = std::move(*listed);
  }
  std::optional<PendingLoginStatus> pending;
  {
    // Copies three strings and lets go of the sign-in lock at the end of the block, so it is not
    // held during the host call and the store queries that follow.
    auto lock = state.sign_ins().login();
    if (*lock) {
      pending = PendingLoginStatus{(*lock)->email, (*lock)->tenant_slug, (*lock)->server_url};
    }
  }
  // Asked of the host rather than read from the configuration, which may differ from what the
  // desktop really has registered.
  const bool starts_with_session = state.host().starts_with_session();

  AppStatus status;
  status.version = std::string(kAppVersion);
  status.setup_complete = config.setup_complete;
  // Depends on the configuration alone: a configured store that is not open is still shown, with
  // no pending migrations and no attachments.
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

CommandAnswer app_status(AppState* state, CommandArgs&) { return app_status_answer(*state); }

CommandAnswer page_notices(AppState* state, CommandArgs&) { return state->kept_notices().take_json(); }

}  // namespace tessary::app::commands
