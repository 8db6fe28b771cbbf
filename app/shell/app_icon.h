#pragma once

#include <optional>

#include <gtk/gtk.h>

#include "app/assets/manifest.h"

namespace tessary::app {

// The program icon drawn at `size` × `size` pixels: a rounded dark-teal
// square holding a two-by-two mosaic of tiles, one of them amber. The caller
// owns the returned pixbuf.
GdkPixbuf* draw_app_icon(int size);

// The default window icon of the manifest: the program icon at the large
// icon size, as straight (not premultiplied) RGBA rows. None, after one
// warning in the log, when it cannot be drawn.
inline constexpr int kDefaultWindowIconSize = 32;
std::optional<WindowIcon> load_default_window_icon(int size = kDefaultWindowIconSize);

// The pixbuf of a window icon; the caller owns it.
GdkPixbuf* window_icon_pixbuf(const WindowIcon& icon);

}  // namespace tessary::app
