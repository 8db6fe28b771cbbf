// Announces a work area on the test X server as a desktop whose panel takes
// part of the screen does: the root window names a window-manager check
// window (itself, so GDK trusts the hints), lists _NET_WORKAREA among the
// hints it supports and gives the area. The test X server runs no window
// manager or panel. Prints "ready" once the area is set, then holds the
// connection (and with it the server's state) until it is ended.
//   x11_work_area <x> <y> <width> <height>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: x11_work_area <x> <y> <width> <height>\n", stderr);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fputs("x11_work_area: no display\n", stderr);
    return 1;
  }
  const Window root = DefaultRootWindow(display);
  const auto set = [&](const char* name, Atom type, const void* data, int count) {
    XChangeProperty(display, root, XInternAtom(display, name, False), type, 32, PropModeReplace,
                    static_cast<const unsigned char*>(data), count);
  };
  const long check = static_cast<long>(root);
  set("_NET_SUPPORTING_WM_CHECK", XA_WINDOW, &check, 1);
  const long supported = static_cast<long>(XInternAtom(display, "_NET_WORKAREA", False));
  set("_NET_SUPPORTED", XA_ATOM, &supported, 1);
  long area[4];
  for (int i = 0; i < 4; ++i) area[i] = std::strtol(argv[i + 1], nullptr, 10);
  set("_NET_WORKAREA", XA_CARDINAL, area, 4);
  const long desktop = 0;
  set("_NET_CURRENT_DESKTOP", XA_CARDINAL, &desktop, 1);
  XSync(display, False);
  std::puts("ready");
  std::fflush(stdout);
  pause();
  XCloseDisplay(display);
  return 0;
}
