#include "app/shell/app_icon.h"

#include <cmath>
#include <cstring>

#include "app/app_identity.h"
#include "app/logging/logging.h"

namespace tessary::app {
namespace {

void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void fill_rgb(cairo_t* cr, unsigned rgb) {
  cairo_set_source_rgb(cr, ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0);
  cairo_fill(cr);
}

}  // namespace

GdkPixbuf* draw_app_icon(int size) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);
  const double s = size;
  rounded_rect(cr, 0, 0, s, s, s * 0.2);
  fill_rgb(cr, 0x0f3d47);

  // Two-by-two tiles inside a margin, separated by a gap.
  const double margin = s * 0.18;
  const double gap = s * 0.08;
  const double tile = (s - 2 * margin - gap) / 2;
  const unsigned colours[4] = {0x2bb3a3, 0xe8eef0, 0xe8eef0, 0xf2c14e};
  for (int i = 0; i < 4; ++i) {
    const double x = margin + (i % 2) * (tile + gap);
    const double y = margin + (i / 2) * (tile + gap);
    rounded_rect(cr, x, y, tile, tile, tile * 0.18);
    fill_rgb(cr, colours[i]);
  }
  cairo_destroy(cr);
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
  for (int y = 0; y < icon.height; ++y) std::memcpy(icon.rgba.data() + y * row, pixels + y * stride, row);
  g_object_unref(pixbuf);
  return icon;
}

GdkPixbuf* window_icon_pixbuf(const WindowIcon& icon) {
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

}  // namespace tessary::app
