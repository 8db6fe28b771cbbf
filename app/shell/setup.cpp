#include "app/shell/setup.h"

#include <sys/stat.h>

#include <boost/asio/post.hpp>

#include "app/app_identity.h"
#include "app/config/app_config.h"
#include "app/logging/logging.h"
#include "app/platform/install_place.h"
#include "app/platform/user_dirs.h"
#include "app/shell/scheme_handler.h"
#include "app/shell/shell.h"
#include "app/shell/tray_host.h"
#include "app/shell/window_theme.h"
#include "store/system_text.h"

namespace tessary::app {
namespace {

constexpr std::string_view kSelfTestSecret = "tessary-self-test-secret";

std::shared_ptr<spdlog::logger> shell_log() { return log_target(kLogTarget); }

// Registers every scheme of the manifest's deep-link settings; the first failure ends the step.
void register_link_schemes(const Shell& shell) {
  const auto& settings = shell.manifest().plugin_settings;
  const auto deep_link = settings.find("deep-link");
  if (deep_link == settings.end()) return;
  const auto desktop = deep_link->find("desktop");
  if (desktop == deep_link->end() || !desktop->contains("schemes")) return;
  const auto data_base = platform::user_data_base();
  const auto config_base = platform::user_config_base();
  const auto exe = platform::running_program();
  // Installed, the package's menu entry handles the schemes: none of ours under the home.
  const bool installed = platform::runs_installed(exe, platform::package_install_place());
  for (const auto& scheme : (*desktop)["schemes"]) {
    if (!scheme.is_string()) continue;
    std::expected<void, std::string> done;
    if (!data_base || !config_base) {
      done = std::unexpected(std::string("pasta de dados ou de configuração do usuário desconhecida"));
    } else if (installed) {
      done = unregister_url_scheme(scheme.get<std::string>(), *data_base, *config_base);
    } else if (exe.empty()) {
      done = std::unexpected(std::string("caminho do programa desconhecido"));
    } else {
      // The launcher when one started this: a link then starts the program as it was started.
      done = register_url_scheme(scheme.get<std::string>(), platform::program_to_start(), *data_base, *config_base);
    }
    if (!done) {
      shell_log()->warn("não foi possível registrar tessary://: {}", done.error());
      return;
    }
  }
}

// Opens the configured store off the main thread; the window stays usable
// and the page learns the outcome from the application status.
void connect_store_then_start(DesktopProgram& program) {
  boost::asio::post(program.runtime.blocking(), [&program] {
    AppState& state = *program.state;
    if (auto connected = state.store_slot().connect(); !connected) {
      shell_log()->error("banco de dados indisponível: {}", connected.error().message);
    }
    state.start_lan_listener();
    if (program.start_background_loop) program.start_background_loop(state);
  });
}

GdkMonitor* monitor_of(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  GdkMonitor* monitor = gdk != nullptr ? gdk_display_get_monitor_at_window(display, gdk) : nullptr;
  if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  return monitor;
}

// Centred with the frame a window manager draws around it: the bare window
// centred would leave the frame's bottom over a panel, and the window
// manager would push it back up the next time the window is shown.
void centre_on_monitor(GtkWindow* window, int width, int height) {
  GdkMonitor* monitor = monitor_of(window);
  if (monitor == nullptr) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  gtk_window_move(window, area.x + std::max(0, (area.width - width - kFrameAllowance.width) / 2),
                  area.y + std::max(0, (area.height - height - kFrameAllowance.height) / 2));
}

// A window larger than its monitor's work area with a frame (the first size
// on a small screen, or one restored from a larger screen) is shrunk to fit
// and centred; its minimum shrinks with it, so a panel never leaves the
// window's bottom off the screen.
void fit_on_monitor(GtkWindow* window, int width, int height) {
  GdkMonitor* monitor = monitor_of(window);
  if (monitor == nullptr) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  const FittedWindow fitted = fit_work_area({width, height}, {area.width, area.height});
  GdkGeometry hints{};
  hints.min_width = fitted.minimum.width;
  hints.min_height = fitted.minimum.height;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  if (fitted.size == WindowSize{width, height}) return;
  gtk_window_resize(window, fitted.size.width, fitted.size.height);
  centre_on_monitor(window, fitted.size.width, fitted.size.height);
}

void keep_minimized_start_reachable(Shell& shell);

void prepare_main_window(Shell& shell, const DesktopProgram& program) {
  GtkWindow* window = shell.main_window();
  if (window == nullptr) return;
  if (shell.manifest().windows.front().content_protected) {
    // GTK has no way to keep a window out of screenshots or recordings on X11 or Wayland.
    shell_log()->warn(
        "proteção contra captura de tela indisponível: o X11 e o Wayland não permitem excluir uma janela das "
        "capturas de tela");
  }
  int width = 0;
  int height = 0;
  // GTK 3 reports window sizes in logical pixels already.
  gtk_window_get_size(window, &width, &height);
  if (width > 0 && height > 0 && below_minimum_restored_size(width, height)) {
    gtk_window_resize(window, kDefaultWidth, kDefaultHeight);
    centre_on_monitor(window, kDefaultWidth, kDefaultHeight);
    width = kDefaultWidth;
    height = kDefaultHeight;
  }
  if (width > 0 && height > 0) fit_on_monitor(window, width, height);
  // Such a start made the window unshown (run.cpp): it needs only a way back.
  if (has_minimized_flag(program.args)) keep_minimized_start_reachable(shell);
}

constexpr const char* kHiddenAtKey = "tessary-hidden-at";

// GTK places a window anew each time it is shown (centred, for the main
// window), which beside a window manager's frame lands a pixel off where
// the user left it: the place is kept at the hide and given back at the show.
void hide_keeping_place(GtkWindow* window) {
  auto* at = new GdkPoint{};
  gtk_window_get_position(window, &at->x, &at->y);
  g_object_set_data_full(G_OBJECT(window), kHiddenAtKey, at, [](gpointer p) { delete static_cast<GdkPoint*>(p); });
  gtk_widget_hide(GTK_WIDGET(window));
}

constexpr guint kTrayCheckSeconds = 2;
constexpr const char* kTrayWatchKey = "tessary-tray-watch";

// A window waiting in a tray that goes away (its panel ended) could be
// reached no more: while it is hidden the tray is asked after now and then,
// and the window shown again once none is left.
gboolean check_tray_still_there(gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  GtkWindow* window = shell.main_window();
  if (window == nullptr || gtk_widget_get_visible(GTK_WIDGET(window))) {
    if (window != nullptr) g_object_set_data(G_OBJECT(window), kTrayWatchKey, nullptr);
    return G_SOURCE_REMOVE;
  }
  ask_tray_host([&shell](bool present) {
    GtkWindow* hidden = shell.main_window();
    if (present || hidden == nullptr || gtk_widget_get_visible(GTK_WIDGET(hidden))) return;
    shell_log()->info("a bandeja do sistema sumiu: a janela do Tessary volta a aparecer");
    show_main_window(shell);
  });
  return G_SOURCE_CONTINUE;
}

void watch_tray_while_hidden(Shell& shell, GtkWindow* window) {
  if (g_object_get_data(G_OBJECT(window), kTrayWatchKey) != nullptr) return;
  g_timeout_add_seconds(kTrayCheckSeconds, check_tray_still_there, &shell);
  g_object_set_data(G_OBJECT(window), kTrayWatchKey, GINT_TO_POINTER(1));
}

// A start hidden to the tray is reached again from the tray; where the
// desktop has none, the window starts minimised instead, in the window
// manager's list of windows, and not lost.
void keep_minimized_start_reachable(Shell& shell) {
  ask_tray_host([&shell](bool present) {
    GtkWindow* window = shell.main_window();
    if (window == nullptr || gtk_widget_get_visible(GTK_WIDGET(window))) return;
    if (present) {
      shell_log()->info("bandeja do sistema presente: o Tessary começa escondido nela");
      watch_tray_while_hidden(shell, window);
      return;
    }
    shell_log()->info("nenhuma bandeja no sistema: o Tessary começa minimizado, não escondido");
    gtk_window_iconify(window);
    gtk_widget_show(GTK_WIDGET(window));
  });
}

void add_tray_and_shortcut(Shell& shell, DesktopProgram& program) {
  if (program.create_tray) {
    if (auto tray = program.create_tray(shell, program); !tray) {
      shell_log()->warn("ícone da bandeja indisponível: {}", tray.error());
    }
  }
  if (program.register_shortcut) {
    const std::string shortcut = program.state->config().current().global_shortcut;
    if (auto registered = program.register_shortcut(shell, program, shortcut); !registered) {
      shell_log()->warn("atalho global indisponível: {}", registered.error());
    }
  }
}

// The self-check of headless runs copies a marker through the real clipboard path.
void self_test_copy(DesktopProgram& program) {
  boost::asio::post(program.runtime.executor(), [&program] {
    auto copied = program.state->clipboard().copy(crypto::SecretText(kSelfTestSecret));
    log_target("tessary_desktop_lib::self_test")
        ->info("self-test: {{\"step\":\"clipboard\",\"ok\":{}}}", copied.has_value());
  });
}

}  // namespace

std::expected<std::filesystem::path, std::string> resolve_data_dir() {
  const auto base = platform::user_data_base();
  if (!base)
    return std::unexpected(std::string("pasta de dados do usuário desconhecida: defina HOME ou XDG_DATA_HOME"));
  return *base / kAppIdentifier;
}

std::expected<void, std::string> prepare_data_dir(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return std::unexpected(dir.string() + ": " + store::system_error_text(ec));
  if (!std::filesystem::is_directory(dir, ec)) return std::unexpected(dir.string() + ": não é uma pasta");
  // Vault files, logs and settings are the user's alone.
  if (::chmod(dir.c_str(), S_IRWXU) != 0) {
    shell_log()->warn("não foi possível restringir a pasta de dados ao usuário: {}",
                      std::error_code(errno, std::generic_category()).message());
  }
  return {};
}

bool has_minimized_flag(const std::vector<std::string>& args) {
  for (const auto& a : args) {
    if (a == "--minimized") return true;
  }
  return false;
}

bool below_minimum_restored_size(int logical_width, int logical_height) {
  return logical_width < kMinRestoredWidth || logical_height < kMinRestoredHeight;
}

FittedWindow fit_work_area(WindowSize size, WindowSize area) {
  // A window no smaller than GTK's own least, whatever the work area says.
  constexpr int kLeast = 100;
  const WindowSize room{std::max(kLeast, area.width - kFrameAllowance.width),
                        std::max(kLeast, area.height - kFrameAllowance.height)};
  const WindowSize minimum{std::min(kMinRestoredWidth, room.width), std::min(kMinRestoredHeight, room.height)};
  return {{std::max(minimum.width, std::min(size.width, room.width)),
           std::max(minimum.height, std::min(size.height, room.height))},
          minimum};
}

std::uint32_t startup_id_time(std::string_view startup_id) {
  const auto at = startup_id.rfind("_TIME");
  if (at == std::string_view::npos) return 0;
  std::uint64_t value = 0;
  const auto digits = startup_id.substr(at + 5);
  if (digits.empty() || digits.size() > 10) return 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value > 0xffffffffULL ? 0 : static_cast<std::uint32_t>(value);
}

void show_main_window(Shell& shell) {
  GtkWindow* window = shell.main_window();
  if (window == nullptr) return;
  if (auto* at = static_cast<GdkPoint*>(g_object_steal_data(G_OBJECT(window), kHiddenAtKey))) {
    if (!gtk_widget_get_visible(GTK_WIDGET(window))) gtk_window_move(window, at->x, at->y);
    delete at;
  }
  gtk_widget_show(GTK_WIDGET(window));
  gtk_window_deiconify(window);
  const std::uint32_t time = startup_id_time(shell.startup_id());
  gtk_window_present_with_time(window, time != 0 ? time : GDK_CURRENT_TIME);
}

void on_second_instance(Shell& shell, const std::vector<std::string>& args, const std::string&) {
  shell_log()->info("segunda instância iniciada: {} argumento(s)", args.empty() ? 0 : args.size() - 1);
  show_main_window(shell);
}

bool handle_window_close(Shell& shell, DesktopProgram& program) {
  if (!program.state || !program.state->config().current().close_to_tray) return true;
  // Closed before the page's first frame: the icon that leads back is made first.
  shell.first_frame_done();
  // Hidden only where a tray shows the way back: on a desktop without one
  // the window would be gone for good and the program run on unseen.
  ask_tray_host([&shell, &program](bool present) {
    GtkWindow* window = shell.main_window();
    if (window == nullptr) return;
    if (present) {
      hide_keeping_place(window);
      watch_tray_while_hidden(shell, window);
      return;
    }
    shell_log()->info("nenhuma bandeja no sistema: fechar a janela encerra o Tessary");
    quit_program(shell, program);
  });
  return false;
}

void run_exit_steps(DesktopProgram& program) {
  if (!program.state) return;
  program.state->clipboard().clear_if_ours();
  program.state->lock(LockCause::exit);
}

void quit_program(Shell& shell, DesktopProgram& program) {
  if (program.state) program.state->clipboard().clear_if_ours();
  shell.request_exit(0);
}

std::expected<void, std::string> setup_app(Shell& shell, DesktopProgram& program) {
  auto data_dir = resolve_data_dir();
  if (!data_dir) return std::unexpected(data_dir.error());
  if (auto made = prepare_data_dir(*data_dir); !made) return made;
  AppConfig config = AppConfig::load(*data_dir);

  program.host = std::make_unique<ShellHost>(shell);
  program.state = std::make_unique<AppState>(*data_dir, std::move(config), program.runtime, *program.host);
  shell.dispatcher().manage(program.state.get());

  register_link_schemes(shell);
  connect_store_then_start(program);

  prepare_main_window(shell, program);
  follow_page_theme(program.state->config().current().theme);
  // The tray's and the shortcut's D-Bus and X requests, and the work they
  // give the bus and the X server, would share the page's start.
  shell.after_first_frame([&shell, &program] { add_tray_and_shortcut(shell, program); });
  // Started hidden, the page draws no frame until the window is shown, which
  // the tray and the shortcut are for.
  if (has_minimized_flag(program.args)) shell.first_frame_done();
  if (program.self_test) self_test_copy(program);
  return {};
}

ShellHooks desktop_hooks(DesktopProgram& program) {
  ShellHooks hooks;
  hooks.setup = [&program](Shell& shell) { return setup_app(shell, program); };
  hooks.window_close = [&program](Shell& shell, GtkWindow*) { return handle_window_close(shell, program); };
  hooks.run_event = [&program](Shell&, RunEvent event) {
    if (event == RunEvent::exit_requested || event == RunEvent::exit) run_exit_steps(program);
  };
  return hooks;
}

}  // namespace tessary::app
