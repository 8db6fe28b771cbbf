#pragma once

#include "app/platform/gtk_clipboard.h"
#include "app/state/app_state.h"

namespace tessary::app {

class Shell;

// What the application state reaches of the desktop, backed by the shell:
// events go to every window, the clipboard is GTK's, addresses open with the
// desktop's handler and the session start is the autostart entry.
// Built on the main thread once the toolkit is up.
class ShellHost final : public AppHost {
 public:
  explicit ShellHost(Shell& shell) : shell_(shell) {}

  void emit(std::string_view event, std::string_view payload_json) override;
  platform::Clipboard& clipboard() override { return clipboard_; }
  [[nodiscard]] std::expected<void, std::string> open_url(const std::string& url) override;
  [[nodiscard]] bool starts_with_session() override;
  [[nodiscard]] std::expected<void, std::string> set_starts_with_session(bool enabled) override;
  [[nodiscard]] std::expected<void, std::string> replace_global_shortcut(std::string_view previous,
                                                                         std::string_view next) override;
  void follow_theme(std::string_view theme) override;
  void restart_application() override;
  void quit_application() override;
  void end_page() override;

 private:
  Shell& shell_;
  platform::GtkSecretClipboard clipboard_;
};

}  // namespace tessary::app
