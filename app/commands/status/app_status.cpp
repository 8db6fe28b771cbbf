/*
 * Writes an AppStatus as one compact JSON object from tables built at compile time, which pair
 * each key with a member or with a small writing function. Every record has its own table, and
 * status_fields nests the others to form the whole shape. serialize hands that table to
 * write_record, and to_json runs it over a fresh string. To add a value, add the member to the
 * struct and an entry to its table; the place in the tuple is the place in the output.
 */
#include "app/commands/status/app_status.h"

#include <tuple>

#include "store/models/record_writer.h"

namespace tessary::app::commands {
namespace {

using store::answer_field;
using store::answer_record;
using store::answer_value;

using store::JsonWriter;

// Keys are camelCase and are written out by hand, so renaming a member leaves the JSON unchanged,
// while changing a key changes what the interface reads.
constexpr auto storage_fields() {
  using S = StorageStatus;
  return std::tuple{answer_field("mode", &S::mode), answer_field("location", &S::location),
                    answer_field("pendingMigrations", &S::pending_migrations),
                    answer_field("attachments", &S::attachments),
                    answer_field("attachmentsFolder", &S::attachments_folder)};
}

// `hasRecovery` needs a function because it combines two members: true with sync on gives false,
// true with sync off gives true.
constexpr auto profile_fields() {
  using P = ProfileStatus;
  return std::tuple{
      answer_field("id", &P::id), answer_field("email", &P::email), answer_field("name", &P::name),
      answer_field("syncEnabled", &P::sync_enabled), answer_field("serverUrl", &P::server_url),
      answer_field("tenantSlug", &P::tenant_slug), answer_field("lastSyncAt", &P::last_sync_at),
      // Recovery of an account vault goes through the account, never local data.
      answer_value("hasRecovery", [](JsonWriter& w, const P& p) { w.boolean(p.has_recovery && !p.sync_enabled); })};
}

constexpr auto settings_fields() {
  using S = SettingsStatus;
  return std::tuple{answer_field("autoLockMinutes", &S::auto_lock_minutes),
                    answer_field("lockOnSessionLock", &S::lock_on_session_lock),
                    answer_field("clipboardClearSeconds", &S::clipboard_clear_seconds),
                    answer_field("syncIntervalMinutes", &S::sync_interval_minutes),
                    answer_field("theme", &S::theme),
                    answer_field("startWithWindows", &S::start_with_windows),
                    answer_field("updateChannel", &S::update_channel),
                    answer_value("updatesEnabled", [](JsonWriter& w, const S&) { w.boolean(true); }),
                    answer_field("globalShortcut", &S::global_shortcut),
                    answer_field("closeToTray", &S::close_to_tray),
                    answer_field("showIcons", &S::show_icons),
                    answer_value("shortcutPresets", [](JsonWriter& w, const S&) {
                      w.begin_array();
                      for (const auto preset : kShortcutPresets) w.string(preset);
                      w.end_array();
                    })};
}

constexpr auto pending_login_fields() {
  using L = PendingLoginStatus;
  return std::tuple{answer_field("email", &L::email), answer_field("tenantSlug", &L::tenant_slug),
                    answer_field("serverUrl", &L::server_url)};
}

// answer_record covers three shapes here: an optional record (null when absent), a vector (an
// array, [] when empty) and a plain member (an object). `sync` has no table in this code and
// writes itself through its own serialize.
constexpr auto status_fields() {
  using A = AppStatus;
  return std::tuple{answer_field("version", &A::version),
                    answer_field("setupComplete", &A::setup_complete),
                    answer_record("storage", &A::storage, storage_fields()),
                    answer_record("profiles", &A::profiles, profile_fields()),
                    answer_field("unlockedProfileId", &A::unlocked_profile_id),
                    answer_field("lastProfileId", &A::last_profile_id),
                    answer_record("settings", &A::settings, settings_fields()),
                    answer_field("accountServerUrl", &A::account_server_url),
                    answer_record("pendingLogin", &A::pending_login, pending_login_fields()),
                    answer_value("sync", [](JsonWriter& w, const A& status) { status.sync.serialize(w); })};
}

}  // namespace

void AppStatus::serialize(JsonWriter& w) const {
  static constexpr auto kFields = status_fields();
  write_record(w, *this, kFields);
}

std::string AppStatus::to_json() const {
  std::string out;
  // Only a starting capacity; a real status is longer and the string grows as needed.
  out.reserve(128);
  JsonWriter w(out);
  serialize(w);
  return out;
}

}  // namespace tessary::app::commands
