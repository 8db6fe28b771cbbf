#pragma once
// Links of the program's own scheme (tessary://) open the program: a desktop
// entry that starts this executable with the link, named as the scheme's
// default handler for the user.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tessary::app {

// The file name of the program's desktop entry ("app.tessary.desktop.desktop").
std::string desktop_entry_id();

// `exe` followed by `field_code` (such as "%u"), as an Exec value: the path
// in double quotes with the characters the desktop-entry format reserves
// escaped, and '%' doubled.
std::string desktop_exec_line(const std::filesystem::path& exe, std::string_view field_code);

// Writes the desktop entry to `data_base`/applications and sets it as the
// handler of "x-scheme-handler/`scheme`" in `config_base`/mimeapps.list,
// keeping every other line of that file. A mimeapps.list that does not read
// as a key file is left alone and reported.
[[nodiscard]] std::expected<void, std::string> register_url_scheme(std::string_view scheme,
                                                                   const std::filesystem::path& exe,
                                                                   const std::filesystem::path& data_base,
                                                                   const std::filesystem::path& config_base);

// For a program the package installed, whose own menu entry handles the
// scheme: removes the entry register_url_scheme wrote (a build tree's, say)
// and, in mimeapps.list, the scheme's default when it names that entry.
// Writes nothing when neither is there.
[[nodiscard]] std::expected<void, std::string> unregister_url_scheme(std::string_view scheme,
                                                                     const std::filesystem::path& data_base,
                                                                     const std::filesystem::path& config_base);

}  // namespace tessary::app
