#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::app {

class Shell;

// Events the shell's loop delivers to every plug-in, in registration order.
enum class RunEvent { ready, exit_requested, exit };

// One facility of the desktop shell, initialised in registration order once
// the toolkit is up (never in a second start, which hands over and ends).
class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  virtual void initialise(Shell&) {}
  virtual void on_run_event(Shell&, RunEvent) {}
};

// 1. Self-updater: holds the key that verifies update packages.
class UpdaterPlugin final : public Plugin {
 public:
  explicit UpdaterPlugin(std::string_view public_key) : public_key_(public_key) {}
  std::string_view name() const override { return "updater"; }
  std::string_view public_key() const { return public_key_; }

 private:
  std::string public_key_;
};

// 2. Single instance: a second start hands its arguments and working folder here.
class SingleInstancePlugin final : public Plugin {
 public:
  using Callback = std::function<void(Shell&, const std::vector<std::string>& args, const std::string& cwd)>;
  explicit SingleInstancePlugin(Callback on_second_instance) : callback_(std::move(on_second_instance)) {}
  std::string_view name() const override { return "single-instance"; }
  void second_start(Shell& shell, const std::vector<std::string>& args, const std::string& cwd) const;

 private:
  Callback callback_;
};

// 3. Deep link: links of the registered scheme opened while the program runs.
class DeepLinkPlugin final : public Plugin {
 public:
  using Listener = std::function<void(const std::string& url)>;
  explicit DeepLinkPlugin(std::vector<std::string> schemes) : schemes_(std::move(schemes)) {}
  std::string_view name() const override { return "deep-link"; }
  // True when `text` parses as a URL of one of the registered schemes.
  bool is_link(std::string_view text) const;
  void on_open_url(Listener listener) { listeners_.push_back(std::move(listener)); }
  void deliver(const std::string& url) const;

 private:
  std::vector<std::string> schemes_;
  std::vector<Listener> listeners_;
};

// 4. Clipboard: the desktop clipboard's text.
class ClipboardPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "clipboard"; }
  void write_text(const std::string& text) const;
  std::optional<std::string> read_text() const;
};

// 5. Dialogs: see dialogs.h for the native open and save dialogs.
class DialogPlugin;

// 6. Opener: addresses and files with the desktop's default handler.
class OpenerPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "opener"; }
  [[nodiscard]] std::expected<void, std::string> open_url(const std::string& uri) const;
};

// 7. Start with the session: an XDG autostart entry that starts the program with `args`.
class AutostartPlugin final : public Plugin {
 public:
  explicit AutostartPlugin(std::vector<std::string> args) : args_(std::move(args)) {}
  std::string_view name() const override { return "autostart"; }
  const std::vector<std::string>& args() const { return args_; }
  [[nodiscard]] std::expected<void, std::string> enable() const;
  [[nodiscard]] std::expected<void, std::string> disable() const;
  bool is_enabled() const;
  std::optional<std::filesystem::path> entry_path() const;

 private:
  std::vector<std::string> args_;
};

// 8. Window state: see window_state.h.
class WindowStatePlugin;

// 9. Global shortcut: readies the key grabber; shortcuts are registered later.
class GlobalShortcutPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "global-shortcut"; }
  void initialise(Shell&) override;
  bool ready() const { return ready_; }

 private:
  bool ready_ = false;
};

// The nine plug-ins in their fixed order.
std::vector<std::unique_ptr<Plugin>> default_plugins(SingleInstancePlugin::Callback on_second_instance,
                                                     std::string_view updater_key);

}  // namespace tessary::app
