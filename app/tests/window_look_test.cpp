// The window's default icon and the web-view settings it must honour; none
// of this needs a display.
#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "app/shell/app_icon.h"
#include "app/shell/web_view.h"
#include "app/shell/window_theme.h"

namespace tessary::app {
namespace {

// The buffer has 4 bytes a pixel and no row padding: in a 32-wide icon (16, 1) starts at (1 * 32 +
// 16) * 4 = 192. The range is not checked here, so x and y must lie inside the icon.
std::array<std::uint8_t, 4> pixel(const WindowIcon& icon, int x, int y) {
  const auto at = (static_cast<std::size_t>(y) * icon.width + x) * 4;
  return {icon.rgba[at], icon.rgba[at + 1], icon.rgba[at + 2], icon.rgba[at + 3]};
}

TEST(DefaultWindowIcon, IsTheProgramIconAsStraightRgbaOfTheAskedSize) {
  for (int size : {16, 32, 48}) {
    auto icon = load_default_window_icon(size);
    ASSERT_TRUE(icon) << size;
    EXPECT_EQ(icon->width, size);
    EXPECT_EQ(icon->height, size);
    ASSERT_EQ(icon->rgba.size(), static_cast<std::size_t>(size * size * 4));
    // The rounded corner is (all but an antialiased trace) clear; the frame beside the tiles is the opaque dark teal.
    EXPECT_LT(pixel(*icon, 0, 0)[3], 16) << size;
    // The point scales with the icon to stay on the top frame, halfway across: (8, 0) at 16, (16,
    // 1) at 32 and (24, 2) at 48.
    const auto frame = pixel(*icon, size / 2, size / 20);
    EXPECT_EQ(frame, (std::array<std::uint8_t, 4>{0x0f, 0x3d, 0x47, 0xff})) << size;
  }
}

TEST(DefaultWindowIcon, ASizeBelowOneCountsAsThirtyTwo) {
  auto icon = load_default_window_icon(0);
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width, 32);
}

TEST(DefaultWindowIcon, BecomesAPixbufOfTheSameSize) {
  auto icon = load_default_window_icon(24);
  ASSERT_TRUE(icon);
  GdkPixbuf* pixbuf = window_icon_pixbuf(*icon);
  ASSERT_NE(pixbuf, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), 24);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(pixbuf));
  g_object_unref(pixbuf);
}

// The icon theme's files the build draws (the menu entry's and the tray's
// icon) are the window's icon: the same pixels at each size.
TEST(DefaultWindowIcon, IsThePictureOfTheBuiltIconThemeFiles) {
  const std::filesystem::path theme = TESSARY_BUILD_ICON_DIR;
  for (const int size : {16, 32, 48, 256}) {
    const auto file =
        theme / "hicolor" / (std::to_string(size) + "x" + std::to_string(size)) / "apps" / "app.tessary.desktop.png";
    GdkPixbuf* png = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
    ASSERT_NE(png, nullptr) << file;
    auto icon = load_default_window_icon(size);
    ASSERT_TRUE(icon);
    ASSERT_EQ(gdk_pixbuf_get_width(png), size);
    // The loop below takes 4 bytes a pixel for granted; a PNG loaded without alpha would have 3,
    // and the comparison would drift out of step.
    ASSERT_EQ(gdk_pixbuf_get_n_channels(png), 4);
    const guchar* pixels = gdk_pixbuf_read_pixels(png);
    // A pixbuf's rows may be padded, so they are stepped by the stride, while the icon's follow
    // one another at size * 4 bytes.
    const int stride = gdk_pixbuf_get_rowstride(png);
    // Counted rather than checked one by one, so that a wrong picture gives one failure per file
    // and not one per byte.
    int differing = 0;
    for (int y = 0; y < size; ++y) {
      // x runs over bytes, not pixels, so alpha is compared too: 64 steps a row at size 16.
      for (int x = 0; x < size * 4; ++x) {
        // Both unpremultiply the same surface; a rounding step apart at most.
        if (std::abs(pixels[y * stride + x] - icon->rgba[(y * size * 4) + x]) > 1) ++differing;
      }
    }
    EXPECT_EQ(differing, 0) << file;
    g_object_unref(png);
  }
  EXPECT_TRUE(std::filesystem::is_regular_file(theme / "hicolor" / "scalable" / "apps" / "app.tessary.desktop.svg"));
}

TEST(WindowTheme, GtkIsDarkOnlyForTheDarkSettingAndLeftToTheDesktopForTheRest) {
  struct Case {
    std::string_view theme;
    std::optional<bool> dark;
  };
  // Names are matched exactly, so "Dark" counts as unknown and gives nullopt, the same as
  // "system", instead of turning GTK dark.
  for (const auto& c : std::initializer_list<Case>{
           {"dark", true}, {"light", false}, {"system", std::nullopt}, {"Dark", std::nullopt}, {"", std::nullopt}}) {
    EXPECT_EQ(gtk_prefers_dark(c.theme), c.dark) << c.theme;
  }
}

TEST(ZoomKeys, OnlyControlWithTheZoomKeys) {
  struct Case {
    guint key;
    unsigned state;
    bool zoom;
  };
  // Both halves are needed: a zoom key without Control is refused, and so is Control with another
  // key. Shift held as well does no harm, as the keypad minus row shows, so Control must be tested
  // as a bit and not by equality.
  for (const auto& c : std::initializer_list<Case>{
           {GDK_KEY_plus, GDK_CONTROL_MASK, true},
           {GDK_KEY_equal, GDK_CONTROL_MASK, true},
           {GDK_KEY_minus, GDK_CONTROL_MASK, true},
           {GDK_KEY_0, GDK_CONTROL_MASK, true},
           {GDK_KEY_KP_Add, GDK_CONTROL_MASK, true},
           {GDK_KEY_KP_Subtract, GDK_CONTROL_MASK | GDK_SHIFT_MASK, true},
           {GDK_KEY_plus, 0, false},
           {GDK_KEY_minus, GDK_SHIFT_MASK, false},
           {GDK_KEY_c, GDK_CONTROL_MASK, false},
           {GDK_KEY_1, GDK_CONTROL_MASK, false},
       }) {
    EXPECT_EQ(is_zoom_key(c.key, static_cast<GdkModifierType>(c.state)), c.zoom) << c.key << " " << c.state;
  }
}

}  // namespace
}  // namespace tessary::app
