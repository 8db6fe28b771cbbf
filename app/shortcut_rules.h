#pragma once
// The global shortcut's texts: which ones the settings accept, and how a text
// ("Ctrl+Alt+N": modifier names and one key name joined by "+") becomes the
// accelerator the X11 key grabber takes ("<Ctrl><Alt>N"). No toolkit here.

#include <expected>
#include <string>
#include <string_view>

namespace tessary::app {

// True exactly for "", "Ctrl+Alt+N", "Ctrl+Shift+Space", "Ctrl+Alt+Space"
// and "Ctrl+Shift+K", compared byte for byte.
[[nodiscard]] bool is_allowed_shortcut(std::string_view text);

// The grabber's accelerator for `text`. Modifiers (Ctrl/Control, Alt,
// Shift, Super/Meta, CmdOrCtrl, any letter case) come first, the one key
// last: a letter, a digit, F1..F24 or a named key (Space, Enter, Tab, ...).
// An unusable text gives a Portuguese description of what is wrong.
[[nodiscard]] std::expected<std::string, std::string> shortcut_accelerator(std::string_view text);

// "Não foi possível usar {shortcut}: {error}".
[[nodiscard]] std::string shortcut_failure_message(std::string_view shortcut, std::string_view error);

}  // namespace tessary::app
