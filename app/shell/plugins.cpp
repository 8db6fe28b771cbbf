/*
 * Carries out the desktop work behind several shell plugins: links, clipboard, opening addresses,
 * starting at login and the key grabber. default_plugins builds the whole set; afterwards second
 * starts and links are passed on to callbacks, while the other methods here call GTK, GIO or the
 * platform's autostart functions directly. Failures to open an address or change autostart return
 * to the caller as text. Shortcuts depend on initialise having run once GDK has a display.
 */
#include "app/shell/plugins.h"

#include "app/platform/autostart.h"

#include <fstream>

#include <gdk/gdkx.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <keybinder.h>

#include "app/app_identity.h"
#include "app/logging/logging.h"
#include "app/navigation_policy.h"
#include "app/platform/user_dirs.h"
#include "app/shell/dialogs.h"
#include "app/shell/window_state.h"

namespace tessary::app {

void SingleInstancePlugin::second_start(Shell& shell, const std::vector<std::string>& args,
                                        const std::string& cwd) const {
  // Calling an empty std::function throws, so with no callback set the second start is ignored.
  if (callback_) callback_(shell, args, cwd);
}

bool DeepLinkPlugin::is_link(std::string_view text) const {
  const std::string copy(text);
  if (!g_uri_is_valid(copy.c_str(), G_URI_FLAGS_NONE, nullptr)) return false;
  g_autofree char* scheme = g_uri_parse_scheme(copy.c_str());
  if (scheme == nullptr) return false;
  g_autofree char* lower = g_ascii_strdown(scheme, -1);
  for (const auto& s : schemes_) {
    if (s == lower) return true;
  }
  return false;
}

void DeepLinkPlugin::deliver(const std::string& url) const {
  // Runs the listeners one after another on the calling thread; the address is not checked here,
  // that is is_link's part.
  for (const auto& l : listeners_) l(url);
}

void ClipboardPlugin::write_text(const std::string& text) const {
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.data(), static_cast<gint>(text.size()));
}

std::optional<std::string> ClipboardPlugin::read_text() const {
  // GTK runs the main loop while it waits for the clipboard's owner, so other handlers may run
  // before this returns. Null means no text could be had.
  g_autofree char* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

std::expected<void, std::string> OpenerPlugin::open_url(const std::string& uri) const {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    // GLib says "Operation not supported" where no handler is registered.
    const bool no_handler = error == nullptr || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED) ||
                            g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND);
    // The message belongs to the error, so it is logged before the error is freed.
    log_target(kLogTarget)
        ->warn("o endereço não foi entregue ao navegador: {}", error != nullptr ? error->message : "erro desconhecido");
    g_clear_error(&error);
    return std::unexpected(
        opener_failure_text(no_handler ? OpenerFailure::no_handler : OpenerFailure::launch_failed, uri));
  }
  return {};
}

std::optional<std::filesystem::path> AutostartPlugin::entry_path() const {
  const auto folder = platform::autostart_folder();
  if (!folder) return std::nullopt;
  return platform::autostart_entry_path(*folder);
}

std::expected<void, std::string> AutostartPlugin::enable() const { return platform::set_autostart(true, args_); }

std::expected<void, std::string> AutostartPlugin::disable() const {
  // No configuration folder means no entry to remove.
  if (!platform::autostart_folder()) return {};
  // The arguments are the same ones enable passes; only the flag differs.
  return platform::set_autostart(false, args_);
}

bool AutostartPlugin::is_enabled() const {
  const auto folder = platform::autostart_folder();
  return folder && platform::autostart_enabled(*folder);
}

void GlobalShortcutPlugin::initialise(Shell&) {
  // The key grabber works on X11 only; elsewhere shortcuts stay unavailable.
  if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) {
    // Keybinder has to be initialised before any key is bound, so ready_ is set only after it.
    keybinder_init();
    ready_ = true;
  }
}

std::vector<std::unique_ptr<Plugin>> default_plugins(SingleInstancePlugin::Callback on_second_instance,
                                                     std::string_view updater_key) {
  std::vector<std::unique_ptr<Plugin>> p;
  p.push_back(std::make_unique<UpdaterPlugin>(updater_key));
  p.push_back(std::make_unique<SingleInstancePlugin>(std::move(on_second_instance)));
  // Has to be lower case, as is_link lowers the scheme before comparing.
  p.push_back(std::make_unique<DeepLinkPlugin>(std::vector<std::string>{"tessary"}));
  p.push_back(std::make_unique<ClipboardPlugin>());
  p.push_back(std::make_unique<DialogPlugin>());
  p.push_back(std::make_unique<OpenerPlugin>());
  p.push_back(std::make_unique<AutostartPlugin>(std::vector<std::string>{"--minimized"}));
  p.push_back(std::make_unique<WindowStatePlugin>());
  p.push_back(std::make_unique<GlobalShortcutPlugin>());
  return p;
}

}  // namespace tessary::app
