#include "app/commands/status/app_status.h"

namespace tessary::app::commands {
namespace {

using store::JsonWriter;

void write_storage(JsonWriter& w, const std::optional<StorageStatus>& storage) {
  if (!storage) return w.null();
  w.begin_object();
  w.key("mode");
  w.string(storage->mode);
  w.key("location");
  w.string(storage->location);
  w.key("pendingMigrations");
  w.begin_array();
  for (const auto n : storage->pending_migrations) w.i64(n);
  w.end_array();
  w.key("attachments");
  w.boolean(storage->attachments);
  w.key("attachmentsFolder");
  w.opt_string(storage->attachments_folder);
  w.end_object();
}

void write_profile(JsonWriter& w, const ProfileStatus& p) {
  w.begin_object();
  w.key("id");
  w.string(p.id);
  w.key("email");
  w.string(p.email);
  w.key("name");
  w.opt_string(p.name);
  w.key("syncEnabled");
  w.boolean(p.sync_enabled);
  w.key("serverUrl");
  w.opt_string(p.server_url);
  w.key("tenantSlug");
  w.opt_string(p.tenant_slug);
  w.key("lastSyncAt");
  w.opt_string(p.last_sync_at);
  // Recovery of an account vault goes through the account, never local data.
  w.key("hasRecovery");
  w.boolean(p.has_recovery && !p.sync_enabled);
  w.end_object();
}

void write_settings(JsonWriter& w, const SettingsStatus& s) {
  w.begin_object();
  w.key("autoLockMinutes");
  w.u64(s.auto_lock_minutes);
  w.key("lockOnSessionLock");
  w.boolean(s.lock_on_session_lock);
  w.key("clipboardClearSeconds");
  w.u64(s.clipboard_clear_seconds);
  w.key("syncIntervalMinutes");
  w.u64(s.sync_interval_minutes);
  w.key("theme");
  w.string(s.theme);
  w.key("startWithWindows");
  w.boolean(s.start_with_windows);
  w.key("updateChannel");
  w.string(s.update_channel);
  w.key("updatesEnabled");
  w.boolean(true);
  w.key("globalShortcut");
  w.string(s.global_shortcut);
  w.key("closeToTray");
  w.boolean(s.close_to_tray);
  w.key("showIcons");
  w.boolean(s.show_icons);
  w.key("shortcutPresets");
  w.begin_array();
  for (const auto preset : kShortcutPresets) w.string(preset);
  w.end_array();
  w.end_object();
}

void write_pending_login(JsonWriter& w, const std::optional<PendingLoginStatus>& login) {
  if (!login) return w.null();
  w.begin_object();
  w.key("email");
  w.string(login->email);
  w.key("tenantSlug");
  w.string(login->tenant_slug);
  w.key("serverUrl");
  w.string(login->server_url);
  w.end_object();
}

}  // namespace

void AppStatus::serialize(JsonWriter& w) const {
  w.begin_object();
  w.key("version");
  w.string(version);
  w.key("setupComplete");
  w.boolean(setup_complete);
  w.key("storage");
  write_storage(w, storage);
  w.key("profiles");
  w.begin_array();
  for (const auto& profile : profiles) write_profile(w, profile);
  w.end_array();
  w.key("unlockedProfileId");
  w.opt_string(unlocked_profile_id);
  w.key("lastProfileId");
  w.opt_string(last_profile_id);
  w.key("settings");
  write_settings(w, settings);
  w.key("accountServerUrl");
  w.string(account_server_url);
  w.key("pendingLogin");
  write_pending_login(w, pending_login);
  w.key("sync");
  sync.serialize(w);
  w.end_object();
}

std::string AppStatus::to_json() const {
  std::string out;
  out.reserve(128);
  JsonWriter w(out);
  serialize(w);
  return out;
}

}  // namespace tessary::app::commands
