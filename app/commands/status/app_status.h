#pragma once
// AppStatus: the snapshot of the application that the interface draws its
// shell from (app_status and most setup, storage and settings commands).
// Filled from AppState, the store and the configuration by build_app_status.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/state/sync_status.h"
#include "store/models/json_writer.h"

namespace tessary::app::commands {

// The shortcuts the interface offers; the first means "no shortcut".
inline constexpr std::array<std::string_view, 5> kShortcutPresets = {"", "Ctrl+Alt+N", "Ctrl+Shift+Space",
                                                                     "Ctrl+Alt+Space", "Ctrl+Shift+K"};

struct StorageStatus {
  std::string mode;                              // "sqlite" or "postgres"
  std::string location;                          // the file path, or the workspace address without its password
  std::vector<std::int64_t> pending_migrations;  // empty when no store is open
  bool attachments = false;                      // false when no store is open
  std::optional<std::string> attachments_folder;
};

struct ProfileStatus {
  std::string id;
  std::string email;
  std::optional<std::string> name;
  bool sync_enabled = false;
  std::optional<std::string> server_url;
  std::optional<std::string> tenant_slug;
  std::optional<std::string> last_sync_at;
  bool has_recovery = false;  // written false for an account profile whatever it holds
};

struct SettingsStatus {
  std::uint32_t auto_lock_minutes = 0;
  bool lock_on_session_lock = false;
  std::uint32_t clipboard_clear_seconds = 0;
  std::uint32_t sync_interval_minutes = 0;
  std::string theme;
  bool start_with_windows = false;  // as the desktop reports it
  std::string update_channel;
  std::string global_shortcut;
  bool close_to_tray = false;
  bool show_icons = false;
  // "updatesEnabled" (always true) and "shortcutPresets" are written as constants.
};

struct PendingLoginStatus {
  std::string email;
  std::string tenant_slug;
  std::string server_url;
};

struct AppStatus {
  std::string version;
  bool setup_complete = false;
  std::optional<StorageStatus> storage;
  std::vector<ProfileStatus> profiles;
  std::optional<std::string> unlocked_profile_id;
  std::optional<std::string> last_profile_id;
  SettingsStatus settings;
  std::string account_server_url;
  std::optional<PendingLoginStatus> pending_login;
  SyncStatus sync;

  // One compact object at the writer's position: "version", "setupComplete",
  // "storage", "profiles", "unlockedProfileId", "lastProfileId", "settings",
  // "accountServerUrl", "pendingLogin", "sync"; every member always written,
  // absent ones as null.
  void serialize(store::JsonWriter& writer) const;
  [[nodiscard]] std::string to_json() const;
};

}  // namespace tessary::app::commands
