/*
 * Passes the application state's requests on to the shell and its plugins. The opener and
 * autostart plugins are looked up at every call, so a missing one is met at the moment of use: an
 * address then fails with the no-handler text, and the session start reads as off.
 */
#include "app/shell/app_host.h"

#include "app/navigation_policy.h"
#include "app/shell/global_shortcut.h"
#include "app/shell/shell.h"
#include "app/shell/window_theme.h"

namespace tessary::app {

void ShellHost::emit(std::string_view event, std::string_view payload_json) {
  shell_.emit(std::string(event), std::string(payload_json));
}

std::expected<void, std::string> ShellHost::open_url(const std::string& url) {
  auto* opener = shell_.plugin<OpenerPlugin>();
  if (opener == nullptr) return std::unexpected(opener_failure_text(OpenerFailure::no_handler, url));
  return opener->open_url(url);
}

bool ShellHost::starts_with_session() {
  const auto* autostart = shell_.plugin<AutostartPlugin>();
  return autostart != nullptr && autostart->is_enabled();
}

std::expected<void, std::string> ShellHost::set_starts_with_session(bool enabled) {
  const auto* autostart = shell_.plugin<AutostartPlugin>();
  // Without the plugin the base class decides the result, so the caller still gets an answer.
  if (autostart == nullptr) return AppHost::set_starts_with_session(enabled);
  return enabled ? autostart->enable() : autostart->disable();
}

std::expected<void, std::string> ShellHost::replace_global_shortcut(std::string_view previous, std::string_view next) {
  return register_global_shortcut(shell_, previous, next);
}

void ShellHost::follow_theme(std::string_view theme) { follow_page_theme(theme); }

void ShellHost::restart_application() { shell_.request_restart(); }

void ShellHost::quit_application() { shell_.request_exit(0); }
void ShellHost::end_page() { shell_.end_page(); }

}  // namespace tessary::app
