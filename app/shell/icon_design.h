#pragma once
// The program icon's one drawing, shared by the window icon and the icon
// theme's files the build makes (SVG and PNG): one picture everywhere.

#include <cairo.h>

namespace tessary::app {

// Paints the icon into the square (0, 0)–(`size`, `size`) of `cr`: a rounded
// dark-teal square holding a two-by-two mosaic of tiles, one of them amber.
void paint_app_icon(cairo_t* cr, double size);

}  // namespace tessary::app
