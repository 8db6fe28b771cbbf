// A pull of 10,000 items and 200 folders from the account-server double
// into an empty SQLite vault: the whole step (request, decoding, decision,
// write) and the write transaction alone.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "api/api_client.h"
#include "crypto/secret_text.h"
#include "store/store.h"
#include "store/sync_writes.h"
#include "sync/pull.h"
#include "tests/support/account_server.h"

namespace {

using nlohmann::json;
namespace sync = tessary::sync;
namespace store = tessary::store;
namespace crypto = tessary::crypto;

// Item i refers to folder i % 200, which gives 50 items per folder. The pull benchmark also
// compares kItems with the number of items reported as pulled.
constexpr int kItems = 10'000;
constexpr int kFolders = 200;
constexpr const char* kPid = "11111111-1111-4111-8111-111111111111";

// Gives 36 characters in UUID layout: id_of('f', 7) is ffffffff-0000-4000-8000-000000000007. With
// the terminator that is 37 bytes, within the 40 of the buffer, as long as n fits in twelve
// digits.
std::string id_of(char kind, int n) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%c%c%c%c%c%c%c%c-0000-4000-8000-%012d", kind, kind, kind, kind, kind, kind, kind,
                kind, n);
  return buf;
}

// EncString-shaped texts of realistic length.
std::string enc(int n, int len) {
  // The number overwrites the first characters of the filler, so the length stays at len: enc(123,
  // 24) starts with 123 followed by 21 times A. This holds while n has no more digits than len, as
  // with the calls here.
  std::string body(static_cast<std::size_t>(len), 'A');
  body.replace(0, std::to_string(n).size(), std::to_string(n));
  return "2." + body + "==|QUFBQUFBQUFBQUFBQUFBQQ==|" + std::string(43, 'M') + "=";
}

// Builds the whole answer in memory. Folder ids come from id_of('f', i) and each item's FolderId
// from id_of('f', i % kFolders), so no item points at a folder that is absent from the answer.
json sync_answer() {
  json folders = json::array();
  for (int i = 0; i < kFolders; ++i) {
    folders.push_back({{"Id", id_of('f', i)}, {"Name", enc(i, 24)}, {"RevisionDate", "2025-02-01T10:00:00.000Z"}});
  }
  json ciphers = json::array();
  for (int i = 0; i < kItems; ++i) {
    ciphers.push_back({{"Id", id_of('c', i)},
                       {"Type", 1},
                       {"Name", enc(i, 32)},
                       {"Notes", enc(i, 64)},
                       {"FolderId", id_of('f', i % kFolders)},
                       {"Login",
                        {{"Username", enc(i, 24)},
                         {"Password", enc(i, 32)},
                         {"Uris", json::array({{{"Uri", enc(i, 40)}, {"Match", nullptr}}})}}},
                       {"RevisionDate", "2025-03-01T10:00:00.000Z"},
                       {"CreationDate", "2025-01-01T10:00:00.000Z"},
                       {"Edit", true}});
  }
  return json{{"Profile", {{"Organizations", json::array()}}},
              {"Folders", folders},
              {"Collections", json::array()},
              {"Ciphers", ciphers},
              {"Policies", json::array()}};
}

store::Profile profile() {
  store::Profile p;
  p.id = kPid;
  p.email = "bench@example.com";
  p.kdf_iterations = 600000;
  p.encrypted_user_key = "2.aaaa|bbbb|cccc";
  p.local_verifier = "dmVyaWZpZXI=";
  p.sync_enabled = true;
  p.created_at = p.updated_at = "2025-01-01T00:00:00.000Z";
  return p;
}

// A fresh vault file with the profile and nothing else.
struct EmptyVault {
  std::filesystem::path dir;
  std::optional<store::Store> store;

  EmptyVault() {
    std::random_device rd;
    dir = std::filesystem::temp_directory_path() / ("tessary-bench-sync-" + std::to_string(rd()));
    // Failures throw here instead of being recorded, since no benchmark state is at hand. After a
    // throw the destructor does not run, so the directory is not removed.
    auto opened = store::Store::open(store::SqliteLocation{dir / "vault.db"});
    if (!opened) throw std::runtime_error(opened.error().message());
    store.emplace(std::move(*opened));
    if (!store->save_profile(profile())) throw std::runtime_error("perfil");
  }
  ~EmptyVault() {
    // Closing and destroying the store comes before removing the directory that holds its file. A
    // failed removal is ignored, as a destructor should not throw.
    store->close();
    store.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

struct Server {
  tessary::test::AccountServer double_server;
  // The answer is built once, when the route is registered, so generating 10,000 items is not part
  // of the timed requests.
  Server() { double_server.on("GET", "/api/sync", tessary::test::Reply::json(200, sync_answer())); }
};

Server& server() {
  // Created on the first call and kept until the program exits, so later clients reach the same
  // server. The first call comes from client(), before the timed loop starts.
  static Server s;
  return s;
}

tessary::api::ApiClient client() {
  tessary::api::HttpClientOptions options;
  options.ca_file = server().double_server.ca_file();
  return *tessary::api::ApiClient::create(server().double_server.base_url(), options);
}

void BM_PullIntoEmptyVault(benchmark::State& state) {
  const auto api = client();
  for (auto _ : state) {
    state.PauseTiming();
    auto vault = std::make_unique<EmptyVault>();
    const sync::SyncContext ctx{api, *vault->store, crypto::SecretText("token"), "bench"};
    store::SyncReport report;
    state.ResumeTiming();
    // The only timed call. The vault, the context and the report are made anew for each iteration,
    // so the pull always starts from an empty vault and a report of its own.
    auto done = sync::pull_changes(ctx, kPid, report);
    state.PauseTiming();
    // A pull that succeeds but reports fewer than 10,000 items also counts as a failure, since its
    // time would be for less work.
    if (!done || report.pulled != kItems) state.SkipWithError("pull falhou");
    vault.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PullIntoEmptyVault)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PullTransaction(benchmark::State& state) {
  const json answer = sync_answer();
  for (auto _ : state) {
    state.PauseTiming();
    auto vault = std::make_unique<EmptyVault>();
    // The decision is taken with the clock paused, leaving only the write to be timed. It is
    // repeated in each iteration because apply_pull takes the plan by move, while the parsed
    // answer is only read and can be shared.
    auto decision = sync::decide_pull(answer, kPid, {}, {}, store::now_rfc3339(vault->store->clock()));
    if (!decision) state.SkipWithError("decisão falhou");
    state.ResumeTiming();
    auto applied = store::apply_pull(*vault->store, kPid, std::move(decision->plan));
    state.PauseTiming();
    if (!applied) state.SkipWithError("gravação falhou");
    vault.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PullTransaction)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
