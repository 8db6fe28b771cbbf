#pragma once
// The program's place in the desktop's notification area: an Ayatana
// AppIndicator "main" titled "Tessary" with the menu "Abrir o Tessary",
// "Bloquear", a separator and "Sair do Tessary". Indicators have no left
// click of their own; the indicator's secondary activation (a middle click,
// or a left click on hosts that map it) stands for it and opens the window.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

namespace tessary::app {

class AppState;
class Shell;

// What the menu's entries do.
struct TrayActions {
  std::function<void()> open;
  std::function<void()> lock;
  std::function<void()> quit;
};

// The actions of the program: open shows the main window; lock locks the
// vault; quit clears the clipboard if it still holds the program's copy and
// then asks `exit` for code 0.
[[nodiscard]] TrayActions tray_actions(AppState& state, std::function<void()> show, std::function<void(int)> exit);

// Runs the action of the entry `id` ("open", "lock", "quit"); any other id does nothing.
void on_tray_menu_event(const TrayActions& actions, std::string_view id);

// The four entries, each carrying its id under the key "tessary-tray-id"
// (none on the separator); the menu owns a copy of `actions`.
[[nodiscard]] GtkMenu* build_tray_menu(TrayActions actions);

// The theme name of the program icon the tray shows.
[[nodiscard]] std::string_view tray_icon_name();

// The icon folder the indicator is handed for the program `running`: none
// when it runs installed (the system's icon theme holds the icon), else the
// first of "icons" beside it (the build tree) and "../share/icons" (an
// unpacked or otherwise installed package) that holds the icon.
[[nodiscard]] std::optional<std::filesystem::path> tray_icon_theme_path(const std::filesystem::path& running,
                                                                        bool installed);

// The indicator "main" showing tray_icon_name(), from `theme_path` when one
// is given; the caller owns it.
[[nodiscard]] AppIndicator* new_tray_indicator(const std::optional<std::filesystem::path>& theme_path);

// Creates the indicator with its menu; the error text explains a failure.
// Main thread, once.
[[nodiscard]] std::expected<void, std::string> create_tray(Shell& shell, AppState& state);

}  // namespace tessary::app
