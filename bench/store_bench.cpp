// Store speed on SQLite: applying a first pull into an empty profile and
// listing a large vault (decoding only, nothing decrypted).
#include <benchmark/benchmark.h>

#include <spdlog/spdlog.h>

#include <array>
#include <filesystem>

#include "crypto/random.h"
#include "store/detail/store_access.h"
#include "store/store.h"

namespace {

using namespace tessary::store;
namespace fs = std::filesystem;

// Item i goes to folder i % 200, so each folder holds 10,000 / 200 = 50 items. The listing
// benchmark also expects exactly kItems rows back.
constexpr int kItems = 10000;
constexpr int kFolders = 200;
constexpr const char* kProfile = "0b9c4a1e-2f3d-4c5b-8a69-7e8f90a1b2c3";

// An EncString-shaped text of roughly the size the vault writes.
std::string enc(const std::string& seed, std::size_t cipher_len) {
  // The seed lands at the end of the middle part: enc("n", 24) holds 24 times Q, then n, then ==.
  // Nothing else varies, so every item carries the same name, notes and login texts.
  return "2.AAAAAAAAAAAAAAAAAAAAAA==|" + std::string(cipher_len, 'Q') + seed +
         "==|MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM=";
}

CipherRecord item(int i) {
  CipherRecord c;
  c.profile_id = kProfile;
  c.id = "item-" + std::to_string(i);
  // Item 437 goes to folder-37. first_pull() creates folder-0 to folder-199 by the same naming, so
  // each reference has its folder.
  c.folder_id = "folder-" + std::to_string(i % kFolders);
  c.data.type = 1;
  c.data.name = enc("n", 24);
  c.data.notes = enc("o", 64);
  LoginData login;
  login.username = enc("u", 24);
  login.password = enc("p", 44);
  login.uris.push_back(UriData{enc("w", 44), std::nullopt});
  c.data.login = login;
  c.revision_date = "2025-03-07T14:05:09.042Z";
  c.sync_state = SyncState::synced;
  c.created_at = c.revision_date;
  c.updated_at = c.revision_date;
  return c;
}

SyncPlan first_pull() {
  SyncPlan plan;
  plan.ciphers.reserve(kItems);
  for (int i = 0; i < kItems; ++i) plan.ciphers.push_back(item(i));
  for (int f = 0; f < kFolders; ++f) {
    plan.folders.push_back(FolderRecord{kProfile, "folder-" + std::to_string(f), enc("f", 24),
                                        "2025-03-07T14:05:09.042Z", SyncState::synced, std::nullopt, std::nullopt});
  }
  plan.organizations = std::vector<OrganizationRecord>{};
  plan.collections = std::vector<CollectionRecord>{};
  return plan;
}

Profile profile() {
  Profile p;
  p.id = kProfile;
  p.email = "bench@example.com";
  p.kdf_iterations = 600000;
  p.encrypted_user_key = enc("k", 88);
  p.local_verifier = "dmVyaWZpZXI=";
  p.created_at = "2025-03-07T14:05:09.042Z";
  p.updated_at = p.created_at;
  return p;
}

struct TempStore {
  fs::path dir;
  std::optional<Store> store;
  TempStore() {
    // Each of the eight random bytes gives one hex digit from its low four bits, so 0xA7 becomes
    // 7. The random name keeps one TempStore from opening the file of another.
    std::array<std::uint8_t, 8> b{};
    (void)tessary::crypto::system_random().fill(b);
    std::string name = "tessary-bench-";
    for (auto x : b) name += "0123456789abcdef"[x & 15];
    dir = fs::temp_directory_path() / name;
    store = Store::open(SqliteLocation{dir / "vault.db"}).value();
    (void)store->save_profile(profile());
  }
  ~TempStore() {
    // The store is closed and destroyed before its directory goes, so the database is no longer in
    // use when it is deleted. The error_code overload keeps a failed removal from throwing out of
    // the destructor.
    store->close();
    store.reset();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
};

void BM_ApplySyncIntoEmptyProfile(benchmark::State& state) {
  spdlog::set_level(spdlog::level::warn);
  for (auto _ : state) {
    state.PauseTiming();
    // Applying the plan fills the vault and consumes the plan, so each iteration needs a new pair,
    // built with the clock paused. The vault sits on the heap so that reset() can also destroy it
    // in a paused stretch.
    auto db = std::make_unique<TempStore>();
    SyncPlan plan = first_pull();
    state.ResumeTiming();
    auto applied = db->store->apply_sync(kProfile, std::move(plan));
    state.PauseTiming();
    if (!applied) state.SkipWithError(applied.error().message().c_str());
    db.reset();
    state.ResumeTiming();
  }
}
// The count is fixed because the untimed setup is repeated for each iteration; left to itself, the
// library would choose a count from the timed part alone.
BENCHMARK(BM_ApplySyncIntoEmptyProfile)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ListTenThousandItems(benchmark::State& state) {
  spdlog::set_level(spdlog::level::warn);
  TempStore db;
  // The loop only lists, so one filled vault serves all its iterations. SkipWithError does not
  // leave the function; the return does.
  if (auto applied = db.store->apply_sync(kProfile, first_pull()); !applied) {
    state.SkipWithError(applied.error().message().c_str());
    return;
  }
  for (auto _ : state) {
    auto list = db.store->list_ciphers(kProfile);
    if (!list || list->size() != kItems) state.SkipWithError("listagem incompleta");
    benchmark::DoNotOptimize(list);
  }
}
BENCHMARK(BM_ListTenThousandItems)->Unit(benchmark::kMillisecond);

// The fetch alone, to tell SQL time from decoding time.
void BM_FetchTenThousandRowsUndecoded(benchmark::State& state) {
  spdlog::set_level(spdlog::level::warn);
  TempStore db;
  if (auto applied = db.store->apply_sync(kProfile, first_pull()); !applied) {
    state.SkipWithError(applied.error().message().c_str());
    return;
  }
  for (auto _ : state) {
    auto conn = detail::pool(*db.store).acquire();
    // Reads the rows of the same profile but builds no records from them. If listing took 50 ms
    // and this 20 ms, about 30 ms would be decoding.
    auto rows = conn->fetch_all(
        "SELECT profile_id, id, organization_id, folder_id, cipher_type, data, collection_ids, "
        "attachments, revision_date, base_revision_date, deleted_date, sync_state, created_at, "
        "updated_at FROM ciphers WHERE profile_id = $1",
        {sql::text(kProfile)});
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_FetchTenThousandRowsUndecoded)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
