// The desktop's SessionIdle: the X screensaver extension on a Display
// connection of its own, used only under this object's lock (Xlib calls stay
// off the toolkit's connection and thread), logind's LockedHint on the system bus, and the session bus's
// screensaver when logind cannot be asked.
#include "app/platform/session_idle.h"

#include <cstdlib>
#include <mutex>
#include <string>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <gio/gio.h>
#include <unistd.h>

namespace tessary::app::platform {
namespace {

// Applies to each call separately, and one session_locked() may make several in a row while
// holding the lock.
constexpr int kBusTimeoutMs = 1000;

// Calls `method` and hands back its reply, or nothing on any failure.
GVariant* call(GDBusConnection* bus, const char* name, const char* path, const char* iface, const char* method,
               GVariant* args, const char* reply_type) {
  GError* error = nullptr;
  // A reply of another type than reply_type counts as an error and gives null. The no-auto-start
  // flag keeps a question from launching the service it asks. A floating args value is consumed by
  // the call, and a non-null reply belongs to the caller, who must unref it.
  GVariant* reply = g_dbus_connection_call_sync(bus, name, path, iface, method, args, G_VARIANT_TYPE(reply_type),
                                                G_DBUS_CALL_FLAGS_NO_AUTO_START, kBusTimeoutMs, nullptr, &error);
  g_clear_error(&error);
  return reply;
}

// Both public methods take the mutex, and the private helpers rely on it being held. The X display
// and the bus connections are opened on first use and kept until destruction.
class DesktopSessionIdle final : public SessionIdle {
 public:
  ~DesktopSessionIdle() override {
    if (display_ != nullptr) XCloseDisplay(display_);
    if (system_bus_ != nullptr) g_object_unref(system_bus_);
    if (session_bus_ != nullptr) g_object_unref(session_bus_);
  }

  std::optional<std::uint64_t> idle_seconds() override {
    std::lock_guard guard(mutex_);
    if (!open_display()) return std::nullopt;
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (info == nullptr) return std::nullopt;
    std::optional<std::uint64_t> idle;
    // The extension reports milliseconds, so 1999 gives 1 second. A failed query leaves idle
    // empty, and info is freed either way.
    if (XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), info) != 0) idle = info->idle / 1000u;
    XFree(info);
    return idle;
  }

  bool session_locked() override {
    std::lock_guard guard(mutex_);
    // An answer of false is still an answer and is returned; only a missing hint leads to the
    // screensaver.
    if (auto hint = logind_locked_hint()) return *hint;
    return screensaver_active();
  }

 private:
  bool open_display() {
    if (display_ != nullptr) return true;
    // A failed attempt is remembered, so idle_seconds() stays empty for this object's lifetime
    // instead of reconnecting at each call.
    if (display_tried_) return false;
    display_tried_ = true;
    display_ = XOpenDisplay(nullptr);
    int event_base = 0;
    int error_base = 0;
    // A display without the screensaver extension is useless here and is treated like one that did
    // not open. The two base numbers are required outputs and are not used further.
    if (display_ != nullptr && XScreenSaverQueryExtension(display_, &event_base, &error_base) == 0) {
      XCloseDisplay(display_);
      display_ = nullptr;
    }
    return display_ != nullptr;
  }

  GDBusConnection* bus(GBusType type, GDBusConnection*& slot) {
    // The slot owns one reference, released by the destructor. A failed connection leaves it null,
    // so the next call tries again.
    if (slot == nullptr) slot = g_bus_get_sync(type, nullptr, nullptr);
    return slot;
  }

  // This process's logind session: by our process id, else by XDG_SESSION_ID.
  bool resolve_session(GDBusConnection* system) {
    if (!session_path_.empty()) return true;
    GVariant* reply =
        call(system, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
             "GetSessionByPID", g_variant_new("(u)", static_cast<guint32>(getpid())), "(o)");
    const char* id = std::getenv("XDG_SESSION_ID");
    // The process may belong to no logind session of its own, in which case the variable can still
    // name one.
    if (reply == nullptr && id != nullptr && *id != '\0') {
      reply = call(system, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                   "GetSession", g_variant_new("(s)", id), "(o)");
    }
    if (reply == nullptr) return false;
    const char* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    // The "&o" format borrows the text from reply, so it is copied before the unref.
    session_path_ = path;
    g_variant_unref(reply);
    return true;
  }

  std::optional<bool> logind_locked_hint() {
    GDBusConnection* system = bus(G_BUS_TYPE_SYSTEM, system_bus_);
    if (system == nullptr || !resolve_session(system)) return std::nullopt;
    // Properties.Get wraps the value in a variant, hence the "(v)" reply type.
    GVariant* reply = call(system, "org.freedesktop.login1", session_path_.c_str(), "org.freedesktop.DBus.Properties",
                           "Get", g_variant_new("(ss)", "org.freedesktop.login1.Session", "LockedHint"), "(v)");
    if (reply == nullptr) {
      session_path_.clear();  // the session may be gone; look it up again next time
      return std::nullopt;
    }
    GVariant* value = nullptr;
    // Unpacking "(v)" gives a new reference, so value and reply are each released below.
    g_variant_get(reply, "(v)", &value);
    std::optional<bool> locked;
    // A value of another type leaves locked empty, which sends session_locked() to the
    // screensaver.
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) locked = g_variant_get_boolean(value) != FALSE;
    g_variant_unref(value);
    g_variant_unref(reply);
    return locked;
  }

  bool screensaver_active() {
    GDBusConnection* session = bus(G_BUS_TYPE_SESSION, session_bus_);
    if (session == nullptr) return false;
    static constexpr const char* kServices[][2] = {{"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver"},
                                                   {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver"}};
    // The name serves as both bus name and interface. The first service that replies decides, even
    // with false; the second is asked only when the first gives no reply.
    for (const auto& [name, path] : kServices) {
      GVariant* reply = call(session, name, path, name, "GetActive", nullptr, "(b)");
      if (reply == nullptr) continue;
      gboolean active = FALSE;
      g_variant_get(reply, "(b)", &active);
      g_variant_unref(reply);
      return active != FALSE;
    }
    // No reply from either service counts as unlocked.
    return false;
  }

  std::mutex mutex_;
  Display* display_ = nullptr;
  bool display_tried_ = false;
  GDBusConnection* system_bus_ = nullptr;
  GDBusConnection* session_bus_ = nullptr;
  // Empty until resolve_session finds the path, and again after a failed property read.
  std::string session_path_;
};

}  // namespace

std::unique_ptr<SessionIdle> make_desktop_session_idle() { return std::make_unique<DesktopSessionIdle>(); }

}  // namespace tessary::app::platform
