// The interface's test host: the real command table behind a loopback server
// for the browser tests. Never part of the desktop program.
//
//   TESSARY_HOST_TOKEN=<64 hex> tessary_ui_host --data-dir DIR [--account-server URL | --account-double]
//   tessary_ui_host --print-commands [--out FILE]
//
// Prints "tessary-test-host: URL" (and "account-server: URL" with the double)
// on stdout, then serves until SIGTERM, SIGINT or the end of its stdin.

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <spdlog/sinks/stdout_sinks.h>

#include "app/assets/embedded_assets.h"
#include "app/assets/manifest.h"
#include "app/commands/dispatcher.h"
#include "app/config/app_config.h"
#include "app/logging/logging.h"
#include "app/runtime.h"
#include "app/state/app_state.h"
#include "tests/support/account_server.h"
#include "tests/ui_host/command_export.h"
#include "tests/ui_host/host_bridge.h"
#include "tests/ui_host/host_server.h"
#include "tests/ui_host/request_checks.h"

namespace {

using namespace tessary;

struct Options {
  bool print_commands = false;
  std::optional<std::filesystem::path> out;
  std::optional<std::filesystem::path> data_dir;
  std::optional<std::string> account_server;
  bool account_double = false;
};

[[noreturn]] void fail(std::string_view why) {
  std::fprintf(stderr, "tessary_ui_host: %.*s\n", static_cast<int>(why.size()), why.data());
  std::exit(2);
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) fail(std::string(a) + " precisa de um valor");
      return argv[++i];
    };
    if (a == "--print-commands") o.print_commands = true;
    else if (a == "--out") o.out = value();
    else if (a == "--data-dir") o.data_dir = value();
    else if (a == "--account-server") o.account_server = value();
    else if (a == "--account-double") o.account_double = true;
    else fail("argumento desconhecido: " + std::string(a));
  }
  if (o.account_double && o.account_server) fail("use --account-server ou --account-double, não os dois");
  return o;
}

// The token comes from the caller's environment and leaves it at once, so
// nothing this process starts inherits it.
std::string take_token() {
  const char* raw = std::getenv("TESSARY_HOST_TOKEN");
  std::string token = raw != nullptr ? raw : "";
  ::unsetenv("TESSARY_HOST_TOKEN");
  if (!test_host::acceptable_token(token)) fail("TESSARY_HOST_TOKEN precisa de 64 dígitos hexadecimais ou mais");
  return token;
}

// Waits for SIGTERM or SIGINT, or for the caller to close our stdin.
void wait_for_end() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([] {
    char buffer[256];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    ::kill(::getpid(), SIGTERM);
  }).detach();
  int signal = 0;
  sigwait(&set, &signal);
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parse(argc, argv);
  if (options.print_commands) {
    const auto text = test_host::command_table_json() + "\n";
    if (!options.out) return std::fputs(text.c_str(), stdout) >= 0 ? 0 : 1;
    std::ofstream file(*options.out, std::ios::binary | std::ios::trunc);
    file << text;
    return file.flush() ? 0 : 1;
  }
  auto token = take_token();
  if (!options.data_dir) fail("falta --data-dir");
  if (const auto problem = test_host::data_dir_problem(*options.data_dir)) fail(*problem);

  // Logs go to stderr: stdout carries only the addresses.
  auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
  const char* filter = std::getenv("TESSARY_LOG");
  const auto filter_text = filter != nullptr ? std::optional<std::string>(filter) : std::nullopt;
  if (auto installed = app::install_log_destination(sink, app::LogFilter::from_env_value(filter_text)); !installed) {
    fail(installed.error());
  }

  std::optional<test::AccountServer> double_server;
  std::optional<std::string> account_url = options.account_server;
  if (options.account_double) {
    double_server.emplace(test::AccountServerOptions{.tls = false});
    account_url = double_server->base_url();
  }

  app::Runtime runtime(std::max(2u, std::thread::hardware_concurrency()), 4);
  app::commands::Dispatcher dispatcher(runtime);
  test_host::HostBridge bridge(dispatcher);
  if (double_server) bridge.use_account_double(&*double_server);
  auto state =
      std::make_unique<app::AppState>(*options.data_dir, app::AppConfig::load(*options.data_dir), runtime, bridge);
  if (account_url) {
    auto saved = state->config().update([&](app::AppConfig& c) { c.account_server_url = *account_url; });
    if (!saved) fail("não foi possível gravar o endereço do servidor de contas");
  }
  dispatcher.manage(state.get());
  bridge.use_state(state.get());

  test_host::HostServer server(app::embedded_asset_table(), app::content_security_policy(), std::move(token), bridge);
  bridge.send_events_to(&server);
  server.start();
  std::printf("tessary-test-host: %s\n", server.url().c_str());
  if (double_server) std::printf("account-server: %s\n", double_server->base_url().c_str());
  std::fflush(stdout);

  wait_for_end();
  server.stop();
  runtime.shutdown();
  bridge.send_events_to(nullptr);
  state.reset();
  return 0;
}
