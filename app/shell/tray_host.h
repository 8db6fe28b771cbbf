#pragma once
// Whether the desktop shows a tray the program's icon can live in. Ayatana's
// indicator shows in a StatusNotifier host (a panel registered with the
// session bus's org.kde.StatusNotifierWatcher) and, where no watcher runs,
// falls back to an XEmbed system tray (the owner of the X selection
// _NET_SYSTEM_TRAY_S<screen>). A bare window manager, or GNOME without its
// extension, has neither: a window hidden "to the tray" there is lost.
// Asked afresh each time, so a panel started or ended while the program runs counts.

#include <functional>

#include <gtk/gtk.h>

namespace tessary::app {

// The session bus name, object and property a StatusNotifier watcher offers.
inline constexpr const char* kTrayWatcherName = "org.kde.StatusNotifierWatcher";
inline constexpr const char* kTrayWatcherPath = "/StatusNotifierWatcher";
inline constexpr const char* kTrayHostProperty = "IsStatusNotifierHostRegistered";

// True when some client owns the XEmbed system tray selection of the
// default screen of `display` (false off X11). Main thread; one round trip.
[[nodiscard]] bool xembed_tray_present(GdkDisplay* display);

// Answers on the main thread whether a tray host is there: the XEmbed tray
// at once, else the watcher's IsStatusNotifierHostRegistered, asked without
// starting a watcher and within two seconds (no answer, no tray). Never blocks.
void ask_tray_host(std::function<void(bool present)> answer);

}  // namespace tessary::app
