// Makes the desktop program's local vault for bench/shell_bench.sh, in the
// program's own data folder (the per-user data folder the environment
// names): the wizard's commands create a local SQLite vault with the master
// password in TESSARY_BENCH_PASSWORD, then the logins are imported through
// the import rules, spread over kFolders folders ("Pasta 01" …), and the
// vault is locked. The program's TESSARY_BENCH=vault-10k mode opens it.
//   bench_shell_vault [logins, default 10000]
// With --open it makes nothing: in a fresh process, as the program does at
// its start, it connects the configured store, then runs the commands the
// window's opening runs (vault_unlock with that password, vault_list) and
// prints "bench_shell_vault open {unlock ms} {list ms} {cpu ms}": the
// commands' own work, apart from any page, the floor of the window's
// unlock-to-rows figure.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "app/app_identity.h"
#include "app/commands/items/vault_list.h"
#include "app/commands/setup/setup_finish.h"
#include "app/commands/setup/vault_creation.h"
#include "app/commands/storage/storage_commands.h"
#include "app/commands/unlock/unlock_commands.h"
#include "app/config/app_config.h"
#include "app/platform/user_dirs.h"
#include "bench/command_world.h"
#include "vault/transfer/import.h"
#include "vault/transfer/transfer.h"

namespace {

using namespace tessary;
using nlohmann::json;

constexpr int kFolders = 20;

std::string two_digits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

std::string csv_of_logins(int rows) {
  std::string text = "folder,name,url,username,password,note\n";
  for (int i = 0; i < rows; ++i) {
    const std::string n = std::to_string(i);
    text += "Pasta " + two_digits(i % kFolders + 1) + ",Site " + n + ",https://www.site" + n + ".example/login,user" +
            n + "@example.com,\"p@ss, " + n + "\",nota " + n + "\n";
  }
  return text;
}

int fail(std::string_view step, std::string_view why) {
  std::fprintf(stderr, "bench_shell_vault: %.*s: %.*s\n", static_cast<int>(step.size()), step.data(),
               static_cast<int>(why.size()), why.data());
  return 1;
}

double cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The unlock and the listing of the vault made before, timed as the window's
// probe times them: from the call to its answer.
int open_vault(app::AppState& state, const char* password) {
  if (auto connected = state.store_slot().connect(); !connected) return fail("store", connected.error().message);
  const auto store = state.store_slot().require();
  if (!store) return fail("store", store.error().message);
  auto profiles = store->list_profiles();
  if (!profiles || profiles->empty()) return fail("profile", "the vault has no profile");
  const auto call = [&](app::commands::CommandFunction f, std::string_view name, json args) {
    app::commands::CommandArgs a(name, std::move(args));
    const auto start = std::chrono::steady_clock::now();
    auto answer = f(&state, a);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    return std::pair{std::move(answer), took.count()};
  };
  const double cpu_before = cpu_ms();
  auto [unlocked, unlock_ms] =
      call(app::commands::vault_unlock, "vault_unlock", {{"profileId", profiles->front().id}, {"password", password}});
  if (!unlocked) return fail("vault_unlock", unlocked.error().dump());
  auto [listed, list_ms] = call(app::commands::vault_list, "vault_list", json::object());
  if (!listed) return fail("vault_list", listed.error().dump());
  const double cpu = cpu_ms() - cpu_before;
  std::printf("bench_shell_vault open %.1f %.1f %.1f\n", unlock_ms, list_ms, cpu);
  state.lock();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  spdlog::set_level(spdlog::level::warn);
  const bool open = argc > 1 && std::string_view(argv[1]) == "--open";
  const int logins = argc > 1 && !open ? std::atoi(argv[1]) : 10000;
  const char* password = std::getenv("TESSARY_BENCH_PASSWORD");
  if (password == nullptr || *password == '\0') return fail("TESSARY_BENCH_PASSWORD", "not set");
  const auto base = app::platform::user_data_base();
  if (!base) return fail("data folder", "neither XDG_DATA_HOME nor HOME is set");
  const auto dir = *base / app::kAppIdentifier;
  std::filesystem::create_directories(dir);

  app::Runtime runtime{2, 2};
  bench::NullHost host;
  app::AppState state{dir, app::AppConfig::load(dir), runtime, host};
  if (open) {
    const int done = open_vault(state, password);
    runtime.shutdown();
    return done;
  }
  const auto call = [&](app::commands::CommandFunction f, std::string_view name, json args) {
    app::commands::CommandArgs a(name, std::move(args));
    return f(&state, a);
  };
  if (auto done = call(app::commands::setup_storage, "setup_storage", {{"input", {{"mode", "sqlite"}}}}); !done) {
    return fail("setup_storage", done.error().dump());
  }
  if (auto done = call(app::commands::setup_create_local_vault, "setup_create_local_vault",
                       {{"input", {{"email", "bancada@exemplo.com"}, {"password", password}}}});
      !done) {
    return fail("setup_create_local_vault", done.error().dump());
  }
  if (auto done = call(app::commands::setup_finish, "setup_finish",
                       {{"input", {{"autoLockMinutes", 240}, {"startWithWindows", false}, {"globalShortcut", ""}}}});
      !done) {
    return fail("setup_finish", done.error().dump());
  }
  auto items = vault::import_file(csv_of_logins(logins), std::nullopt);
  if (!items) return fail("import_file", items.error().message());
  const auto store = state.store_slot().require();
  if (!store) return fail("store", store.error().message);
  auto imported = vault::import_items(*state.sessions().current(), *store, std::move(*items), vault::ImportTarget{});
  if (!imported) return fail("import_items", imported.error().message());
  state.lock();
  runtime.shutdown();
  store->close();
  std::printf("bench_shell_vault: %zu logins in %zu folders at %s\n", imported->items, imported->folders_created,
              dir.c_str());
  return 0;
}
