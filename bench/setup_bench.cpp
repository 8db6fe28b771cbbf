// The setup commands timed as the page calls them, over a real AppState and
// a host that goes nowhere.
//   vault_unlock of a local vault at 600,000 PBKDF2 iterations against one
//   bare key derivation of the same cost, taken in turn in the same run
//   (target: unlock at most 1.05 times the derivation, the median of the
//   pairs);
//   storage_change copying an unlocked vault of 10,000 items from its
//   SQLite file into a fresh PostgreSQL schema of the test cluster (target
//   under 5 s).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "app/commands/setup/vault_creation.h"
#include "app/commands/status/app_status_answer.h"
#include "app/commands/storage/storage_commands.h"
#include "app/commands/unlock/unlock_commands.h"
#include "bench/command_world.h"
#include "crypto/kdf_config.h"
#include "crypto/master_key.h"
#include "store/store.h"
#include "tests/support/test_db.h"
#include "vault/items.h"

namespace {

using namespace tessary;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr const char* kEmail = "bancada@exemplo.com";
constexpr const char* kPassword = "correta cavalo bateria grampo";

// A local vault made by the wizard's command in the world's own vault.db,
// left unlocked.
struct LocalVault : bench::CommandWorld {
  LocalVault() {
    spdlog::set_level(spdlog::level::warn);
    store = store::Store::open(store::SqliteLocation{dir / "vault.db"}).value();
    state.store_slot().install(*store);
    auto made = call(app::commands::setup_create_local_vault, "setup_create_local_vault",
                     {{"input", {{"email", kEmail}, {"name", "Bancada"}, {"password", kPassword}}}});
    if (made && state.sessions().current()) profile_id = state.sessions().current()->profile_id();
  }
  std::string profile_id;  // empty when the vault could not be made
};

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void BM_VaultUnlockLocal600k(benchmark::State& state) {
  LocalVault world;
  if (world.profile_id.empty()) {
    state.SkipWithError("setup_create_local_vault failed");
    return;
  }
  const auto stored = world.store->get_profile(world.profile_id).value().value();
  if (stored.kdf_iterations != 600000) {
    state.SkipWithError("the local vault is not at 600,000 iterations");
    return;
  }
  const auto kdf = crypto::KdfConfig::from_params(0, 600000, std::nullopt, std::nullopt).value();
  const json args = {{"profileId", world.profile_id}, {"password", kPassword}};
  double unlock_total = 0;
  double bare_total = 0;
  std::vector<double> ratios;
  for (auto _ : state) {
    world.state.lock();
    // One bare derivation in turn with each unlock, so the load of the
    // machine weighs on both alike.
    const auto bare_start = Clock::now();
    auto key = crypto::derive_master_key(kPassword, kEmail, kdf);
    const double bare = seconds_since(bare_start);
    bare_total += bare;
    if (!key) state.SkipWithError("derive_master_key failed");
    benchmark::DoNotOptimize(key->raw().data());

    const auto start = Clock::now();
    auto answer = world.call(app::commands::vault_unlock, "vault_unlock", args);
    const double took = seconds_since(start);
    unlock_total += took;
    state.SetIterationTime(took);
    ratios.push_back(took / bare);
    if (!answer || !world.state.sessions().current()) state.SkipWithError("vault_unlock failed");
    benchmark::DoNotOptimize(answer->data());
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["unlock_ms"] = unlock_total / n * 1000.0;
  state.counters["bare_pbkdf2_ms"] = bare_total / n * 1000.0;
  // The median of the pairs: a burst of load on the machine during one call
  // moves the ratio of the sums, rarely the median.
  std::ranges::sort(ratios);
  state.counters["unlock_per_pbkdf2"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
  state.counters["unlock_per_pbkdf2_sums"] = bare_total > 0 ? unlock_total / bare_total : 0;
}
BENCHMARK(BM_VaultUnlockLocal600k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(11);

void BM_StorageChangeToPostgres10k(benchmark::State& state) {
  const auto env = store::testing::pg_env();
  if (!env) {
    state.SkipWithError("TESSARY_TEST_PG_* not set: no PostgreSQL test cluster");
    return;
  }
  LocalVault world;
  if (world.profile_id.empty()) {
    state.SkipWithError("setup_create_local_vault failed");
    return;
  }
  const vault::SessionPtr session = world.state.sessions().current();
  for (int i = 0; i < 10000; ++i) {
    vault::ItemInput input;
    input.data = store::OpenedCipherData::from_str(
                     R"({"Type":1,"Name":"Conta )" + std::to_string(i) + R"(","Login":{"Username":"usuario)" +
                     std::to_string(i) + R"(@exemplo.com","Password":"s3nha-)" + std::to_string(i) +
                     R"(","Uris":[{"Uri":"https://site)" + std::to_string(i) + R"(.exemplo.com/entrar"}]}})")
                     .value();
    if (!vault::create_item(*session, *world.store, std::move(input))) {
      state.SkipWithError("saving an item failed");
      return;
    }
  }
  for (auto _ : state) {
    state.PauseTiming();
    // A schema migrated by the admin role and granted to the workspace
    // group, and the vault back on its file, unlocked.
    std::optional<store::testing::PgSchema> schema;
    schema.emplace(*env);
    auto admin = store::Store::open(store::PostgresLocation{schema->url_for(env->admin_url)});
    if (!admin) {
      state.SkipWithError("the admin role could not open the schema");
      break;
    }
    admin->close();
    schema->grant_users();
    // The move closes the store it leaves: the file is opened again.
    world.store->close();
    world.store = store::Store::open(store::SqliteLocation{world.dir / "vault.db"}).value();
    world.state.store_slot().install(*world.store);
    world.state.install_session(session);
    const json args = {{"target", {{"mode", "postgres"}, {"url", schema->url_for(env->user1_url)}}},
                       {"copyVault", true}};
    state.ResumeTiming();

    auto answer = world.call(app::commands::storage_change, "storage_change", args);

    state.PauseTiming();
    if (!answer) state.SkipWithError(("storage_change failed: " + answer.error().dump()).c_str());
    auto pg = world.state.store_slot().take();
    if (pg) {
      if (store::testing::count(*pg, "SELECT COUNT(*) FROM ciphers") != 10000) {
        state.SkipWithError("the copy does not hold the 10,000 items");
      }
      pg->close();
    }
    schema.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StorageChangeToPostgres10k)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
