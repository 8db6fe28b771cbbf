#pragma once

#include <gtk/gtk.h>

namespace tessary::app {

// The program icon drawn at `size` × `size` pixels: a rounded dark-teal
// square holding a two-by-two mosaic of tiles, one of them amber. The caller
// owns the returned pixbuf.
GdkPixbuf* draw_app_icon(int size);

// Makes the icon the default of every window, in the sizes desktops ask
// for, and sets it on `window` (when given).
void install_app_icon(GtkWindow* window);

}  // namespace tessary::app
