/*
 * Grabs global key combinations through keybinder and turns a press into showing the main window
 * with its search focused. A change goes through replace, which grabs the new combination and then
 * releases the old one; both steps run their keybinder call through on_main_thread. The table from
 * shortcut text to accelerator is shared between the callers and the key callback, under the
 * mutex.
 */
#include "app/shell/global_shortcut.h"

#include <future>

#include <gtk/gtk.h>
#include <keybinder.h>

#include "app/shell/setup.h"
#include "app/shell/shell.h"
#include "app/shortcut_rules.h"

namespace tessary::app {
namespace {

constexpr std::string_view kNoX11 =
    "esta sessão não é X11 (Wayland ou outro servidor gráfico) e não permite que um programa capture teclas";
constexpr std::string_view kGrabRefused = "a combinação já está em uso por outro programa ou não existe neste teclado";

// Runs `job` on the main thread and waits for its result.
template <class T>
T on_main_thread(std::function<T()> job) {
  // The thread that runs the main loop owns the context and must run the job directly: queueing it
  // and then waiting would block the very loop that has to serve it.
  GMainContext* main = g_main_context_default();
  if (g_main_context_is_owner(main)) return job();
  struct Call {
    std::function<T()> job;
    std::promise<T> done;
  };
  auto* call = new Call{std::move(job), {}};
  // Taken before the call is queued, because `call` may already be deleted once the job has run;
  // the future keeps the result alive.
  auto result = call->done.get_future();
  g_main_context_invoke_full(
      main, G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        auto* c = static_cast<Call*>(data);
        c->done.set_value(c->job());
        return G_SOURCE_REMOVE;
      },
      call, [](gpointer data) { delete static_cast<Call*>(data); });
  return result.get();
}

}  // namespace

ShortcutGrabber::ShortcutGrabber(bool available, Handler on_press)
    : available_(available), on_press_(std::move(on_press)) {}

ShortcutGrabber::~ShortcutGrabber() {
  std::map<std::string, std::string, std::less<>> left;
  {
    std::lock_guard guard(mutex_);
    left.swap(grabbed_);
  }
  for (const auto& [shortcut, accelerator] : left) keybinder_unbind(accelerator.c_str(), &ShortcutGrabber::on_key);
}

bool ShortcutGrabber::is_registered(std::string_view shortcut) const {
  std::lock_guard guard(mutex_);
  return grabbed_.contains(shortcut);
}

// The new combination is grabbed first, so when that fails the previous one stays in force. Equal
// arguments can still grab: with "Ctrl+K" for both and nothing registered yet, it is grabbed and
// nothing is released. An empty `next` just releases `previous`.
std::expected<void, std::string> ShortcutGrabber::replace(std::string_view previous, std::string_view next) {
  if (previous == next) {
    if (next.empty()) return {};
    if (shortcut_accelerator(next) && is_registered(next)) return {};
  }
  if (!next.empty() && !is_registered(next)) {
    if (auto grabbed = grab(std::string(next)); !grabbed) return std::unexpected(grabbed.error());
  }
  if (!previous.empty() && previous != next) release(std::string(previous));
  return {};
}

std::expected<void, std::string> ShortcutGrabber::grab(const std::string& shortcut) {
  auto accelerator = shortcut_accelerator(shortcut);
  // The text is checked before the session, so a malformed combination gets its own message even
  // where no grab is possible.
  if (!accelerator) return std::unexpected(shortcut_failure_message(shortcut, accelerator.error()));
  if (!available_) return std::unexpected(shortcut_failure_message(shortcut, kNoX11));
  const bool bound = on_main_thread<bool>([&] {
    // Raw key codes and modifiers: in the "cooked" mode a shifted letter
    // (Ctrl+Shift+K) is matched as "K" without Shift and never fires.
    keybinder_set_use_cooked_accelerators(FALSE);
    return keybinder_bind(accelerator->c_str(), &ShortcutGrabber::on_key, this) != FALSE;
  });
  if (!bound) return std::unexpected(shortcut_failure_message(shortcut, kGrabRefused));
  std::lock_guard guard(mutex_);
  grabbed_.emplace(shortcut, std::move(*accelerator));
  return {};
}

// The lock is let go before the wait for the main thread: on_key takes the same mutex there, and
// holding it here could deadlock. A press that comes between the erase and the unbind matches no
// entry and is dropped.
void ShortcutGrabber::release(const std::string& shortcut) {
  std::string accelerator;
  {
    std::lock_guard guard(mutex_);
    auto it = grabbed_.find(shortcut);
    if (it == grabbed_.end()) return;
    accelerator = std::move(it->second);
    grabbed_.erase(it);
  }
  on_main_thread<bool>([&] {
    keybinder_unbind(accelerator.c_str(), &ShortcutGrabber::on_key);
    return true;
  });
}

void ShortcutGrabber::on_key(const char* accelerator, void* self) {
  auto* grabber = static_cast<ShortcutGrabber*>(self);
  std::string shortcut;
  {
    // Held for the lookup alone, so the press handler may call back into the grabber.
    std::lock_guard guard(grabber->mutex_);
    for (const auto& [text, accel] : grabber->grabbed_) {
      if (accel == accelerator) shortcut = text;
    }
  }
  // The grabber reports presses only: a release never reaches here.
  if (!shortcut.empty() && grabber->on_press_) grabber->on_press_(shortcut);
}

std::expected<void, std::string> register_global_shortcut(Shell& shell, std::string_view previous,
                                                          std::string_view next) {
  // The key grabber is process-wide, and so is its table: one per process,
  // kept to the end (the grabs go with the process, not before the display).
  static ShortcutGrabber* grabber = [&shell] {
    // Readiness is read once, at the first call, and holds for the whole process. The handler
    // keeps a reference to that call's shell, which must outlive the grabs.
    const auto* plugin = shell.plugin<GlobalShortcutPlugin>();
    return new ShortcutGrabber(plugin != nullptr && plugin->ready(),
                               [&shell](const std::string&) { on_global_shortcut(shell); });
  }();
  return grabber->replace(previous, next);
}

void on_global_shortcut(Shell& shell) {
  show_main_window(shell);
  // With the key's own time the window manager lets the window take the focus.
  if (GtkWindow* window = shell.main_window()) gtk_window_present_with_time(window, keybinder_get_current_event_time());
  shell.emit("focus-search", "null");
}

}  // namespace tessary::app
