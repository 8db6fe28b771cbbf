#pragma once
// The one system-wide shortcut that brings the window up with the search
// field focused. On Linux the X11 key grabber (keybinder) holds it; where the
// display is not X11 (a Wayland session) no program can grab keys, and every
// registration says so.

#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace tessary::app {

class Shell;

// The program's table of grabbed shortcuts, each with the press handler.
// Grabs run on the main thread: from another thread a call is carried there
// and waited for (so that thread must not hold up the main loop meanwhile).
class ShortcutGrabber {
 public:
  using Handler = std::function<void(const std::string& shortcut)>;
  // `available` false: every registration fails with the reason it cannot work.
  ShortcutGrabber(bool available, Handler on_press);
  ~ShortcutGrabber();
  ShortcutGrabber(const ShortcutGrabber&) = delete;
  ShortcutGrabber& operator=(const ShortcutGrabber&) = delete;

  // Grabs `next` before releasing `previous`; an unchanged shortcut that is
  // still grabbed is left alone, one that failed earlier is grabbed anew.
  // On failure "Não foi possível usar {next}: {reason}" and nothing changed;
  // a failure to release `previous` is ignored.
  [[nodiscard]] std::expected<void, std::string> replace(std::string_view previous, std::string_view next);
  [[nodiscard]] bool is_registered(std::string_view shortcut) const;

 private:
  std::expected<void, std::string> grab(const std::string& shortcut);
  void release(const std::string& shortcut);
  static void on_key(const char* accelerator, void* self);

  const bool available_;
  const Handler on_press_;
  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> grabbed_;  // shortcut text -> accelerator
};

// Swaps the program's shortcut `previous` for `next` (see ShortcutGrabber::replace);
// each press runs on_global_shortcut. Any thread.
[[nodiscard]] std::expected<void, std::string> register_global_shortcut(Shell& shell, std::string_view previous,
                                                                        std::string_view next);

// A press: show the main window, then send "focus-search" (null) to the page.
void on_global_shortcut(Shell& shell);

}  // namespace tessary::app
