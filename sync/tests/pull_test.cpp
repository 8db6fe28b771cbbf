/*
 * Checks how a server sync answer is turned into changes for the local vault, in two layers. The
 * DecidePull tests pass JSON and local rows straight to decide_pull and inspect the plan it
 * returns, so they need neither a store nor a server. The PullTest cases run the whole path
 * instead: rows are put in a store, the server double answers GET /api/sync, and the store is read
 * back along with the report. One of them calls decide_pull and store::apply_pull separately, to
 * place local edits between the decision and the write.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "store/sync_writes.h"
#include "sync/pull.h"
#include "sync/tests/sync_fixture.h"

namespace tessary::sync::testing {
namespace {

// --- deciding a pull (no store) ------------------------------------------------

// The time the pull is decided at.
constexpr const char* kPullTime = "2025-06-10T08:00:00.000Z";

// On an error this records a non-fatal failure with its message and hands back a default
// PullDecision, so the caller's later checks still run instead of reading a result that isn't
// there. Tests that expect an error must call decide_pull themselves.
PullDecision decide(const json& answer, const std::vector<FolderRecord>& folders = {},
                    const std::vector<CipherRecord>& ciphers = {}) {
  auto decision = decide_pull(answer, kProfileId, folders, ciphers, kPullTime);
  EXPECT_TRUE(decision) << decision.error().message();
  return decision ? std::move(*decision) : PullDecision{};
}

// Matches on the id alone, so it is also true for a row the plan rewrites as a conflict or as a
// still pending change, not just for one taken from the server.
bool upserts(const PullDecision& d, const std::string& id) {
  return std::any_of(d.plan.plan.ciphers.begin(), d.plan.plan.ciphers.end(),
                     [&](const CipherRecord& c) { return c.id == id; });
}

bool removes(const PullDecision& d, const std::string& id) {
  const auto& ids = d.plan.plan.deleted_cipher_ids;
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Of the eight entries, 3, 1, 3 and -7 are enabled whole numbers and give -7, 1, 3. Type 2 is
// disabled, 4.5 is no integer, type 5 has the string "true" instead of a boolean, and
// 18446744073709551615 is 2^64 - 1, which doesn't fit in an int64_t. A bad entry is dropped
// without failing the answer.
TEST(DecidePull, EnabledPolicyTypesSortedWithoutRepeats) {
  json policies = json::array({{{"Type", 3}, {"Enabled", true}},
                               {{"Type", 1}, {"Enabled", true}},
                               {{"Type", 3}, {"Enabled", true}},
                               {{"Type", 2}, {"Enabled", false}},
                               {{"Type", 4.5}, {"Enabled", true}},
                               {{"Type", 5}, {"Enabled", "true"}},
                               {{"Type", -7}, {"Enabled", true}},
                               {{"Type", 18446744073709551615ull}, {"Enabled", true}}});
  auto d = decide(sync_answer(json::array(), json::array(), json::array(), json::array(), policies));
  EXPECT_EQ(d.policies, (std::vector<std::int64_t>{-7, 1, 3}));
  // Policies may be missing altogether and count as none, unlike the keys that
  // IncompleteAnswersDecideNothing requires.
  json no_policies = sync_answer();
  no_policies.erase("Policies");
  EXPECT_TRUE(decide(no_policies).policies.empty());
}

// An answer that is not a complete sync state must never become removals.
TEST(DecidePull, IncompleteAnswersDecideNothing) {
  // Starts from a fresh complete answer each time, so the one erased key is the sole reason for
  // the refusal.
  auto without = [](const char* key) {
    json a = sync_answer();
    a.erase(key);
    return a;
  };
  json folders_not_list = sync_answer();
  folders_not_list["Folders"] = json::object();
  // Profile is there but names no organizations, which must not be read as an account that has
  // left them all.
  json no_orgs = sync_answer();
  no_orgs["Profile"] = json::object();
  // A synced row is what a complete answer without it would remove, so there is something to lose
  // if one of these answers were accepted.
  const std::vector<CipherRecord> local{local_item(uuid(1), SyncState::synced)};
  for (const json& answer : {json::object(), json::array(), json(nullptr), without("Ciphers"), without("Folders"),
                             without("Collections"), without("Profile"), folders_not_list, no_orgs}) {
    SCOPED_TRACE(answer.dump());
    auto decision = decide_pull(answer, kProfileId, {}, local, kPullTime);
    ASSERT_FALSE(decision);
    ASSERT_TRUE(decision.error().api_error());
    EXPECT_EQ(decision.error().api_error()->kind(), api::ApiError::Kind::Decode);
  }
}

TEST(DecidePull, OrganizationsAndCollectionsAreRead) {
  // org-2 has no Key and is left out, and so is the bare 7 among the collections, while their
  // valid neighbours are still read.
  json orgs =
      json::array({{{"Id", "org-1"}, {"Key", "4.a"}, {"Name", "Acme"}, {"Type", 0}, {"Status", 2}}, {{"Id", "org-2"}}});
  json collections = json::array({{{"Id", "col-1"}, {"OrganizationId", "org-1"}, {"Name", "2.x"}}, 7});
  auto d = decide(sync_answer(json::array(), json::array(), collections, orgs));
  ASSERT_TRUE(d.plan.plan.organizations);
  ASSERT_EQ(d.plan.plan.organizations->size(), 1u);
  EXPECT_EQ(d.plan.plan.organizations->front().name, "Acme");
  ASSERT_TRUE(d.plan.plan.collections);
  ASSERT_EQ(d.plan.plan.collections->size(), 1u);
  EXPECT_EQ(d.plan.plan.collections->front().id, "col-1");
}

// Both rows have the revision the server sends, so comparing dates alone would skip them both.
// Item 2 differs only in its Edit flag and must still be written, which makes pulled 1.
TEST(DecidePull, UnchangedSyncedItemsAreNotWrittenButAnEditFlagChangeIs) {
  CipherRecord same = local_item(uuid(1), SyncState::synced);
  same.revision_date = "2025-03-01T00:00:00Z";
  CipherRecord edit_changed = local_item(uuid(2), SyncState::synced);
  edit_changed.revision_date = "2025-03-01T00:00:00Z";
  json second = server_item(uuid(2), "2025-03-01T00:00:00Z");
  second["Edit"] = false;
  auto d = decide(sync_answer(json::array({server_item(uuid(1), "2025-03-01T00:00:00Z"), second})), {},
                  {same, edit_changed});
  EXPECT_FALSE(upserts(d, uuid(1)));
  EXPECT_TRUE(upserts(d, uuid(2)));
  EXPECT_EQ(d.pulled, 1u);
}

struct ToleranceCase {
  // Empty stands for a pending row with no base revision, where nothing shows which server version
  // the edit began from.
  std::optional<std::string> base;
  const char* server;
  bool conflict;
};

TEST(DecidePull, PendingChangesStayWithinOneSecondAndConflictBeyond) {
  // The limit is inclusive and works in both directions: 1000 ms is accepted, while 1001 ms later
  // (10:00:01.001) or earlier (09:59:58.999) is a conflict. The first two cases are the same
  // instant written with and without milliseconds. A missing base is a conflict whatever the
  // server's date.
  for (const ToleranceCase& c : {ToleranceCase{"2025-02-01T10:00:00.000Z", "2025-02-01T10:00:01Z", false},
                                 ToleranceCase{"2025-02-01T10:00:00.000Z", "2025-02-01T10:00:01.000Z", false},
                                 ToleranceCase{"2025-02-01T10:00:00.000Z", "2025-02-01T10:00:01.001Z", true},
                                 ToleranceCase{"2025-02-01T10:00:00.000Z", "2025-02-01T09:59:58.999Z", true},
                                 ToleranceCase{std::nullopt, "2025-02-01T10:00:00.000Z", true}}) {
    SCOPED_TRACE(c.server);
    CipherRecord pending = local_item(uuid(1), SyncState::pending_update);
    pending.base_revision_date = c.base;
    auto d = decide(sync_answer(json::array({server_item(uuid(1), c.server)})), {}, {pending});
    EXPECT_EQ(d.conflicts, c.conflict ? 1u : 0u);
    // Within the tolerance the pending row isn't written at all, so the local edit stays as it is
    // for a later push.
    EXPECT_EQ(upserts(d, uuid(1)), c.conflict);
    EXPECT_EQ(d.plan.plan.conflicts.size(), c.conflict ? 1u : 0u);
    if (c.conflict) {
      // The conflict row keeps the user's data and takes the server's revision as its new base.
      // The matching entry in the plan's conflicts is checked by the count above.
      const CipherRecord& row = d.plan.plan.ciphers.back();
      EXPECT_EQ(row.sync_state, SyncState::conflict);
      EXPECT_EQ(row.base_revision_date, c.server);
      EXPECT_EQ(row.data, pending.data);
    }
  }
}

TEST(DecidePull, PendingItemsDropCollectionsNobodyKnows) {
  CipherRecord pending = local_item(uuid(1), SyncState::pending_update);
  // "known" is in the answer's collection list and "only-on-item" is named just by the server's
  // copy of the item; either is enough to keep an id. "gone" is in neither and is dropped.
  pending.collection_ids = {"known", "gone", "only-on-item"};
  // The same revision as the server's rules out a conflict, so the row is written only for its
  // changed collections and stays pending_update.
  pending.base_revision_date = "2025-03-01T00:00:00Z";
  json theirs = server_item(uuid(1), "2025-03-01T00:00:00Z");
  theirs["CollectionIds"] = json::array({"only-on-item"});
  json collections = json::array({{{"Id", "known"}, {"OrganizationId", "org-1"}}});
  auto d = decide(sync_answer(json::array({theirs}), json::array(), collections), {}, {pending});
  ASSERT_EQ(d.plan.plan.ciphers.size(), 1u);
  EXPECT_EQ(d.plan.plan.ciphers[0].collection_ids, (std::vector<std::string>{"known", "only-on-item"}));
  EXPECT_EQ(d.plan.plan.ciphers[0].sync_state, SyncState::pending_update);
  EXPECT_EQ(d.conflicts, 0u);
}

// The answer holds none of the six items. The personal edit turns into a pending_create without a
// base, so the user's work can be sent as a new item, but the same edit on an organization's item
// is removed. The synced and pending_delete rows go too, making removed 3. The local and
// pending_create rows are neither written nor removed.
TEST(DecidePull, ItemsGoneFromTheServerByLocalState) {
  CipherRecord personal = local_item(uuid(1), SyncState::pending_update);
  CipherRecord org_item = local_item(uuid(2), SyncState::pending_update);
  org_item.organization_id = "org-1";
  const std::vector<CipherRecord> local{personal,
                                        org_item,
                                        local_item(uuid(3), SyncState::synced),
                                        local_item(uuid(4), SyncState::pending_delete),
                                        local_item(uuid(5), SyncState::local),
                                        local_item(uuid(6), SyncState::pending_create)};
  auto d = decide(sync_answer(), {}, local);
  ASSERT_EQ(d.plan.plan.ciphers.size(), 1u);
  EXPECT_EQ(d.plan.plan.ciphers[0].id, uuid(1));
  EXPECT_EQ(d.plan.plan.ciphers[0].sync_state, SyncState::pending_create);
  EXPECT_FALSE(d.plan.plan.ciphers[0].base_revision_date);
  EXPECT_EQ(d.plan.plan.deleted_cipher_ids, (std::vector<std::string>{uuid(2), uuid(3), uuid(4)}));
  EXPECT_EQ(d.removed, 3u);
}

// The array as Name makes the first item unreadable, but its Id shows that the server still has
// item 1, so the local copy stays. The second has no Id to tie it to a row, and item 2 is removed
// as absent.
TEST(DecidePull, UnreadableServerItemsProtectTheirLocalCopyOnlyWithAnId) {
  json with_id{{"Id", uuid(1)}, {"Name", json::array()}};
  json without_id{{"Name", "2.x|y|z"}, {"Type", 1}};
  auto d = decide(sync_answer(json::array({with_id, without_id})), {},
                  {local_item(uuid(1), SyncState::synced), local_item(uuid(2), SyncState::synced)});
  EXPECT_FALSE(removes(d, uuid(1)));
  EXPECT_TRUE(removes(d, uuid(2)));
}

TEST(DecidePull, UnreadableServerItemIsLoggedAsSkipped) {
  // The capture has to exist before decide runs, or the line would be missed.
  api::testing::LogCapture log("tessary_sync::engine");
  json without_id{{"Name", "2.x|y|z"}, {"Type", 1}};
  (void)decide(sync_answer(json::array({without_id})));
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "tessary_sync::engine: item do servidor ignorado: resposta inesperada do servidor: item sem Id");
}

// Folder 1 keeps its local rename although the server sends another name. Folders 2 and 3 are
// unknown to the server but were not synced, so they stay. Only synced folder 4 is deleted and
// only folder 5 written; the entry without an Id is passed over.
TEST(DecidePull, FoldersKeepPendingLocalChanges) {
  const std::vector<FolderRecord> local{
      local_folder(uuid(1, 'f'), SyncState::pending_update), local_folder(uuid(2, 'f'), SyncState::local),
      local_folder(uuid(3, 'f'), SyncState::pending_create), local_folder(uuid(4, 'f'), SyncState::synced)};
  json server_folders = json::array(
      {server_folder(uuid(1, 'f'), "2.dGhlaXJz|aXY=|bWFj"), server_folder(uuid(5, 'f')), {{"Name", "sem id"}}});
  auto d = decide(sync_answer(json::array(), server_folders), local);
  ASSERT_EQ(d.plan.plan.folders.size(), 1u);
  EXPECT_EQ(d.plan.plan.folders[0].id, uuid(5, 'f'));
  EXPECT_EQ(d.plan.plan.deleted_folder_ids, std::vector<std::string>{uuid(4, 'f')});
}

// --- pulling into a store --------------------------------------------------------

class PullTest : public SyncStoreTest {
 protected:
  // The report belongs to the fixture, which gtest builds anew for each test, but two pulls in one
  // test share it.
  SyncResult<void> pull() { return pull_changes(ctx(), kProfileId, report); }
  store::SyncReport report;
};

TEST_P(PullTest, ServerStateReachesTheStore) {
  put(local_folder(uuid(1, 'f'), SyncState::synced));
  CipherRecord in_gone_folder = local_item(uuid(1), SyncState::synced);
  in_gone_folder.folder_id = uuid(1, 'f');
  in_gone_folder.revision_date = "2025-03-01T00:00:00Z";
  put(in_gone_folder);
  put(local_item(uuid(2), SyncState::synced));  // removed on the server
  json item1 = server_item(uuid(1), "2025-03-01T00:00:00Z");
  // The item still names folder 1, which the answer's folder list lacks. Its revision is unchanged
  // too, so the stale reference has to be cleared even though the item itself has no news.
  item1["FolderId"] = uuid(1, 'f');
  server.on("GET", "/api/sync",
            Reply::json(200, sync_answer(json::array({item1, server_item(uuid(3), "2025-03-02T00:00:00Z")}),
                                         json::array({server_folder(uuid(2, 'f'))}),
                                         json::array({{{"Id", "col-1"}, {"OrganizationId", "org-1"}}}),
                                         json::array({{{"Id", "org-1"}, {"Key", "4.k"}}}),
                                         json::array({{{"Type", 1}, {"Enabled", true}}}))));
  ASSERT_TRUE(pull());
  EXPECT_EQ(server.requests_to("GET", "/api/sync").at(0).header("X-Tenant-Slug"), "acme");
  // Only item 3 counts: item 1 has the revision already stored, and the new folder isn't included
  // in this number.
  EXPECT_EQ(report.pulled, 1u);
  EXPECT_EQ(report.removed, 1u);
  EXPECT_EQ(report.policies, std::vector<std::int64_t>{1});
  EXPECT_FALSE(item(uuid(2)));
  auto pulled = item(uuid(3));
  ASSERT_TRUE(pulled);
  EXPECT_EQ(pulled->sync_state, SyncState::synced);
  // The base starts as the server's revision, the value a later pull measures a pending edit
  // against.
  EXPECT_EQ(pulled->base_revision_date, "2025-03-02T00:00:00Z");
  EXPECT_FALSE(folder(uuid(1, 'f')));
  EXPECT_TRUE(folder(uuid(2, 'f')));
  EXPECT_FALSE(item(uuid(1))->folder_id);  // its folder is gone
  auto orgs = store().list_organizations(kProfileId);
  ASSERT_TRUE(orgs);
  ASSERT_EQ(orgs->size(), 1u);
  auto collections = store().list_collections(kProfileId);
  ASSERT_TRUE(collections);
  ASSERT_EQ(collections->size(), 1u);
}

// A 200 answer of "{}" once wiped the whole vault.
TEST_P(PullTest, AnEmptyObjectAnswerRemovesNothing) {
  put(local_item(uuid(1), SyncState::synced));
  put(local_folder(uuid(1, 'f'), SyncState::synced));
  server.on("GET", "/api/sync", Reply::json(200, json::object()));
  auto result = pull();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().api_error()->kind(), api::ApiError::Kind::Decode);
  EXPECT_TRUE(item(uuid(1)));
  EXPECT_TRUE(folder(uuid(1, 'f')));
  // Equality with a default report shows that a refused answer leaves no partial counts either.
  EXPECT_EQ(report, store::SyncReport{});
}

TEST_P(PullTest, RefusedRequestTouchesNothing) {
  put(local_item(uuid(1), SyncState::synced));
  server.on("GET", "/api/sync", Reply::json(401, json::object()));
  auto result = pull();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().api_error()->kind(), api::ApiError::Kind::Unauthorized);
  EXPECT_TRUE(item(uuid(1)));
}

TEST_P(PullTest, AConflictStaysOneRecordOverTwoPulls) {
  put(local_item(uuid(1), SyncState::pending_update));
  // The two answers are used up in order, so the first pull sees the April revision and the second
  // the May one with another name.
  server.once("GET", "/api/sync",
              Reply::json(200, sync_answer(json::array({server_item(uuid(1), "2025-04-01T00:00:00Z")}))));
  server.once(
      "GET", "/api/sync",
      Reply::json(200,
                  sync_answer(json::array({server_item(uuid(1), "2025-05-01T00:00:00Z", "2.bm92bw==|aXY=|bWFj")}))));
  ASSERT_TRUE(pull());
  EXPECT_EQ(report.conflicts, 1u);
  const auto first = conflicts();
  ASSERT_EQ(first.size(), 1u);
  ASSERT_TRUE(pull());
  EXPECT_EQ(report.conflicts, 1u);
  const auto second = conflicts();
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].server_data.name, "2.bm92bw==|aXY=|bWFj");
  // Equal times are allowed because both pulls may fall within the same clock reading.
  EXPECT_GE(second[0].detected_at, first[0].detected_at);
  auto row = item(uuid(1));
  EXPECT_EQ(row->sync_state, SyncState::conflict);
  // The base moves on with each server version, so the single conflict record and the row both
  // refer to the latest one.
  EXPECT_EQ(row->base_revision_date, "2025-05-01T00:00:00Z");
}

// An edit made while the pull was deciding must survive its transaction.
TEST_P(PullTest, EditsMadeDuringThePullAreNotOverwritten) {
  put(local_item(uuid(1), SyncState::synced));
  put(local_item(uuid(2), SyncState::synced));
  put(local_item(uuid(3), SyncState::synced));
  // This snapshot is what the decision rests on; the writes below make it out of date before the
  // plan is applied.
  auto before = store().list_ciphers(kProfileId);
  ASSERT_TRUE(before);
  json answer = sync_answer(
      json::array({server_item(uuid(1), "2025-06-01T00:00:00Z"), server_item(uuid(3), "2025-06-01T00:00:00Z")}));
  auto decision = decide_pull(answer, kProfileId, {}, *before, kPullTime);
  ASSERT_TRUE(decision);

  // Meanwhile the user edits item 1 and deletes item 2 locally.
  CipherRecord edited = *item(uuid(1));
  edited.data.name = "2.ZWRpdGFkbw==|aXY=|bWFj";
  edited.sync_state = SyncState::pending_update;
  edited.updated_at = "2025-06-01T00:00:05.000Z";
  put(edited);
  CipherRecord deleted = *item(uuid(2));
  deleted.sync_state = SyncState::pending_delete;
  deleted.updated_at = "2025-06-01T00:00:06.000Z";
  put(deleted);

  auto applied = store::apply_pull(store(), kProfileId, std::move(decision->plan));
  ASSERT_TRUE(applied) << applied.error().message();
  // One skip is the planned write of item 1, the other the planned removal of item 2, which the
  // answer lacks. Item 3 didn't change in between and is still updated, so the check works row by
  // row and doesn't drop the whole plan.
  EXPECT_EQ(applied->skipped_ciphers, 2u);
  EXPECT_EQ(*item(uuid(1)), edited);
  EXPECT_EQ(item(uuid(2))->sync_state, SyncState::pending_delete);
  EXPECT_EQ(item(uuid(3))->revision_date, "2025-06-01T00:00:00Z");
}

// The plan both inserts item 2 and removes item 1. With the insert failing, item 1 must still be
// there, so a removal can't take effect without the writes that belong with it.
TEST_P(PullTest, FailedWriteLeavesEverythingAsItWas) {
  put(local_item(uuid(1), SyncState::synced));
  server.on("GET", "/api/sync",
            Reply::json(200, sync_answer(json::array({server_item(uuid(2), "2025-06-01T00:00:00Z")}))));
  fail_on("ciphers", "INSERT");
  auto result = pull();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), SyncError::Kind::Store);
  EXPECT_TRUE(item(uuid(1)));
  EXPECT_FALSE(item(uuid(2)));
}

TSD_BACKEND_SUITE(PullTest);

}  // namespace
}  // namespace tessary::sync::testing
