/*
 * Finds the user's data and config folders from the environment, without checking that they exist
 * or creating them.
 */
#include "app/platform/user_dirs.h"

#include <cstdlib>

namespace tessary::app::platform {
namespace {

std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::filesystem::path path(value);
  // A relative value is treated like an unset one, so a relative XDG_DATA_HOME falls back to HOME
  // instead of depending on the working directory.
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

std::optional<std::filesystem::path> xdg_base(const char* variable, const char* home_suffix) {
  if (auto explicit_dir = absolute_env(variable)) return explicit_dir;
  if (auto home = absolute_env("HOME")) return *home / home_suffix;
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> user_data_base() { return xdg_base("XDG_DATA_HOME", ".local/share"); }

std::optional<std::filesystem::path> user_config_base() { return xdg_base("XDG_CONFIG_HOME", ".config"); }

}  // namespace tessary::app::platform
