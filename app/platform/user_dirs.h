#pragma once

#include <filesystem>
#include <optional>

namespace tessary::app::platform {

// Per-user folder for application data, the counterpart of Windows'
// LOCALAPPDATA: $XDG_DATA_HOME, else $HOME/.local/share; nullopt when neither
// is set to an absolute path.
std::optional<std::filesystem::path> user_data_base();

// Per-user folder for application settings: $XDG_CONFIG_HOME, else $HOME/.config.
std::optional<std::filesystem::path> user_config_base();

}  // namespace tessary::app::platform
