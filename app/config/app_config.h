#pragma once
// AppConfig: the per-user settings record, kept in DATA_DIR/config.json.
// StorageConfig: where the vault lives (its "storage" member).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <variant>

namespace tessary::app {

// The built-in account service; a setting, so deployments can point elsewhere.
inline constexpr std::string_view kDefaultAccountServerUrl = "https://conta.tessary.app";

struct SqliteStorage {
  std::string path;  // the vault file
  bool operator==(const SqliteStorage&) const = default;
};
struct PostgresStorage {
  std::string protected_url;  // Base64 of the address sealed for this user (protected_data.h)
  std::string display;        // the address without password or parameters, for showing only
  bool operator==(const PostgresStorage&) const = default;
};
using StorageConfig = std::variant<SqliteStorage, PostgresStorage>;

struct AppConfig {
  std::uint32_t version = 1;
  bool setup_complete = false;
  std::optional<StorageConfig> storage;
  std::string account_server_url{kDefaultAccountServerUrl};
  std::optional<std::string> last_profile_id;
  std::uint32_t auto_lock_minutes = 10;
  bool lock_on_session_lock = true;
  std::uint32_t clipboard_clear_seconds = 30;
  std::uint32_t sync_interval_minutes = 5;
  std::string theme = "system";
  std::string update_channel = "stable";
  // Base of the release feed. Starts as the account service's address but
  // is its own setting: the feed does not follow a changed accountServerUrl.
  std::string release_server_url{kDefaultAccountServerUrl};
  std::string global_shortcut = "Ctrl+Alt+N";
  bool close_to_tray = true;
  bool show_icons = true;
  std::optional<std::string> attachments_folder;

  bool operator==(const AppConfig&) const = default;

  // Reads DATA_DIR/config.json; never fails and never writes. A missing or
  // unreadable file, or one that does not read by the rules, gives the
  // defaults with the machine-wide deployment file laid over them.
  [[nodiscard]] static AppConfig load(const std::filesystem::path& data_dir);
  // Writes the whole record crash-safely (temporary file, flush, rename,
  // flush of the folder; file 0600, folder 0700).
  [[nodiscard]] std::expected<void, std::error_code> save(const std::filesystem::path& data_dir) const;
};

}  // namespace tessary::app
