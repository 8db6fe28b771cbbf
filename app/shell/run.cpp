#include "app/shell/run.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/app_identity.h"
#include "app/assets/embedded_assets.h"
#include "app/assets/manifest.h"
#include "app/background/background_loop.h"
#include "app/logging/logging.h"
#include "app/platform/install_place.h"
#include "app/platform/session_idle.h"
#include "app/platform/thread_name.h"
#include "app/runtime.h"
#include "app/shell/app_icon.h"
#include "app/shell/glib_log_bridge.h"
#include "app/shell/global_shortcut.h"
#include "app/shell/program_options.h"
#include "app/shell/setup.h"
#include "app/shell/shell.h"
#include "app/shell/tray.h"
#include "app/shell/web_view.h"

namespace tessary::app {
namespace {

constexpr std::size_t kManifestStack = 8 * 1024 * 1024;

// The application could not be built: said on the standard error stream, status 101.
[[noreturn]] void start_failed(std::string_view why) {
  std::fprintf(stderr, "erro ao iniciar o Tessary: %.*s\n", static_cast<int>(why.size()), why.data());
  std::exit(101);
}

// TESSARY_SELF_TEST=1 runs the bridge's checks; "vault" and "unlock" name
// the two halves of the unlock drive, "export" the export through the save
// dialog, "theme" the dark theme's drop-down, "focus" the wizard's fields
// reached by Tab, "scan" the vault's texts looked for in memory around a lock,
// "quick-lock" a lock right after the unlock, "listing" a vault of many items
// listed after each lock, "room" the page's room in the window (see
// self_test.js). Anything else is off.
std::optional<std::string> self_test_scenario() {
  const char* flag = std::getenv("TESSARY_SELF_TEST");
  if (flag == nullptr) return std::nullopt;
  const std::string_view value(flag);
  if (value == "1") return "bridge";
  if (value == "vault" || value == "unlock" || value == "export" || value == "theme" || value == "focus" ||
      value == "scan" || value == "quick-lock" || value == "listing" || value == "room") {
    return std::string(value);
  }
  return std::nullopt;
}

struct ManifestJob {
  const AssetTable* assets;
  std::optional<AppManifest> manifest;
};

void* build_manifest(void* data) {
  platform::name_this_thread("manifest");
  auto* job = static_cast<ManifestJob*>(data);
  job->manifest = build_context(*job->assets);
  job->manifest->default_window_icon = load_default_window_icon();
  return nullptr;
}

// The manifest is built on a thread with a large stack and awaited.
AppManifest manifest_on_big_stack(const AssetTable& assets) {
  ManifestJob job{&assets, std::nullopt};
  pthread_attr_t attr;
  pthread_t thread;
  if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, kManifestStack) != 0 ||
      pthread_create(&thread, &attr, build_manifest, &job) != 0) {
    std::fputs("unable to create thread with 8MiB stack\n", stderr);
    std::exit(101);
  }
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  if (!job.manifest) start_failed("the application manifest could not be built");
  return std::move(*job.manifest);
}

// The executable as it was started: after an update the installer has
// replaced the file at this path, which is what the restart runs.
// Replaces this process by a new start of the program with the same
// arguments. Only reached once the shell, the state and the runtime are gone,
// so the single-instance name is free again.
void restart_program(const std::filesystem::path& self, char** argv) {
  if (self.empty()) return;
  ::execv(self.c_str(), argv);
  log_target(kLogTarget)->error("o Tessary não pôde reiniciar: {}", std::strerror(errno));
}

}  // namespace

void init_logging() {
  const auto env = LogEnvironment::from_process();
  auto chosen = open_log_sink(env);
  if (auto installed = install_log_destination(chosen.sink, LogFilter::from_env_value(env.filter)); !installed) {
    std::fprintf(stderr, "erro ao iniciar o log: %s\n", installed.error().c_str());
    std::exit(101);
  }
  install_glib_log_bridge();
}

void run(int argc, char** argv, const DispatcherFactory& make_dispatcher,
         const background::BackgroundLoop::UpdateCheck& check_for_update, ShellProbe& probe) {
  // --help, --version and a mistyped option are answered before the log, the
  // data folder, the display or a running instance is touched.
  if (const auto answered = answer_program_options(argc, argv, stdout, stderr)) std::exit(*answered);
  probe.mark("main");
  choose_script_engine_tiers();
  init_logging();
  auto log = log_target(kLogTarget);
  log->info("Tessary {} iniciando", kAppVersion);
  const auto self_path = platform::running_program();

  const auto workers = std::max(2u, std::thread::hardware_concurrency());
  Runtime runtime(workers, 4);
  const auto dispatcher = make_dispatcher(runtime);
  auto plugins = default_plugins(on_second_instance, kUpdaterPublicKey);
  for (auto& p : plugins) {
    if (auto* deep_link = dynamic_cast<DeepLinkPlugin*>(p.get())) {
      // The link itself may carry a code; only its arrival is logged.
      deep_link->on_open_url([](const std::string&) { log_target(kLogTarget)->info("link do Tessary recebido"); });
    }
  }
  AppManifest manifest = manifest_on_big_stack(embedded_asset_table());

  ShellOptions options;
  options.probe = &probe;
  if (auto dir = resolve_data_dir()) options.data_dir = *dir;
  if (auto scenario = self_test_scenario()) {
    options.self_test = true;
    options.self_test_scenario = std::move(*scenario);
  }
  DesktopProgram program{runtime, std::vector<std::string>(argv, argv + argc), options.self_test, {}, {}, {}, {}, {}};
  // A start hidden by "--minimized" never maps the window: mapped and then hidden, the window
  // manager may still be handling the first map when the window is shown minimised, and show it.
  if (has_minimized_flag(program.args)) manifest.windows.front().visible = false;
  const auto idle = platform::make_desktop_session_idle();
  std::shared_ptr<background::BackgroundLoop> loop;
  std::mutex loop_mutex;
  program.start_background_loop = [&](AppState& state) {
    std::scoped_lock lock(loop_mutex);
    loop = background::BackgroundLoop::start(state, *idle, check_for_update);
  };
  program.create_tray = [](Shell& shell, DesktopProgram& p) { return create_tray(shell, *p.state); };
  program.register_shortcut = [](Shell& shell, DesktopProgram&, const std::string& shortcut) {
    return register_global_shortcut(shell, "", shortcut);
  };
  int status = 0;
  bool restart = false;
  {
    Shell shell(manifest, *dispatcher, runtime, std::move(plugins), desktop_hooks(program), options);
    auto ran = shell.run(argc, argv);
    if (!ran) {
      log->error("erro ao iniciar o Tessary: {}", ran.error());
      runtime.shutdown();
      start_failed(ran.error());
    }
    status = *ran;
    restart = shell.restart_requested();
    // No task may reach the state or the shell once they are gone; the
    // state goes first, as its listeners talk to the shell.
    {
      std::scoped_lock lock(loop_mutex);
      if (loop) loop->stop();
    }
    runtime.shutdown();
    loop.reset();
    program.state.reset();
    program.host.reset();
  }
  log->info("Tessary encerrado (status {})", status);
  if (restart) restart_program(self_path, argv);
  std::exit(status);
}

}  // namespace tessary::app
