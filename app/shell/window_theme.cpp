#include "app/shell/window_theme.h"

#include <string>

#include <gtk/gtk.h>

namespace tessary::app {
namespace {

constexpr const char* kPreferDark = "gtk-application-prefer-dark-theme";

void apply_on_main_thread(const std::string& theme) {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return;
  // Read once, before this program changes it: what the desktop asked for.
  static const bool desktop_prefers_dark = [settings] {
    gboolean dark = FALSE;
    g_object_get(settings, kPreferDark, &dark, nullptr);
    return dark != FALSE;
  }();
  const bool dark = gtk_prefers_dark(theme).value_or(desktop_prefers_dark);
  // Any set, even of the value it holds, makes GTK parse its whole theme
  // again: tens of milliseconds on the main thread, at every start.
  gboolean now = FALSE;
  g_object_get(settings, kPreferDark, &now, nullptr);
  if ((now != FALSE) != dark) g_object_set(settings, kPreferDark, dark ? TRUE : FALSE, nullptr);
}

}  // namespace

std::optional<bool> gtk_prefers_dark(std::string_view theme) {
  if (theme == "dark") return true;
  if (theme == "light") return false;
  return std::nullopt;
}

void follow_page_theme(std::string_view theme) {
  // Always queued, as the shell's events are: a worker never touches GTK.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        apply_on_main_thread(*static_cast<std::string*>(data));
        return G_SOURCE_REMOVE;
      },
      new std::string(theme), [](gpointer data) { delete static_cast<std::string*>(data); });
}

}  // namespace tessary::app
