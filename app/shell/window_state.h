#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include "app/shell/plugins.h"

namespace tessary::app {

// One window's saved geometry and flags.
struct WindowState {
  int width = 0;
  int height = 0;
  std::optional<int> x;
  std::optional<int> y;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool fullscreen = false;
};

// 8. Window state: saves every tracked window to ".window-state.json" in the
// per-user configuration folder on exit and restores it when the window opens.
// Where the user's windows were is the user's alone: the folder is 0700 and
// the file 0600, and looser modes found at start are tightened.
class WindowStatePlugin final : public Plugin {
 public:
  std::string_view name() const override { return "window-state"; }
  void initialise(Shell& shell) override;
  void on_run_event(Shell& shell, RunEvent event) override;
  // Applies the saved state of `label`, if any, to a window not yet shown.
  void restore(const char* label, GtkWindow* window) const;
  // Follows the window's geometry from now on, so its last state is known at exit.
  void track(const char* label, GtkWindow* window);
  std::optional<std::filesystem::path> state_file() const;

 private:
  struct Tracked {
    std::string label;
    WindowState state;
  };
  static gboolean on_change(GtkWidget* widget, GdkEvent* event, gpointer self);
  void save() const;
  std::vector<std::unique_ptr<Tracked>> windows_;
};

// Writes the saved states to `path` (mode 0600) through a flushed temporary
// renamed over it; a missing folder is made 0700. The error of the failed step.
[[nodiscard]] std::optional<std::error_code> write_window_state_file(const std::filesystem::path& path,
                                                                     const nlohmann::json& all);
// Restricts the state file's folder to 0700 and the file to 0600 when they
// are there; links are left alone.
void keep_window_state_private(const std::filesystem::path& path);

nlohmann::json window_state_to_json(const WindowState& s);
std::optional<WindowState> window_state_from_json(const nlohmann::json& j);

}  // namespace tessary::app
