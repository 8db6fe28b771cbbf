#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tessary::app {

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
};

// What the page asks of a native open or save dialog.
struct DialogOptions {
  bool multiple = false;
  bool directory = false;
  std::optional<std::string> default_path;
  std::vector<DialogFilter> filters;
  // What the dialog is for ("Exportar cofre"); the window's title.
  std::optional<std::string> title;
};

// Reads the {options} argument of "plugin:dialog|open" or "plugin:dialog|save";
// absent members take their defaults, a wrong type is refused with a plain text.
[[nodiscard]] std::expected<DialogOptions, std::string> parse_dialog_options(const nlohmann::json& args,
                                                                             std::string_view command);

// The folder a save dialog starts in when the page names no absolute path (a bare
// file name, or nothing): the user's Documents folder when there is one, else the
// home folder; nullopt when neither is known. Never the program's working folder.
[[nodiscard]] std::optional<std::string> save_dialog_start_folder(const DialogOptions& options,
                                                                  const std::optional<std::string>& documents,
                                                                  const std::optional<std::string>& home);

// The dialog window's title: the page's `title`, else what the dialog does
// ("Salvar arquivo", "Escolher pasta", "Abrir arquivo"), never the program's name.
[[nodiscard]] std::string dialog_title(const DialogOptions& options, bool save);

// The answer of an open dialog: null when cancelled, a path, or a list of paths with `multiple`.
nlohmann::json open_dialog_answer(const DialogOptions& options, const std::vector<std::string>& chosen);

}  // namespace tessary::app
