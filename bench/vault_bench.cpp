// Vault core benchmarks on a real SQLite file:
//   summaries of 10,000 login items, decryption included (target < 300 ms);
//   import of a 10,000-row CSV into an empty vault (target < 2 s);
//   export of 10,000 items as protected JSON (target < 1 s plus one key derivation).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "crypto/kdf_primitives.h"
#include "crypto/master_key.h"
#include "crypto/symmetric_key.h"
#include "store/clock.h"
#include "store/store.h"
#include "vault/item_crypto.h"
#include "vault/summaries.h"
#include "vault/transfer/export.h"
#include "vault/transfer/import.h"
#include "vault/transfer/transfer.h"

namespace {

using namespace tessary;

constexpr int kItems = 10000;

// Two random numbers are joined in the name to make a clash with another vault's directory
// unlikely. create_directories also accepts a directory that already exists, so a clash would not
// be reported.
std::filesystem::path fresh_dir() {
  std::random_device device;
  auto dir = std::filesystem::temp_directory_path() /
             ("tessary-vault-bench-" + std::to_string(device()) + std::to_string(device()));
  std::filesystem::create_directories(dir);
  return dir;
}

// A vault with its own SQLite file, removed at the end.
struct BenchVault {
  BenchVault() : dir(fresh_dir()), store(store::Store::open(store::SqliteLocation{dir / "vault.db"}).value()) {
    // The user key is random, while the master key that wraps it is 32 bytes of value 3, so no
    // password derivation is spent on setting up a vault.
    crypto::SymmetricKey user_key = crypto::SymmetricKey::generate().value();
    std::array<std::uint8_t, 32> master{};
    master.fill(3);
    store::Profile profile;
    profile.id = "6f1c2a9e-0000-4000-8000-000000000001";
    profile.email = "bench@example.com";
    profile.kdf_iterations = 600000;
    profile.encrypted_user_key = crypto::wrap_user_key(user_key, crypto::MasterKey::from_bytes(master)).value();
    profile.local_verifier = "x";
    profile.created_at = profile.updated_at = store::now_rfc3339(store.clock());
    (void)store.save_profile(profile);
    // Must come after save_profile: both the profile and the user key are moved into the session
    // and are not to be used afterwards.
    session = vault::VaultSession::create(std::move(profile), std::move(user_key));
  }
  ~BenchVault() {
    // The store member is destroyed only after this body, so it is closed explicitly before the
    // directory with its file is removed.
    store.close();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }

  // Must stay declared before store: members are initialised in declaration order, and store opens
  // a file inside dir.
  std::filesystem::path dir;
  store::Store store;
  vault::SessionPtr session;
};

std::string csv_of_logins(int rows) {
  std::string text = "name,url,username,password,note\n";
  for (int i = 0; i < rows; ++i) {
    const std::string n = std::to_string(i);
    text += "Site " + n + ",https://www.site" + n + ".example/login,user" + n + "@example.com,\"p@ss, " + n +
            "\",nota " + n + "\n";
  }
  return text;
}

// Fills a vault with 10,000 logins through the import path.
void fill(BenchVault& vault) {
  // Parses the text first and then writes the items through the session. value() throws if either
  // step fails, so a benchmark does not go on with a vault that was not filled.
  auto items = vault::import_file(csv_of_logins(kItems), std::nullopt).value();
  (void)vault::import_items(*vault.session, vault.store, std::move(items), vault::ImportTarget{}).value();
}

void BM_Summaries10k(benchmark::State& state) {
  BenchVault vault;
  fill(vault);
  for (auto _ : state) {
    // The rows are read again in each iteration, so the time covers the database read, building
    // the summaries and sorting them.
    const auto rows = vault.store.list_ciphers(vault.session->profile_id()).value();
    auto summaries = vault::item_summaries(*vault.session, rows);
    vault::sort_summaries(summaries);
    benchmark::DoNotOptimize(summaries.data());
  }
}
BENCHMARK(BM_Summaries10k)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ImportCsv10k(benchmark::State& state) {
  const std::string csv = csv_of_logins(kItems);
  for (auto _ : state) {
    state.PauseTiming();
    // Importing fills the vault, so each iteration gets a new one, created and destroyed with the
    // clock paused. The CSV text is only read and is shared.
    auto vault = std::make_unique<BenchVault>();
    state.ResumeTiming();
    auto items = vault::import_file(csv, std::nullopt).value();
    const auto summary = vault::import_items(*vault->session, vault->store, std::move(items), vault::ImportTarget{});
    // The number of imported items must match the number of rows; a partial import would give a
    // time for less work.
    if (!summary || summary->items != static_cast<std::size_t>(kItems)) state.SkipWithError("import failed");
    state.PauseTiming();
    vault.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ImportCsv10k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExportProtected10k(benchmark::State& state) {
  BenchVault vault;
  fill(vault);
  for (auto _ : state) {
    // Three steps are timed together: writing the plain document, protecting it under the password
    // and turning the envelope into text. The document stays alive through the second step, which
    // only gets a view of its text.
    const auto document = vault::write_export(*vault.session, vault.store, vault::ExportFormat::compact_json).value();
    const auto envelope = vault::export_protected_json(document.text.view(), "senha do arquivo").value();
    const auto text = vault::export_json_text(envelope).value();
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_ExportProtected10k)->Unit(benchmark::kMillisecond)->Iterations(3);

// The one key derivation of a protected export, for subtracting from the above.
void BM_ExportKeyDerivation(benchmark::State& state) {
  const std::string salt = "AAAAAAAAAAAAAAAAAAAAAA==";
  for (auto _ : state) {
    // Uses the same password as the export benchmark and the iteration count of the export format,
    // so the result can be taken off that time: 900 ms for an export and 300 ms here would leave
    // 600 ms for the rest.
    auto key = vault::derive_export_key("senha do arquivo", crypto::as_bytes(salt), vault::kExportKdfIterations);
    benchmark::DoNotOptimize(key);
  }
}
BENCHMARK(BM_ExportKeyDerivation)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
