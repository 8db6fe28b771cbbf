// Vault commands timed as the page calls them: a CommandArgs, the command
// function with the AppState, the answer JSON text produced. A real SQLite
// file under an unlocked session; no desktop shell.
//   vault_list of 10,000 logins as a user keeps them (every listed member
//   filled, notes and custom fields, 50 folders, a fifth of them in an
//   organization's collection), first call after unlock (target < 100 ms;
//   at 100,000 < 1 s), and the resident memory after it (target < 40 MiB),
//   beside its floor: the same strings verified and decrypted with bare
//   OpenSSL calls (ratio_to_floor is the listing's time over it);
//   totp_codes of 500 items (target < 10 ms);
//   import_vault of a 10,000-row CSV file (target < 1 s).

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "app/commands/args.h"
#include "app/commands/items/copy_commands.h"
#include "app/commands/items/vault_list.h"
#include "app/commands/transfer/transfer_commands.h"
#include "app/runtime.h"
#include "app/state/app_state.h"
#include "bench/command_world.h"
#include "bench/listing_floor.h"
#include "crypto/master_key.h"
#include "crypto/org_keys.h"
#include "crypto/symmetric.h"
#include "crypto/symmetric_key.h"
#include "store/clock.h"
#include "store/store.h"
#include "vault/item_crypto.h"
#include "vault/items.h"
#include "vault/org_keys.h"
#include "vault/transfer/import.h"
#include "vault/transfer/transfer.h"

namespace {

using namespace tessary;
using nlohmann::json;

const std::string kProfileId = "6f1c2a9e-0000-4000-8000-000000000002";

std::string csv_of_logins(int rows) {
  std::string text = "name,url,username,password,note\n";
  for (int i = 0; i < rows; ++i) {
    const std::string n = std::to_string(i);
    text += "Site " + n + ",https://www.site" + n + ".example/login,user" + n + "@example.com,\"p@ss, " + n +
            "\",nota " + n + "\n";
  }
  return text;
}

crypto::SymmetricKey fixed_key(std::uint8_t step) {
  std::array<std::uint8_t, 64> raw{};
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(i * step + 1);
  return crypto::SymmetricKey::from_bytes(raw).value();
}

crypto::SymmetricKey user_key() { return fixed_key(7); }
crypto::SymmetricKey org_key() { return fixed_key(11); }

const std::string kOrgId = "6f1c2a9e-0000-4000-8000-0000000000a1";
const std::string kCollectionId = "6f1c2a9e-0000-4000-8000-0000000000c1";
constexpr int kFolders = 50;
constexpr int kOrgShare = 5;  // every fifth item is the organization's

// Login `i` as a user keeps it: a user name, two site addresses, a password
// with an old one, a note, two custom fields, and now and then a code, a
// favourite or a password re-prompt; in one of the folders.
vault::ImportedItem kept_login(int i) {
  const std::string n = std::to_string(i);
  const json data = {
      {"Type", 1},
      {"Name", "Conta " + n + " no site " + n},
      {"Notes", "Cadastro de " + n + ": pergunta de segurança no e-mail; trocar a senha a cada seis meses."},
      {"Favorite", i % 7 == 0},
      {"Reprompt", i % 11 == 0 ? 1 : 0},
      {"Login",
       {{"Username", "usuario" + n + "@exemplo.com.br"},
        {"Password", "Senha-" + n + "-x9!Qp"},
        {"Totp", i % 4 == 0 ? json("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ") : json(nullptr)},
        {"Uris",
         {{{"Uri", "https://www.site" + n + ".exemplo.com.br/entrar"}, {"Match", nullptr}},
          {{"Uri", "https://app.site" + n + ".exemplo.com.br/"}, {"Match", nullptr}}}}}},
      {"Fields",
       {{{"Name", "Cliente"}, {"Value", "C-" + n}, {"Type", 0}, {"LinkedId", nullptr}},
        {{"Name", "PIN"}, {"Value", std::to_string(1000 + i % 9000)}, {"Type", 1}, {"LinkedId", nullptr}}}},
      {"PasswordHistory", {{{"Password", "Antiga-" + n}, {"LastUsedDate", "2025-03-01T10:00:00.000Z"}}}}};
  return {store::OpenedCipherData::from_str(data.dump()).value(), "Pasta " + std::to_string(i % kFolders + 1)};
}

// The organization of the organization items and its collection, its key
// the creator's copy under the user key.
store::SyncPlan organization_plan() {
  store::SyncPlan plan;
  plan.organizations = std::vector<store::OrganizationRecord>{
      {kProfileId, kOrgId, "Empresa", crypto::wrap_key_b64(org_key(), user_key()).value(), 0, 0}};
  plan.collections = std::vector<store::CollectionRecord>{
      {kProfileId, kCollectionId, kOrgId, crypto::encrypt_text("Compartilhados", org_key()).value()}};
  return plan;
}

// Imports `logins` kept logins: the personal ones, then the organization's.
bool import_kept_logins(vault::VaultSession& session, const store::Store& store, int logins) {
  if (!store.apply_sync(kProfileId, organization_plan()) || !vault::refresh_org_keys(store, session)) return false;
  std::vector<vault::ImportedItem> personal, shared;
  for (int i = 0; i < logins; ++i) (i % kOrgShare == 0 ? shared : personal).push_back(kept_login(i));
  return vault::import_items(session, store, std::move(personal), vault::ImportTarget{}) &&
         vault::import_items(session, store, std::move(shared), vault::ImportTarget{kOrgId, kCollectionId});
}

store::Profile bench_profile(const store::Store& store) {
  std::array<std::uint8_t, 32> master{};
  master.fill(3);
  store::Profile profile;
  profile.id = kProfileId;
  profile.email = "bench@example.com";
  profile.kdf_iterations = 600000;
  profile.encrypted_user_key = crypto::wrap_user_key(user_key(), crypto::MasterKey::from_bytes(master)).value();
  profile.local_verifier = "x";
  profile.created_at = profile.updated_at = store::now_rfc3339(store.clock());
  return profile;
}

// Makes the vault file with `logins` kept logins in a child process, so
// the filling leaves nothing in this process's memory figures.
void fill_vault_file(const std::filesystem::path& file, int logins) {
  const pid_t child = fork();
  if (child == 0) {
    auto store = store::Store::open(store::SqliteLocation{file}).value();
    auto profile = bench_profile(store);
    if (!store.save_profile(profile)) _exit(1);
    auto session = vault::VaultSession::create(std::move(profile), user_key());
    if (logins > 0 && !import_kept_logins(*session, store, logins)) _exit(1);
    store.close();
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("filling the bench vault failed");
}

// Each size is filled once per run and copied for every repetition.
struct FilledVaults {
  std::filesystem::path dir = bench::fresh_dir();
  ~FilledVaults() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  void copy_to(const std::filesystem::path& file, int logins) {
    const auto filled = dir / (std::to_string(logins) + ".db");
    if (!std::filesystem::exists(filled)) fill_vault_file(filled, logins);
    std::filesystem::copy_file(filled, file);
  }
};

void make_vault_file(const std::filesystem::path& file, int logins) {
  static FilledVaults vaults;
  vaults.copy_to(file, logins);
}

// An AppState over a vault file, the store installed and the vault unlocked.
struct BenchApp : bench::CommandWorld {
  explicit BenchApp(int logins) {
    spdlog::set_level(spdlog::level::warn);
    make_vault_file(dir / "vault.db", logins);
    store = store::Store::open(store::SqliteLocation{dir / "vault.db"}).value();
    state.store_slot().install(*store);
    unlock();
  }

  // A fresh session of the saved profile: whatever the last one kept is gone.
  void unlock() {
    state.lock();
    auto profile = store->get_profile(kProfileId).value().value();
    auto session = vault::VaultSession::create(std::move(profile), user_key());
    // As an unlock does, before the page lists anything.
    if (!vault::refresh_org_keys(*store, *session)) throw std::runtime_error("the organization key did not open");
    state.install_session(std::move(session));
  }

  // The key of a row's strings, as the listing opens them.
  [[nodiscard]] crypto::SymmetricKey key_of(const std::optional<std::string>& org_id) const {
    return org_id ? state.sessions().current()->org_key(*org_id).value() : user_key();
  }
};

double status_mib(std::string_view field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field)) {
      std::istringstream value(line.substr(field.size() + 1));
      double kib = 0;
      value >> kib;
      return kib / 1024.0;
    }
  }
  return 0;
}

// Lets the work a command leaves on the blocking pool (returning freed
// memory to the system) finish before the next figure is taken.
void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }

// Runs first, so the high-water mark holds only this vault's unlock and listing, and the
// time is that of the first listing in a fresh process (cold heap and page cache).
void BM_VaultListColdProcess10k(benchmark::State& state) {
  BenchApp bench(10000);
  for (auto _ : state) {
    auto answer = bench.call(app::commands::vault_list, "vault_list", json::object());
    if (!answer) state.SkipWithError("vault_list failed");
    benchmark::DoNotOptimize(answer->data());
  }
  settle();
  state.counters["VmRSS_MiB"] = status_mib("VmRSS");
  state.counters["VmHWM_MiB"] = status_mib("VmHWM");
}
BENCHMARK(BM_VaultListColdProcess10k)->Unit(benchmark::kMillisecond)->Iterations(1);

double median_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Every repetition is a fresh session's first call; ratio_to_floor is its
// time over the floor's (the median of three runs in the same process).
void BM_VaultListFirstCall(benchmark::State& state) {
  BenchApp bench(static_cast<int>(state.range(0)));
  const bench::ListingFloor floor(*bench.store, kProfileId);
  const auto key_of = [&](const auto& org_id) { return bench.key_of(org_id); };
  std::vector<double> floors;
  for (int i = 0; i < 3; ++i) floors.push_back(floor.run(key_of));
  const double floor_seconds = median_of(floors);
  std::size_t bytes = 0;
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    settle();
    bench.unlock();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    auto answer = bench.call(app::commands::vault_list, "vault_list", json::object());
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!answer) state.SkipWithError("vault_list failed");
    bytes = answer->size();
    benchmark::DoNotOptimize(answer->data());
  }
  state.counters["answer_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
  state.counters["floor_ms"] = floor_seconds * 1000.0;
  state.counters["ratio_to_floor"] = seconds / floor_seconds;
}
BENCHMARK(BM_VaultListFirstCall)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

// The floor alone: the listed strings of every row, verified and decrypted.
void BM_VaultListFloor(benchmark::State& state) {
  BenchApp bench(static_cast<int>(state.range(0)));
  const bench::ListingFloor floor(*bench.store, kProfileId);
  const auto key_of = [&](const auto& org_id) { return bench.key_of(org_id); };
  for (auto _ : state) state.SetIterationTime(floor.run(key_of));
  state.counters["strings"] = static_cast<double>(floor.strings());
}
BENCHMARK(BM_VaultListFloor)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5);

void BM_TotpCodes500(benchmark::State& state) {
  BenchApp bench(0);
  json ids = json::array();
  for (int i = 0; i < 500; ++i) {
    vault::ItemInput input;
    input.data =
        store::OpenedCipherData::from_str(R"({"Type":1,"Name":"Conta )" + std::to_string(i) +
                                          R"(","Login":{"Username":"u","Totp":"GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"}})")
            .value();
    auto saved = vault::create_item(*bench.state.sessions().current(), *bench.store, std::move(input));
    if (!saved) {
      state.SkipWithError("saving an item failed");
      return;
    }
    ids.push_back(saved->id);
  }
  for (auto _ : state) {
    auto answer = bench.call(app::commands::totp_codes, "totp_codes", json{{"ids", ids}});
    if (!answer || answer->size() < 500 * 40) state.SkipWithError("totp_codes failed");
    benchmark::DoNotOptimize(answer->data());
  }
}
BENCHMARK(BM_TotpCodes500)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ImportVaultCsv10k(benchmark::State& state) {
  const auto folder = bench::fresh_dir();
  const auto file = folder / "senhas.csv";
  std::ofstream(file, std::ios::binary) << csv_of_logins(10000);
  for (auto _ : state) {
    state.PauseTiming();
    auto bench = std::make_unique<BenchApp>(0);
    state.ResumeTiming();
    auto answer = bench->call(app::commands::import_vault, "import_vault", json{{"input", {{"path", file.string()}}}});
    if (!answer || *answer != "10000") state.SkipWithError("import_vault failed");
    state.PauseTiming();
    bench.reset();
    state.ResumeTiming();
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_ImportVaultCsv10k)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
