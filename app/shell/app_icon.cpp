/*
 * Draws the program icon with cairo and converts between a GdkPixbuf and raw RGBA rows. Both
 * directions share one layout: four bytes a pixel, with no padding between rows.
 */
#include "app/shell/app_icon.h"

#include <cstring>

#include "app/app_identity.h"
#include "app/logging/logging.h"
#include "app/shell/icon_design.h"

namespace tessary::app {

GdkPixbuf* draw_app_icon(int size) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);
  paint_app_icon(cr, size);
  cairo_destroy(cr);
  // Cairo may hold back drawing, so it is flushed before the pixels are read. The pixbuf is a
  // copy, so the surface can go afterwards.
  cairo_surface_flush(surface);
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_surface(surface, 0, 0, size, size);
  cairo_surface_destroy(surface);
  return pixbuf;
}

std::optional<WindowIcon> load_default_window_icon(int size) {
  if (size < 1) size = kDefaultWindowIconSize;
  GdkPixbuf* pixbuf = draw_app_icon(size);
  const char* failure = nullptr;
  if (pixbuf == nullptr) {
    failure = "the icon could not be drawn";
  } else if (!gdk_pixbuf_get_has_alpha(pixbuf) || gdk_pixbuf_get_n_channels(pixbuf) != 4 ||
             gdk_pixbuf_get_bits_per_sample(pixbuf) != 8) {
    failure = "the icon is not 8-bit RGBA";
  }
  if (failure != nullptr) {
    if (pixbuf != nullptr) g_object_unref(pixbuf);
    log_target(kLogTarget)
        ->warn("failed to load the default window icon from the application icon resource: {}", failure);
    return std::nullopt;
  }
  WindowIcon icon;
  icon.width = gdk_pixbuf_get_width(pixbuf);
  icon.height = gdk_pixbuf_get_height(pixbuf);
  icon.rgba.resize(static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  const std::size_t row = static_cast<std::size_t>(icon.width) * 4;
  // Pixbuf rows may be padded to a longer stride, so they are copied one by one: a 32-pixel icon
  // takes 128 bytes a row, 4096 in all.
  for (int y = 0; y < icon.height; ++y) std::memcpy(icon.rgba.data() + y * row, pixels + y * stride, row);
  g_object_unref(pixbuf);
  return icon;
}

GdkPixbuf* window_icon_pixbuf(const WindowIcon& icon) {
  // g_bytes_new copies the rows and the pixbuf keeps its own reference to that copy, so it may
  // outlive `icon`.
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

}  // namespace tessary::app
