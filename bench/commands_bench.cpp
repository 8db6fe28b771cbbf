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
//   import_vault of a 10,000-row CSV file (target < 1 s);
//   the export file of those 10,000 logins beside its floor, every
//   sealed field of every row verified and decrypted with bare OpenSSL calls
//   and reused contexts; and their import into an empty vault beside its
//   floor, the same texts sealed with bare calls and reused contexts plus
//   the same rows inserted through one bare prepared statement in one
//   transaction (ratio_to_floor in both).

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>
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
#include "vault/transfer/export.h"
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
// time over the floor's, the median of three runs in the same process: two
// just before the unlock and one just after the listing. This guest's speed
// can halve and recover within seconds, so a floor taken only once, at the
// start, could come from another speed than the listing's.
void BM_VaultListFirstCall(benchmark::State& state) {
  BenchApp bench(static_cast<int>(state.range(0)));
  const bench::ListingFloor floor(*bench.store, kProfileId);
  const auto key_of = [&](const auto& org_id) { return bench.key_of(org_id); };
  std::vector<double> floors;
  std::size_t bytes = 0;
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    settle();
    for (int i = 0; i < 2; ++i) floors.push_back(floor.run(key_of));
    bench.unlock();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    auto answer = bench.call(app::commands::vault_list, "vault_list", json::object());
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!answer) state.SkipWithError("vault_list failed");
    bytes = answer->size();
    benchmark::DoNotOptimize(answer->data());
  }
  floors.push_back(floor.run(key_of));
  const double floor_seconds = median_of(floors);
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

// Thread-free wall time of one call, in seconds.
template <class F>
double seconds_of(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The plain export file of the 10,000 kept logins, as export_vault writes
// it, beside the bare opening of every sealed field. The two alternate (order
// swapped every round): this guest's speed can halve and recover within
// seconds, and floors taken only before the exports measured another speed.
void BM_ExportJson10k(benchmark::State& state) {
  BenchApp bench(10000);
  const bench::ListingFloor floor(*bench.store, kProfileId, bench::ListingFloor::Fields::all);
  const auto key_of = [&](const auto& org_id) { return bench.key_of(org_id); };
  std::vector<double> floors, runs;
  bool floor_first = true;
  for (auto _ : state) {
    const auto run_floor = [&] {
      state.PauseTiming();
      floors.push_back(floor.run(key_of));
      state.ResumeTiming();
    };
    if (floor_first) run_floor();
    runs.push_back(seconds_of([&] {
      auto file = vault::write_export(*bench.state.sessions().current(), *bench.store, vault::ExportFormat::json);
      if (!file) state.SkipWithError("the export failed");
      benchmark::DoNotOptimize(file->text.data());
    }));
    if (!floor_first) run_floor();
    floor_first = !floor_first;
  }
  const double floor_seconds = median_of(floors);
  state.counters["fields"] = static_cast<double>(floor.strings());
  state.counters["export_ms"] = median_of(runs) * 1000.0;
  state.counters["floor_ms"] = floor_seconds * 1000.0;
  state.counters["ratio_to_floor"] = median_of(runs) / floor_seconds;
}
BENCHMARK(BM_ExportJson10k)->Unit(benchmark::kMillisecond)->Iterations(6);

// The kept logins as an import hands them over: personal ones, then the
// organization's.
struct KeptLogins {
  std::vector<vault::ImportedItem> personal, shared;
  explicit KeptLogins(int logins) {
    for (int i = 0; i < logins; ++i) (i % kOrgShare == 0 ? shared : personal).push_back(kept_login(i));
  }
};

// Every text an import seals, by its key, and the time to seal them all with
// bare calls: a fresh IV, AES-256-CBC and HMAC-SHA256 for each, one cipher
// and one MAC context keyed once for each key. The IVs are drawn in one call
// to the generator, as the import's random source draws them in blocks: a
// call per IV costs more than the sealing itself (its fork check alone is a
// system call).
class SealFloor {
 public:
  explicit SealFloor(const KeptLogins& logins) {
    collect(logins.personal, texts_[0]);
    collect(logins.shared, texts_[1]);
  }

  double run() const {
    bench::RawContexts raw;
    EVP_MAC_CTX* mctx = raw.mac();
    EVP_CIPHER_CTX* cctx = raw.cipher();
    std::vector<std::uint8_t> out(longest_ + 16);
    std::vector<std::uint8_t> ivs(16 * texts());
    const crypto::SymmetricKey keys[2] = {user_key(), org_key()};
    bool ok = true;
    const double seconds = seconds_of([&] {
      ok = RAND_bytes(ivs.data(), static_cast<int>(ivs.size())) == 1;
      const std::uint8_t* iv = ivs.data();
      for (int k = 0; k < 2; ++k) {
        ok = ok && raw.set_key(keys[k], bench::RawContexts::Way::seal);
        for (const auto& text : texts_[k]) {
          std::array<std::uint8_t, 32> tag{};
          std::size_t len = 0;
          int n = 0, m = 0;
          ok = ok && EVP_EncryptInit_ex2(cctx, nullptr, nullptr, iv, nullptr) == 1 &&
               EVP_EncryptUpdate(cctx, out.data(), &n, reinterpret_cast<const unsigned char*>(text.data()),
                                 static_cast<int>(text.size())) == 1 &&
               EVP_EncryptFinal_ex(cctx, out.data() + n, &m) == 1 && EVP_MAC_init(mctx, nullptr, 0, nullptr) == 1 &&
               EVP_MAC_update(mctx, iv, 16) == 1 &&
               EVP_MAC_update(mctx, out.data(), static_cast<std::size_t>(n + m)) == 1 &&
               EVP_MAC_final(mctx, tag.data(), &len, tag.size()) == 1;
          iv += 16;
          benchmark::DoNotOptimize(tag);
        }
      }
    });
    if (!ok) throw std::runtime_error("the floor's texts did not seal");
    return seconds;
  }

  [[nodiscard]] std::size_t texts() const { return texts_[0].size() + texts_[1].size(); }

 private:
  void collect(const std::vector<vault::ImportedItem>& items, std::vector<std::string>& texts) {
    for (const auto& item : items) {
      (void)vault::seal_item(item.data, [&](std::string_view text) -> std::expected<std::string, vault::VaultError> {
        texts.emplace_back(text);
        longest_ = std::max(longest_, text.size());
        return std::string();
      });
    }
  }

  std::vector<std::string> texts_[2];  // the user's, the organization's
  std::size_t longest_ = 0;
};

// The item rows of a filled vault file as SQLite holds them, and the time to
// insert them all into another file's empty table through one prepared
// statement in one transaction, on a connection set up as the store sets up
// its own (no mutex, foreign keys on, the file's write-ahead log, the
// default sync level).
class InsertFloor {
 public:
  explicit InsertFloor(const std::filesystem::path& filled) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(filled.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM ciphers", -1, &select, nullptr);
    const int columns = sqlite3_column_count(select);
    std::string names, marks;
    for (int c = 0; c < columns; ++c) {
      names += (c ? ", " : "") + std::string(sqlite3_column_name(select, c));
      marks += (c ? ", ?" : "?") + std::to_string(c + 1);
    }
    insert_ = "INSERT INTO ciphers (" + names + ") VALUES (" + marks + ")";
    while (sqlite3_step(select) == SQLITE_ROW) {
      auto& row = rows_.emplace_back();
      for (int c = 0; c < columns; ++c) {
        if (sqlite3_column_type(select, c) == SQLITE_NULL) {
          row.emplace_back(std::nullopt);
        } else {
          row.emplace_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(select, c)),
                                       static_cast<std::size_t>(sqlite3_column_bytes(select, c))));
        }
      }
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
  }

  // Seconds to insert every row into `target` (a vault file with the profile and organization).
  double run(const std::filesystem::path& target) const {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(target.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK &&
              sqlite3_extended_result_codes(db, 1) == SQLITE_OK && sqlite3_busy_timeout(db, 5000) == SQLITE_OK &&
              sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr) == SQLITE_OK &&
              pragma_text(db, "journal_mode") == "wal";
    const double seconds = seconds_of([&] {
      sqlite3_stmt* insert = nullptr;
      ok = ok && sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK &&
           sqlite3_prepare_v3(db, insert_.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &insert, nullptr) == SQLITE_OK;
      for (const auto& row : rows_) {
        for (std::size_t c = 0; ok && c < row.size(); ++c) {
          const int at = static_cast<int>(c + 1);
          ok = (row[c] ? sqlite3_bind_text64(insert, at, row[c]->data(), row[c]->size(), SQLITE_STATIC, SQLITE_UTF8)
                       : sqlite3_bind_null(insert, at)) == SQLITE_OK;
        }
        ok = ok && sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
      }
      sqlite3_finalize(insert);
      ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    });
    sqlite3_close(db);
    if (!ok) throw std::runtime_error("the floor's rows were not inserted");
    return seconds;
  }

  [[nodiscard]] std::size_t rows() const { return rows_.size(); }

 private:
  static std::string pragma_text(sqlite3* db, const char* name) {
    sqlite3_stmt* read = nullptr;
    std::string value;
    if (sqlite3_prepare_v2(db, (std::string("PRAGMA ") + name).c_str(), -1, &read, nullptr) == SQLITE_OK &&
        sqlite3_step(read) == SQLITE_ROW) {
      value = reinterpret_cast<const char*>(sqlite3_column_text(read, 0));
    }
    sqlite3_finalize(read);
    return value;
  }

  std::string insert_;
  std::vector<std::vector<std::optional<std::string>>> rows_;
};

// An empty vault with the organization in place, as the import finds it.
std::unique_ptr<BenchApp> empty_vault() {
  auto bench = std::make_unique<BenchApp>(0);
  if (!bench->store->apply_sync(kProfileId, organization_plan())) throw std::runtime_error("no organization");
  bench->unlock();
  return bench;
}

// The 10,000 kept logins imported into an empty vault (sealed and written in
// one transaction), beside the bare sealing of their texts plus the bare
// inserts of their rows.
void BM_ImportKeptLogins10k(benchmark::State& state) {
  const KeptLogins sample(10000);
  const SealFloor seal(sample);
  const auto filled = bench::fresh_dir();
  make_vault_file(filled / "vault.db", 10000);
  const InsertFloor insert(filled / "vault.db");
  std::vector<double> floors, seals, inserts;
  for (int i = 0; i < 3; ++i) {
    auto target = empty_vault();
    seals.push_back(seal.run());
    inserts.push_back(insert.run(target->dir / "vault.db"));
    floors.push_back(seals.back() + inserts.back());
  }
  const double floor_seconds = median_of(floors);
  std::vector<double> runs;
  for (auto _ : state) {
    state.PauseTiming();
    auto bench = empty_vault();
    KeptLogins logins(10000);
    state.ResumeTiming();
    runs.push_back(seconds_of([&] {
      const auto& session = *bench->state.sessions().current();
      if (!vault::import_items(session, *bench->store, std::move(logins.personal), vault::ImportTarget{}) ||
          !vault::import_items(session, *bench->store, std::move(logins.shared),
                               vault::ImportTarget{kOrgId, kCollectionId})) {
        state.SkipWithError("the import failed");
      }
    }));
    state.PauseTiming();
    bench.reset();
    state.ResumeTiming();
  }
  std::error_code ignored;
  std::filesystem::remove_all(filled, ignored);
  state.counters["texts"] = static_cast<double>(seal.texts());
  state.counters["rows"] = static_cast<double>(insert.rows());
  state.counters["seal_floor_ms"] = median_of(seals) * 1000.0;
  state.counters["insert_floor_ms"] = median_of(inserts) * 1000.0;
  state.counters["floor_ms"] = floor_seconds * 1000.0;
  state.counters["ratio_to_floor"] = median_of(runs) / floor_seconds;
}
BENCHMARK(BM_ImportKeptLogins10k)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
