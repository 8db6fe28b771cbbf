/*
 * Runs the desktop program as one GTK application: a single process owns the window, and later
 * starts hand their command line to it. Registration brings up the plug-ins, the first local
 * command line builds the window and then runs the setup hook, and later command lines deliver a
 * link or wake the running window. Events for the page, page endings and exits are queued as idle
 * sources, so they take effect on the main loop after the caller has returned. Those sources and
 * the signal handlers hold a bare pointer to the shell, which must therefore outlive the loop.
 */
#include "app/shell/shell.h"

#include <csignal>

#include <glib-unix.h>

#include "app/app_identity.h"
#include "app/logging/logging.h"
#include "app/shell/app_icon.h"
#include "app/shell/page_answers.h"
#include "app/shell/page_bridge.h"
#include "app/shell/self_test.h"
#include "app/shell/web_view.h"
#include "app/shell/window_state.h"

namespace tessary::app {
namespace {

// How long start-up work waits at most for the page's first frame.
constexpr guint kFirstFrameBoundSeconds = 10;

// One queued emit, holding its own copies of the strings because the caller is gone by the time
// the loop delivers them. The idle source owns it and frees it through its destroy notify.
struct PendingEvent {
  Shell* shell;
  std::string event;
  std::string payload;
  std::optional<std::string> to_window;
};

}  // namespace

// The one instance is made on the first call and lasts until the program ends, so the reference
// may be kept.
ShellProbe& no_probe() {
  static ShellProbe none;
  return none;
}

Shell::Shell(const AppManifest& manifest, CommandDispatcher& dispatcher, Runtime& runtime,
             std::vector<std::unique_ptr<Plugin>> plugins, ShellHooks hooks, ShellOptions options)
    : manifest_(manifest),
      dispatcher_(dispatcher),
      runtime_(runtime),
      plugins_(std::move(plugins)),
      hooks_(std::move(hooks)),
      options_(std::move(options)) {
  const std::string id(manifest_.identifier);
  // With this flag GApplication sends a second process's arguments to the first one's
  // on_command_line, instead of activating or opening files.
  app_ = gtk_application_new(id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
  g_signal_connect(app_, "startup", G_CALLBACK(on_startup), this);
  g_signal_connect(app_, "command-line", G_CALLBACK(on_command_line), this);
  g_signal_connect(app_, "shutdown", G_CALLBACK(on_shutdown), this);
}

Shell::~Shell() {
  // A timer still waiting holds this pointer and would fire into a destroyed shell.
  if (first_frame_bound_ != 0) g_source_remove(first_frame_bound_);
  bridge_.reset();
  if (context_ != nullptr) g_object_unref(context_);
  g_object_unref(app_);
}

std::expected<int, std::string> Shell::run(int argc, char** argv) {
  // GTK would end the process itself without a display; the start reports it instead.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    const char* wayland = g_getenv("WAYLAND_DISPLAY");
    return std::unexpected(std::string("não foi possível abrir a tela (DISPLAY=") + (display ? display : "") +
                           ", WAYLAND_DISPLAY=" + (wayland ? wayland : "") + ")");
  }
  options_.probe->mark("gtk");
  GError* error = nullptr;
  // Registering emits "startup" in the primary process, so the plug-ins are initialised here,
  // before g_application_run handles any command line.
  if (!g_application_register(G_APPLICATION(app_), nullptr, &error)) {
    std::string why = error != nullptr ? error->message : "registro do aplicativo recusado";
    g_clear_error(&error);
    return std::unexpected(why);
  }
  const int status = g_application_run(G_APPLICATION(app_), argc, argv);
  // A failure reported by GApplication wins; otherwise the status given to request_exit counts.
  // For example, 0 from the run and request_exit(3) give 3.
  return status != 0 ? status : exit_status_;
}

void Shell::on_startup(GApplication*, gpointer self) {
  auto* shell = static_cast<Shell*>(self);
  for (auto& p : shell->plugins_) p->initialise(*shell);
  // GLib dispatches these from the main loop, not inside the signal handler itself, so the
  // callback may allocate and queue work.
  g_unix_signal_add(SIGTERM, on_signal, shell);
  g_unix_signal_add(SIGINT, on_signal, shell);
}

gboolean Shell::on_signal(gpointer self) {
  static_cast<Shell*>(self)->request_exit(0);
  return G_SOURCE_CONTINUE;
}

int Shell::on_command_line(GApplication*, GApplicationCommandLine* cmdline, gpointer self) {
  auto* shell = static_cast<Shell*>(self);
  int argc = 0;
  gchar** argv = g_application_command_line_get_arguments(cmdline, &argc);
  std::vector<std::string> args(argv, argv + argc);
  g_strfreev(argv);
  // Only the first command line of this very process starts the program; one from another process,
  // or a later one, falls through to the second-start path.
  if (!g_application_command_line_get_is_remote(cmdline) && !shell->started_) {
    shell->started_ = true;
    // The window comes before the setup hook, which resizes and places it. Plug-ins and the
    // run-event hook thus receive ready before setup has made the program's state.
    shell->create_main_window();
    shell->deliver_run_event(RunEvent::ready);
    if (shell->hooks_.setup) {
      if (auto done = shell->hooks_.setup(*shell); !done) {
        g_printerr("Failed to setup app: %s\n", done.error().c_str());
        std::exit(1);
      }
    }
    shell->probe().mark("setup");
    return 0;
  }
  const char* cwd = g_application_command_line_get_cwd(cmdline);
  // Cleared first, so a start that brings no id does not reuse the previous one's timestamp when
  // the window asks for focus.
  shell->startup_id_.clear();
  if (GVariant* platform = g_application_command_line_get_platform_data(cmdline)) {
    const char* id = nullptr;
    // "&s" borrows the text from the variant, so it is copied before the unref below.
    if (g_variant_lookup(platform, "desktop-startup-id", "&s", &id) && id != nullptr) shell->startup_id_ = id;
    g_variant_unref(platform);
  }
  auto* deep_link = shell->plugin<DeepLinkPlugin>();
  // A link counts only when it is the sole argument: program and link make two, while an added
  // flag makes three and nothing is delivered. Delivery comes before second_start, which brings
  // the window forward.
  if (args.size() == 2 && deep_link != nullptr && deep_link->is_link(args[1])) deep_link->deliver(args[1]);
  if (auto* single = shell->plugin<SingleInstancePlugin>()) single->second_start(*shell, args, cwd ? cwd : "");
  return 0;
}

void Shell::create_main_window() {
  const auto& settings = manifest_.windows.front();
  context_ = create_web_context(manifest_, options_.data_dir);
  probe().mark("context");
  auto* window = GTK_WINDOW(gtk_application_window_new(app_));
  window_ = window;
  const std::string title(settings.title);
  gtk_window_set_title(window, title.c_str());
  gtk_window_set_default_size(window, settings.width, settings.height);
  GdkGeometry hints{};
  hints.min_width = settings.min_width;
  hints.min_height = settings.min_height;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window, settings.resizable);
  gtk_window_set_decorated(window, settings.decorations);
  gtk_window_set_skip_taskbar_hint(window, settings.skip_taskbar);
  if (settings.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (manifest_.default_window_icon) {
    GdkPixbuf* icon = window_icon_pixbuf(*manifest_.default_window_icon);
    gtk_window_set_default_icon(icon);
    gtk_window_set_icon(window, icon);
    g_object_unref(icon);
  }
  // Restored before the window is shown, so it does not appear at the default size and then jump;
  // tracking begins at the end of this method, once the window is set up.
  if (auto* state = plugin<WindowStatePlugin>()) state->restore("main", window);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroyed), this);

  WebKitWebView* view = create_web_view(*this, context_, settings);
  bridge_ = std::make_unique<PageBridge>(*this, answers_, std::string(settings.label), unguessable_token());
  // The bridge, and the self-check's scripts after it, must be in place before the load below, or
  // the first document would start without them.
  bridge_->attach(view);
  if (options_.self_test) install_self_test(*this, view, options_.self_test_scenario);
  probe().mark("window");
  probe().attach(*this, view);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  const std::string url = std::string(kAssetOrigin) + "/" + std::string(settings.url);
  webkit_web_view_load_uri(view, url.c_str());
  // The page is shown with the window, whenever the window comes.
  gtk_widget_show(GTK_WIDGET(view));
  if (settings.visible) gtk_widget_show(GTK_WIDGET(window));
  if (auto* state = plugin<WindowStatePlugin>()) state->track("main", window);
}

gboolean Shell::on_delete(GtkWidget* widget, GdkEvent*, gpointer self) {
  auto* shell = static_cast<Shell*>(self);
  // TRUE stops GTK's own handling and the window survives, which is how closing to the tray works.
  // FALSE lets GTK destroy it, and the application ends with its last window.
  if (shell->hooks_.window_close && !shell->hooks_.window_close(*shell, GTK_WINDOW(widget))) return TRUE;
  shell->deliver_run_event(RunEvent::exit_requested);
  return FALSE;
}

void Shell::on_window_destroyed(GtkWidget*, gpointer self) { static_cast<Shell*>(self)->window_ = nullptr; }

void Shell::on_shutdown(GApplication*, gpointer self) {
  auto* shell = static_cast<Shell*>(self);
  if (shell->started_) shell->deliver_run_event(RunEvent::exit);
}

// Plug-ins hear an event before the program's hook. An ordinary quit delivers exit_requested and
// later exit, so steps bound to both run twice and must bear repeating.
void Shell::deliver_run_event(RunEvent event) {
  for (auto& p : plugins_) p->on_run_event(*this, event);
  if (hooks_.run_event) hooks_.run_event(*this, event);
}

void Shell::page_reloaded() {
  if (bridge_) bridge_->reset();
}

void Shell::end_page() {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* shell = static_cast<Shell*>(data);
        // The view then loads the page again in a new process (web_view.cpp).
        if (shell->bridge_ && shell->bridge_->view()) webkit_web_view_terminate_web_process(shell->bridge_->view());
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

// Runs the step at once if the frame has come, else keeps it in order. The first step to wait
// starts the one timer, so a page that draws nothing delays the work only up to the bound.
void Shell::after_first_frame(std::function<void()> step) {
  if (first_frame_done_) {
    step();
    return;
  }
  after_first_frame_.push_back(std::move(step));
  if (first_frame_bound_ == 0) {
    first_frame_bound_ = g_timeout_add_seconds(
        kFirstFrameBoundSeconds,
        [](gpointer data) -> gboolean {
          auto* shell = static_cast<Shell*>(data);
          // The source is already firing and ends by its return value; with the id left set,
          // first_frame_done would remove it a second time.
          shell->first_frame_bound_ = 0;
          shell->first_frame_done();
          return G_SOURCE_REMOVE;
        },
        this);
  }
}

void Shell::first_frame_done() {
  if (first_frame_done_) return;
  // Set before the steps run, so a repeated call, even from within a step, returns early and no
  // step runs twice.
  first_frame_done_ = true;
  if (first_frame_bound_ != 0) {
    g_source_remove(first_frame_bound_);
    first_frame_bound_ = 0;
  }
  // A step may add another, which then runs at once.
  auto steps = std::move(after_first_frame_);
  after_first_frame_.clear();
  for (auto& step : steps) step();
}

void Shell::emit(std::string event, std::string payload_json, std::optional<std::string> to_window) {
  auto* pending = new PendingEvent{this, std::move(event), std::move(payload_json), std::move(to_window)};
  // Always queued: g_main_context_invoke would run it on the calling worker
  // whenever the loop does not hold the context (before it starts, after it ends).
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* p = static_cast<PendingEvent*>(data);
        // An event that arrives while there is no bridge is dropped, not kept for a later page.
        if (p->shell->bridge_) p->shell->bridge_->deliver(p->event, p->payload, p->to_window);
        return G_SOURCE_REMOVE;
      },
      pending, [](gpointer data) { delete static_cast<PendingEvent*>(data); });
}

void Shell::request_restart() {
  restart_requested_ = true;
  request_exit(0);
}

// Quits through the loop without a delete-event, so the window_close hook is not asked and cannot
// turn the exit into a hide. With several requests queued, each overwrites the status as it runs.
void Shell::request_exit(int status) {
  struct Exit {
    Shell* shell;
    int status;
  };
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* e = static_cast<Exit*>(data);
        e->shell->exit_status_ = e->status;
        e->shell->deliver_run_event(RunEvent::exit_requested);
        g_application_quit(G_APPLICATION(e->shell->app_));
        return G_SOURCE_REMOVE;
      },
      new Exit{this, status}, [](gpointer data) { delete static_cast<Exit*>(data); });
}

}  // namespace tessary::app
