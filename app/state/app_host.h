#pragma once
// AppHost: what the application state needs of the desktop around it.

#include <expected>
#include <string>
#include <string_view>

#include "app/platform/clipboard.h"

namespace tessary::app {

// What the state needs of the desktop around it. The shell implements it;
// tests use a recording fake.
class AppHost {
 public:
  virtual ~AppHost() = default;
  // Sends an event to every window of the interface; any thread. The payload
  // is JSON text, sent as written (its members keep their order).
  virtual void emit(std::string_view event, std::string_view payload_json) = 0;
  virtual platform::Clipboard& clipboard() = 0;
  // Opens an address with the desktop's default handler.
  [[nodiscard]] virtual std::expected<void, std::string> open_url(const std::string& url) = 0;
  // Whether the program starts with the desktop session (false when unknown).
  [[nodiscard]] virtual bool starts_with_session() = 0;
  // Switches the start with the desktop session on (the program then starts
  // with "--minimized") or off: the user's XDG autostart entry.
  [[nodiscard]] virtual std::expected<void, std::string> set_starts_with_session(bool enabled);
  // Grabs the global shortcut `next` and then lets `previous` go; on failure
  // the message to show and `previous` still active. Without a desktop that
  // can grab keys every registration fails; turning the shortcut off works.
  [[nodiscard]] virtual std::expected<void, std::string> replace_global_shortcut(std::string_view previous,
                                                                                 std::string_view next);
  // Draws the desktop's own parts of the window (a select's drop-down list,
  // the file dialogs) in the page's theme setting: "dark", "light", or
  // "system" for the desktop's own preference. Any thread.
  virtual void follow_theme(std::string_view /*theme*/) {}
  // Starts the program again after an update was installed. A host that
  // cannot does nothing; the installed version then runs at the next start.
  virtual void restart_application() {}
  // Ends the program as the tray's "Sair do Tessary" does. A host that cannot
  // does nothing.
  virtual void quit_application() {}
  // After a lock: ends whatever process showed the interface's page and
  // loads the page afresh, as script strings cannot be wiped. Any thread.
  virtual void end_page() {}
};

}  // namespace tessary::app
