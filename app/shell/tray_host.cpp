/*
 * Looks for a tray in two stages: a direct check of the X selection, then an asynchronous property
 * read on the session bus. The callback runs once, either inside ask_tray_host itself or later
 * from on_host_property, so callers must cope with an answer that comes before ask_tray_host
 * returns.
 */
#include "app/shell/tray_host.h"

#include <memory>
#include <string>

#include <gdk/gdkx.h>

namespace tessary::app {
namespace {

constexpr int kWatcherTimeoutMs = 2000;

using Answer = std::function<void(bool)>;

void on_host_property(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes back the heap copy made by ask_tray_host, so it is freed on return whatever the reply.
  std::unique_ptr<Answer> answer(static_cast<Answer*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  bool registered = false;
  if (reply != nullptr) {
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    // The call's reply type guarantees only the outer "(v)"; the value inside may have another
    // type, which counts as no host.
    registered = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
    g_variant_unref(value);
    g_variant_unref(reply);
  }
  // No watcher on the bus is the usual answer on such desktops, not a fault.
  g_clear_error(&error);
  (*answer)(registered);
}

}  // namespace

bool xembed_tray_present(GdkDisplay* display) {
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return false;
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  // Screen 0 gives "_NET_SYSTEM_TRAY_S0".
  const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(x));
  return XGetSelectionOwner(x, gdk_x11_get_xatom_by_name_for_display(display, selection.c_str())) != 0;
}

void ask_tray_host(std::function<void(bool)> answer) {
  if (xembed_tray_present(gdk_display_get_default())) {
    answer(true);
    return;
  }
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) {
    answer(false);
    return;
  }
  g_dbus_connection_call(bus, kTrayWatcherName, kTrayWatcherPath, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", kTrayWatcherName, kTrayHostProperty), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, kWatcherTimeoutMs, nullptr, on_host_property,
                         new Answer(std::move(answer)));
  // The pending call keeps its own reference to the connection.
  g_object_unref(bus);
}

}  // namespace tessary::app
