#include "app/shell/run.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

#include "app/app_identity.h"
#include "app/embedded_assets.h"
#include "app/logging.h"
#include "app/manifest.h"
#include "app/platform/user_dirs.h"
#include "app/runtime.h"
#include "app/shell/glib_log_bridge.h"
#include "app/shell/shell.h"

namespace tessary::app {
namespace {

constexpr std::size_t kManifestStack = 8 * 1024 * 1024;

std::optional<std::filesystem::path> data_dir() {
  if (const char* dir = std::getenv("TESSARY_DATA_DIR"); dir != nullptr && *dir != '\0') return dir;
  if (auto base = platform::user_data_base()) return *base / kAppIdentifier;
  return std::nullopt;
}

bool self_test_requested() {
  const char* flag = std::getenv("TESSARY_SELF_TEST");
  return flag != nullptr && std::string_view(flag) == "1";
}

struct ManifestJob {
  const AssetTable* assets;
  std::optional<AppManifest> manifest;
};

void* build_manifest(void* data) {
  auto* job = static_cast<ManifestJob*>(data);
  job->manifest = build_context(*job->assets);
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
  if (!job.manifest) {
    std::fputs("erro ao iniciar o Tessary: the application manifest could not be built\n", stderr);
    std::exit(101);
  }
  return std::move(*job.manifest);
}

void on_second_instance(Shell&, const std::vector<std::string>& args, const std::string& cwd) {
  log_target(kLogTarget)
      ->info("segunda instância iniciada: {} argumento(s), pasta {}", args.empty() ? 0 : args.size() - 1, cwd);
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

void run(int argc, char** argv) {
  init_logging();
  auto log = log_target(kLogTarget);
  log->info("Tessary {} iniciando", kAppVersion);

  const auto workers = std::max(2u, std::thread::hardware_concurrency());
  Runtime runtime(workers, 4);
  EmptyDispatcher dispatcher;
  auto plugins = default_plugins(on_second_instance, kUpdaterPublicKey);
  for (auto& p : plugins) {
    if (auto* deep_link = dynamic_cast<DeepLinkPlugin*>(p.get())) {
      // The link itself may carry a code; only its arrival is logged.
      deep_link->on_open_url([](const std::string&) { log_target(kLogTarget)->info("link do Tessary recebido"); });
    }
  }
  const AppManifest manifest = manifest_on_big_stack(embedded_asset_table());

  ShellOptions options;
  options.data_dir = data_dir();
  options.self_test = self_test_requested();
  int status = 0;
  {
    Shell shell(manifest, dispatcher, runtime, std::move(plugins), ShellHooks{}, options);
    status = shell.run(argc, argv);
    // No task may reach the shell once it is gone.
    runtime.shutdown();
  }
  log->info("Tessary encerrado (status {})", status);
  std::exit(status);
}

}  // namespace tessary::app
