/*
 * Draws the program icon as plain cairo fills. paint_app_icon works out every length as a share of
 * the size it is given, so the picture scales; each shape's path comes from rounded_rect and is
 * painted, then cleared, by fill_rgb.
 */
#include "app/shell/icon_design.h"

#include <cmath>

namespace tessary::app {
namespace {

void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // Starts afresh, since cairo_arc would otherwise draw a line from any current point to the first
  // corner.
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

void paint_app_icon(cairo_t* cr, double size) {
  const double s = size;
  rounded_rect(cr, 0, 0, s, s, s * 0.2);
  fill_rgb(cr, 0x0f3d47);

  // Two-by-two tiles inside a margin, separated by a gap.
  const double margin = s * 0.18;
  const double gap = s * 0.08;
  // For size 100: margin 18, gap 8, tile (100 - 36 - 8) / 2 = 28; the second column starts at 54
  // and ends at 82.
  const double tile = (s - 2 * margin - gap) / 2;
  const unsigned colours[4] = {0x2bb3a3, 0xe8eef0, 0xe8eef0, 0xf2c14e};
  for (int i = 0; i < 4; ++i) {
    const double x = margin + (i % 2) * (tile + gap);
    const double y = margin + (i / 2) * (tile + gap);
    rounded_rect(cr, x, y, tile, tile, tile * 0.18);
    fill_rgb(cr, colours[i]);
  }
}

}  // namespace tessary::app
