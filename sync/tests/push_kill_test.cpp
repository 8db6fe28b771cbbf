// A push killed at random points, then a fresh sync: the server and the
// vault end with exactly one copy of every item or folder, none lost. The
// push runs in a child process (this test program again, running only the
// child's test) against the account-server double, which keeps each
// create's texts as sent, as the account server does.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "store/store.h"
#include "sync/pull.h"
#include "sync/push.h"
#include "sync/tests/sync_fixture.h"
#include "tests/support/child_test.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace tessary::sync::testing {
namespace {

constexpr int kItems = 200;
constexpr int kFolders = 40;
constexpr int kRuns = 20;
constexpr const char* kChildDb = "TESSARY_PUSH_CHILD_DB";
constexpr const char* kChildUrl = "TESSARY_PUSH_CHILD_URL";
constexpr const char* kChildCa = "TESSARY_PUSH_CHILD_CA";

// What one kill test pushes: new items or new folders, and where they go.
struct Kind {
  const char* what;
  const char* route;
  int count;
  std::string (*name)(int);
  bool folders;
};

std::string item_name(int i) { return "2.item-" + std::to_string(i) + "|iv|mac"; }
std::string folder_name(int i) { return "2.folder-" + std::to_string(i) + "|iv|mac"; }

const Kind kKinds[] = {{"items", "/api/ciphers", kItems, item_name, false},
                       {"folders", "/api/folders", kFolders, folder_name, true}};

void seed_vault(const std::string& path, const Kind& kind) {
  auto store = store::Store::open(store::SqliteLocation{path});
  ASSERT_TRUE(store) << store.error().message();
  ASSERT_TRUE(store->save_profile(store::testing::make_profile(kProfileId)));
  std::vector<FolderRecord> folders;
  std::vector<CipherRecord> rows;
  for (int i = 0; i < kind.count; ++i) {
    if (kind.folders) {
      FolderRecord folder = local_folder("local-" + std::to_string(i), SyncState::pending_create);
      folder.name = folder_name(i);
      folders.push_back(std::move(folder));
      continue;
    }
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "2025-02-01T10:%02d:%02d.000Z", i / 60, i % 60);
    CipherRecord row = local_item("local-" + std::to_string(i), SyncState::pending_create, stamp);
    row.base_revision_date.reset();
    row.data.name = item_name(i);
    rows.push_back(std::move(row));
  }
  ASSERT_TRUE(store->save_folders_and_ciphers(folders, rows));
}

// The ids and states of the local rows of the kind.
std::vector<std::pair<std::string, SyncState>> local_rows(const store::Store& store, const Kind& kind) {
  std::vector<std::pair<std::string, SyncState>> out;
  if (kind.folders) {
    const auto folders = store.list_folders(kProfileId);
    EXPECT_TRUE(folders);
    for (const auto& f : folders.value()) out.emplace_back(f.id, f.sync_state);
  } else {
    const auto items = store.list_ciphers(kProfileId);
    EXPECT_TRUE(items);
    for (const auto& c : items.value()) out.emplace_back(c.id, c.sync_state);
  }
  return out;
}

// This program again, running only the child's push.
pid_t start_push_child(const std::string& db, const test::AccountServer& server) {
  return test::start_child_test("PushKillChild.DISABLED_PushesUntilKilled",
                                {std::string(kChildDb) + "=" + db, std::string(kChildUrl) + "=" + server.base_url(),
                                 std::string(kChildCa) + "=" + server.ca_file()});
}

// The engine's run without its session: push, pull, and the final push.
void fresh_sync(const SyncContext& ctx) {
  store::SyncReport report;
  auto deferred = push_changes(ctx, kProfileId, report, false);
  ASSERT_TRUE(deferred) << deferred.error().message();
  auto pulled = pull_changes(ctx, kProfileId, report);
  ASSERT_TRUE(pulled) << pulled.error().message();
  if (*deferred) {
    ASSERT_TRUE(push_changes(ctx, kProfileId, report, true));
  }
}

TEST(PushKillChild, DISABLED_PushesUntilKilled) {
  const char* db = std::getenv(kChildDb);
  if (!db) GTEST_SKIP() << "run by PushKill as its child";
  auto store = store::Store::open(store::SqliteLocation{db});
  ASSERT_TRUE(store) << store.error().message();
  api::HttpClientOptions options;
  options.ca_file = std::getenv(kChildCa);
  auto client = api::ApiClient::create(std::getenv(kChildUrl), options);
  ASSERT_TRUE(client);
  const SyncContext ctx{std::move(*client), *store, crypto::SecretText("token-1"), "acme"};
  store::SyncReport report;
  (void)push_changes(ctx, kProfileId, report, false);
}

TEST(PushKill, AKillAtAnyPointOfAPushLeavesOneCopyOfEveryItemAndFolder) {
  const auto seed = static_cast<unsigned>(std::random_device{}());
  std::mt19937 random(seed);
  for (const Kind& kind : kKinds) {
    int duplicates = 0;
    int lost = 0;
    for (int run = 0; run < kRuns; ++run) {
      const std::string trial =
          std::string(kind.what) + ", seed " + std::to_string(seed) + ", run " + std::to_string(run);
      test::AccountServer server;
      HeldServer held(server, 0);
      test::TempDir dir;
      const std::string db = (dir.path() / "cofre.db").string();
      ASSERT_NO_FATAL_FAILURE(seed_vault(db, kind));

      // Killed once the server has read a random create, a random moment later.
      const auto after = static_cast<std::size_t>(std::uniform_int_distribution<int>(1, kind.count)(random));
      const auto moment = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random));
      const pid_t child = start_push_child(db, server);
      ASSERT_GT(child, 0) << trial;
      const bool reached = server.wait_for_requests_to("POST", kind.route, after, std::chrono::seconds(120));
      std::this_thread::sleep_for(moment);
      ASSERT_TRUE(test::kill_child(child)) << trial;
      ASSERT_TRUE(reached) << trial << ": the child sent fewer than " << after << " creates";
      // What the child sent before it died is all handled before the next sync.
      ASSERT_TRUE(test::wait_until([&] { return server.open_connections() == 0; })) << trial;

      auto store = store::Store::open(store::SqliteLocation{db});
      ASSERT_TRUE(store) << store.error().message();
      const SyncContext ctx{api::testing::client_for(server), *store, crypto::SecretText("token-1"), "acme"};
      ASSERT_NO_FATAL_FAILURE(fresh_sync(ctx)) << trial;

      std::map<std::string, int> on_server;
      std::set<std::string> server_ids;
      for (const auto& row : kind.folders ? held.folders() : held.items()) {
        ++on_server[row["Name"].get<std::string>()];
        server_ids.insert(row["Id"].get<std::string>());
      }
      std::set<std::string> local_ids;
      for (const auto& [id, state] : local_rows(*store, kind)) {
        EXPECT_EQ(state, SyncState::synced) << trial << ": " << id;
        local_ids.insert(id);
      }
      for (int i = 0; i < kind.count; ++i) {
        const int copies = on_server.contains(kind.name(i)) ? on_server[kind.name(i)] : 0;
        duplicates += copies > 1 ? copies - 1 : 0;
        lost += copies == 0 ? 1 : 0;
      }
      EXPECT_EQ(local_ids, server_ids) << trial;
    }
    EXPECT_EQ(duplicates, 0) << kind.what << ", seed " << seed;
    EXPECT_EQ(lost, 0) << kind.what << ", seed " << seed;
  }
}

}  // namespace
}  // namespace tessary::sync::testing
