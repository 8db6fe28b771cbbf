#pragma once
// The machine-wide deployment file: first-start defaults an administrator
// presets for every user, honoured only when no one else can change it.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/config/app_config.h"

namespace tessary::app {

inline constexpr std::string_view kDeployConfigPath = "/etc/tessary/desktop-config.json";

struct DeployConfig {
  std::optional<std::string> server_url;
  std::optional<std::string> account_server_url;
  std::optional<std::string> database;
  std::optional<std::uint32_t> auto_lock_minutes;
  bool operator==(const DeployConfig&) const = default;
};

// The record a "desktop-config.json" text holds: an object whose known keys
// hold their type or null (null counts as absent), unknown keys skipped; a
// key given twice, a wrong type or trailing text gives nothing.
[[nodiscard]] std::optional<DeployConfig> parse_deploy_config(std::string_view text);

// True when the opened file `fd`, found at the absolute `path`, is a regular
// file owned by `owner` that neither group nor others may write, and every
// folder above it is a real folder (not a link) owned by root or `owner`
// that neither group nor others may write.
[[nodiscard]] bool is_admin_owned(int fd, const std::filesystem::path& path, uid_t owner = 0);

// Lays the deployment file at kDeployConfigPath over `config` (the
// defaults), in memory only. Fails in no way the caller sees; refusals are
// logged under "tessary_desktop_lib::config".
void apply_deploy_config(AppConfig& config);
// The same with the file and its required owner given.
void apply_deploy_config(AppConfig& config, const std::filesystem::path& file, uid_t owner = 0);

}  // namespace tessary::app
