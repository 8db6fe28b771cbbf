#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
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
class WindowStatePlugin final : public Plugin {
 public:
  std::string_view name() const override { return "window-state"; }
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

nlohmann::json window_state_to_json(const WindowState& s);
std::optional<WindowState> window_state_from_json(const nlohmann::json& j);

}  // namespace tessary::app
