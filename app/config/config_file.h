#pragma once
// The reader and writer behind AppConfig::load and AppConfig::save.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/config/app_config.h"

namespace tessary::app {

inline constexpr std::string_view kConfigFileName = "config.json";
inline constexpr std::string_view kConfigTempFileName = "config.json.tmp";
// The log target of the configuration files' warnings.
inline constexpr std::string_view kConfigLogTarget = "tessary_desktop_lib::config";

// The most a settings file may hold. A real one is a few hundred bytes (the
// protected database address is the longest value, well under 4 KiB); the
// cap leaves room for any hand edit and keeps a huge or endless file from
// exhausting memory at start-up.
inline constexpr std::size_t kMaxSettingsFileBytes = std::size_t{1} << 20;

// Everything left to read from an open descriptor; nothing on a read error
// (a folder opened for reading, say) or past `limit` bytes.
[[nodiscard]] std::optional<std::string> read_all(int fd, std::size_t limit = kMaxSettingsFileBytes);

// The record a "config.json" text holds, by the file's reader rules; nothing
// when any rule is broken (no partly read record).
[[nodiscard]] std::optional<AppConfig> parse_app_config(std::string_view text);

// The file's exact text: two spaces per level, keys in field order, every
// key present, no final line break. Nothing when a text is not UTF-8.
[[nodiscard]] std::optional<std::string> format_app_config(const AppConfig& config);

// Why a save of DATA_DIR/config.json cannot succeed, said for the user with
// the path that blocks it: a folder in the file's place (which no rename
// replaces), or a file where a folder of the data directory's path must be.
// Nothing when no such obstacle is found (the cause is then the error's).
[[nodiscard]] std::optional<std::string> config_save_blocker(const std::filesystem::path& data_dir);

// AppConfig::load with the deployment step given: `lay_defaults` runs on
// the defaults only when the file is missing, unreadable or invalid.
[[nodiscard]] AppConfig load_app_config(const std::filesystem::path& data_dir,
                                        const std::function<void(AppConfig&)>& lay_defaults);

}  // namespace tessary::app
