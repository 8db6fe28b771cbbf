// Build-time tool: writes the program icon into an icon theme folder, as SVG
// and as PNG at the theme's usual sizes, from the window icon's own drawing.
//   tessary_export_icons <theme folder> <icon name>
// makes <theme folder>/hicolor/scalable/apps/<icon name>.svg and
// <theme folder>/hicolor/<n>x<n>/apps/<icon name>.png.
#include <array>
#include <filesystem>
#include <iostream>
#include <string>

#include <cairo-svg.h>
#include <cairo.h>

#include "app/shell/icon_design.h"

namespace fs = std::filesystem;

namespace {

constexpr std::array kPngSizes{16, 22, 24, 32, 48, 64, 128, 256, 512};
// The SVG's nominal size; it scales to any.
constexpr double kSvgSize = 128;

bool finish(cairo_surface_t* surface, const fs::path& path) {
  const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  if (!ok) std::cerr << path << ": " << cairo_status_to_string(cairo_surface_status(surface)) << '\n';
  return ok;
}

bool write_svg(const fs::path& path) {
  cairo_surface_t* surface = cairo_svg_surface_create(path.c_str(), kSvgSize, kSvgSize);
  // Pixels, as icon themes read them (cairo's default is points).
  cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PX);
  cairo_t* cr = cairo_create(surface);
  tessary::app::paint_app_icon(cr, kSvgSize);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const bool ok = finish(surface, path);
  cairo_surface_destroy(surface);
  return ok;
}

bool write_png(const fs::path& path, int size) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);
  tessary::app::paint_app_icon(cr, size);
  cairo_destroy(cr);
  const cairo_status_t written = cairo_surface_write_to_png(surface, path.c_str());
  if (written != CAIRO_STATUS_SUCCESS) std::cerr << path << ": " << cairo_status_to_string(written) << '\n';
  cairo_surface_destroy(surface);
  return written == CAIRO_STATUS_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: tessary_export_icons <theme folder> <icon name>\n";
    return 2;
  }
  const fs::path hicolor = fs::path(argv[1]) / "hicolor";
  const std::string name = argv[2];
  std::error_code ec;
  fs::create_directories(hicolor / "scalable" / "apps", ec);
  bool ok = !ec && write_svg(hicolor / "scalable" / "apps" / (name + ".svg"));
  for (const int size : kPngSizes) {
    const auto folder = hicolor / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
    fs::create_directories(folder, ec);
    ok = ok && !ec && write_png(folder / (name + ".png"), size);
  }
  return ok ? 0 : 1;
}
