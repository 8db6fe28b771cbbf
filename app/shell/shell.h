#pragma once

#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <nlohmann/json.hpp>

#include "app/assets/manifest.h"
#include "app/bridge/command_call.h"
#include "app/runtime.h"
#include "app/shell/page_answers.h"
#include "app/shell/plugins.h"
#include "app/shell/shell_probe.h"

namespace tessary::app {

class PageBridge;

struct ShellOptions {
  std::optional<std::filesystem::path> data_dir;  // web view storage; ephemeral when unset
  bool self_test = false;
  std::string self_test_scenario = "bridge";  // which drive of self_test.js runs
  ShellProbe* probe = &no_probe();            // the bench variant's measuring hooks
};

// Hooks the rest of the program plugs into the shell.
struct ShellHooks {
  // After the windows exist; an error ends the program with "Failed to setup app: ".
  std::function<std::expected<void, std::string>(class Shell&)> setup;
  // The main window's close request; true lets it close.
  std::function<bool(Shell&, GtkWindow*)> window_close;
  std::function<void(Shell&, RunEvent)> run_event;
};

// The desktop shell: one GTK application (single instance over D-Bus), its
// plug-ins, the window "main" with the embedded interface, and the bridge
// between the page and the program's commands and events.
class Shell {
 public:
  Shell(const AppManifest& manifest, CommandDispatcher& dispatcher, Runtime& runtime,
        std::vector<std::unique_ptr<Plugin>> plugins, ShellHooks hooks, ShellOptions options);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Runs the event loop and gives the exit status; in a second start, hands
  // the arguments over and gives 0. The error describes why the application
  // could not be built (no display, no application identity on the bus).
  [[nodiscard]] std::expected<int, std::string> run(int argc, char** argv);

  // Sends an event to the page, its payload one JSON value as text (sent as
  // written, so members keep their order). Callable from any thread; delivered on the
  // main thread. `to_window` addresses one window's label-bound listeners too.
  void emit(std::string event, std::string payload_json, std::optional<std::string> to_window = std::nullopt);

  // Ends the event loop with `status`. Callable from any thread.
  void request_exit(int status);
  // Ends the event loop so that the program starts itself again once it has
  // shut down (after an installed update). Callable from any thread.
  void request_restart();
  [[nodiscard]] bool restart_requested() const { return restart_requested_.load(); }

  const AppManifest& manifest() const { return manifest_; }
  CommandDispatcher& dispatcher() { return dispatcher_; }
  Runtime& runtime() { return runtime_; }
  ShellProbe& probe() const { return *options_.probe; }
  GtkWindow* main_window() const { return window_; }
  // The startup-notification id of the latest second start ("" when it had none).
  const std::string& startup_id() const { return startup_id_; }
  void page_reloaded();
  // The large answers' way to the page (main thread only).
  PageAnswers& answers() { return answers_; }
  // Ends the page's web process and loads the page afresh (after a lock: no
  // process keeps what the page was shown). Callable from any thread.
  void end_page();
  // Start-up work the page's first frame does not need: `step` runs once the
  // page has drawn its interface, or will not (first_frame_done), or at the
  // latest some seconds after it was given (a page that never says so), and
  // at once after that. Main thread only.
  void after_first_frame(std::function<void()> step);
  // The page has drawn its first frame with the interface, or will not (its
  // load failed, its process ended, the window is closing): the waiting
  // steps run, in the order given, once. Main thread only.
  void first_frame_done();

  template <class P>
  P* plugin() const {
    for (const auto& p : plugins_) {
      if (auto* typed = dynamic_cast<P*>(p.get())) return typed;
    }
    return nullptr;
  }

 private:
  static void on_startup(GApplication*, gpointer self);
  static int on_command_line(GApplication*, GApplicationCommandLine* cmdline, gpointer self);
  static void on_shutdown(GApplication*, gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_signal(gpointer self);
  static void on_window_destroyed(GtkWidget*, gpointer self);
  void create_main_window();
  void deliver_run_event(RunEvent event);

  const AppManifest& manifest_;
  CommandDispatcher& dispatcher_;
  Runtime& runtime_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  ShellHooks hooks_;
  ShellOptions options_;
  GtkApplication* app_ = nullptr;
  PageAnswers answers_;
  WebKitWebContext* context_ = nullptr;
  GtkWindow* window_ = nullptr;
  std::unique_ptr<PageBridge> bridge_;
  std::string startup_id_;
  std::vector<std::function<void()>> after_first_frame_;
  bool first_frame_done_ = false;
  // The latest the waiting steps run, while some wait.
  guint first_frame_bound_ = 0;
  bool started_ = false;
  int exit_status_ = 0;
  std::atomic<bool> restart_requested_{false};
};

}  // namespace tessary::app
