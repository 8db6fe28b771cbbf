// Photographs the whole X screen into a PNG and names the pop-up windows on
// it (mapped override-redirect windows, as GTK draws menus and a select's
// drop-down), one line each: "popup <x> <y> <width> <height> <mean luminance>",
// the luminance from 0 (black) to 255 (white). The test X server runs no
// window manager, so every top-level window is a child of the root.
//   x11_snapshot <out.png>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <vector>

namespace {

// A channel of a pixel, scaled to 0..255, from the visual's mask for it.
unsigned channel(unsigned long pixel, unsigned long mask) {
  const int shift = std::countr_zero(mask);
  const unsigned long max = mask >> shift;
  return static_cast<unsigned>(((pixel & mask) >> shift) * 255 / max);
}

struct Shot {
  int width = 0;
  int height = 0;
  std::vector<guchar> rgb;  // 3 bytes a pixel, rows unpadded
};

double mean_luminance(const Shot& shot, int x, int y, int w, int h) {
  const int left = std::max(x, 0), top = std::max(y, 0);
  const int right = std::min(x + w, shot.width), bottom = std::min(y + h, shot.height);
  if (right <= left || bottom <= top) return -1;
  double sum = 0;
  for (int row = top; row < bottom; ++row) {
    for (int col = left; col < right; ++col) {
      const guchar* p = &shot.rgb[(static_cast<std::size_t>(row) * shot.width + col) * 3];
      sum += 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
    }
  }
  return sum / (static_cast<double>(right - left) * (bottom - top));
}

// A pop-up can close between the listing of the root's children and the
// read of its attributes; Xlib's default handler would end the program then.
int ignore_vanished_window(Display*, XErrorEvent* error) {
  if (error->error_code != BadWindow) std::fprintf(stderr, "x11_snapshot: X error %d\n", error->error_code);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: x11_snapshot <out.png>\n", stderr);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fputs("x11_snapshot: no display\n", stderr);
    return 1;
  }
  XSetErrorHandler(ignore_vanished_window);
  const Window root = DefaultRootWindow(display);
  XWindowAttributes screen{};
  XGetWindowAttributes(display, root, &screen);
  XImage* image = XGetImage(display, root, 0, 0, screen.width, screen.height, AllPlanes, ZPixmap);
  if (image == nullptr) {
    std::fputs("x11_snapshot: the screen could not be read\n", stderr);
    return 1;
  }
  Shot shot{screen.width, screen.height,
            std::vector<guchar>(static_cast<std::size_t>(screen.width) * screen.height * 3)};
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      guchar* p = &shot.rgb[(static_cast<std::size_t>(y) * shot.width + x) * 3];
      p[0] = static_cast<guchar>(channel(pixel, image->red_mask));
      p[1] = static_cast<guchar>(channel(pixel, image->green_mask));
      p[2] = static_cast<guchar>(channel(pixel, image->blue_mask));
    }
  }
  XDestroyImage(image);

  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(shot.rgb.data(), GDK_COLORSPACE_RGB, FALSE, 8, shot.width, shot.height,
                                               shot.width * 3, nullptr, nullptr);
  GError* error = nullptr;
  const bool saved = gdk_pixbuf_save(pixbuf, argv[1], "png", &error, nullptr) != FALSE;
  g_object_unref(pixbuf);
  if (!saved) {
    std::fprintf(stderr, "x11_snapshot: %s\n", error != nullptr ? error->message : "the picture was not written");
    if (error != nullptr) g_error_free(error);
    return 1;
  }

  Window parent = 0, unused = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, root, &unused, &parent, &children, &count) != 0) {
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes a{};
      if (XGetWindowAttributes(display, children[i], &a) == 0) continue;
      // GTK keeps 1×1 helper windows mapped off-screen; a pop-up has a size.
      if (a.map_state != IsViewable || a.override_redirect == False || a.width < 8 || a.height < 8) continue;
      std::printf("popup %d %d %d %d %.0f\n", a.x, a.y, a.width, a.height,
                  mean_luminance(shot, a.x, a.y, a.width, a.height));
    }
    if (children != nullptr) XFree(children);
  }
  XCloseDisplay(display);
  return 0;
}
