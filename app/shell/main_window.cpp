/*
 * Asks the shell for its window on each call, then raises it through three GTK calls.
 */
#include "app/shell/main_window.h"

#include <gtk/gtk.h>

#include "app/shell/shell.h"

namespace tessary::app {

void show_main_window(Shell& shell) {
  GtkWindow* window = shell.main_window();
  if (window == nullptr) return;
  gtk_widget_show(GTK_WIDGET(window));
  gtk_window_deiconify(window);
  gtk_window_present(window);
}

}  // namespace tessary::app
