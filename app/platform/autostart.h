#pragma once
// Starting the program with the desktop session: the XDG autostart entry
// "{config}/autostart/{app identifier}.desktop", the file the shell's
// autostart plug-in reads too (the counterpart of the Windows
// "start with Windows" registration). No toolkit here.
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace tessary::app::platform {

// "{user_config_base}/autostart"; nullopt when no per-user configuration
// folder is known.
[[nodiscard]] std::optional<std::filesystem::path> autostart_folder();

// The entry's path inside `folder`.
[[nodiscard]] std::filesystem::path autostart_entry_path(const std::filesystem::path& folder);

// Writes the entry (creating `folder`) so that the session starts this
// executable with `args`, or removes it; the system's text on failure.
// Removing an entry that does not exist succeeds.
[[nodiscard]] std::expected<void, std::string> set_autostart(const std::filesystem::path& folder, bool enabled,
                                                             std::span<const std::string> args);

// As above, in autostart_folder().
[[nodiscard]] std::expected<void, std::string> set_autostart(bool enabled, std::span<const std::string> args);

[[nodiscard]] bool autostart_enabled(const std::filesystem::path& folder);

}  // namespace tessary::app::platform
