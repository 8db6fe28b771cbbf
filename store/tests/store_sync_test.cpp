// Applying a pulled sync, caller transactions and concurrent use, on both back ends.
#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

#include "store/detail/row_writes.h"
#include "store/detail/store_access.h"
#include "tests/support/store_fixture.h"

namespace tessary::store::testing {
namespace {

using StoreSync = BackendTest;
// Tests here change rows through apply_sync or detail::begin and read them back through the
// store's own calls. None of them creates the kProfileId profile: it must exist before a test body
// runs, because a row that names an unknown profile is refused by a foreign key.
TSD_BACKEND_SUITE(StoreSync);

// Sorts the ids so that comparisons do not depend on the order list_ciphers returns. A failed
// listing is recorded as a test failure and gives an empty vector, so the caller goes on.
std::vector<std::string> ids_of(const Store& store, const std::string& pid) {
  std::vector<std::string> ids;
  auto list = store.list_ciphers(pid);
  EXPECT_TRUE(list);
  if (list) {
    for (const auto& c : *list) ids.push_back(c.id);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

// A plan that changes nothing still counts as a finished sync. The two fields are compared as
// strings, so a second clock reading a millisecond later would show up as a difference.
TEST_P(StoreSync, EmptyPlanStampsLastSyncAndUpdatedAtWithOneTime) {
  ASSERT_TRUE(store().apply_sync(kProfileId, SyncPlan{}));
  auto p = store().get_profile(kProfileId).value();
  ASSERT_TRUE(p && p->last_sync_at);
  EXPECT_EQ(*p->last_sync_at, p->updated_at);
  // 24 characters is the length of a UTC time with milliseconds, such as 2025-06-01T00:00:00.000Z.
  EXPECT_EQ(p->last_sync_at->size(), 24u);
}

TEST_P(StoreSync, PlanRemovesBeforeItWritesAndReplacesOrganizationsOnlyWhenPresent) {
  for (const char* id : {"keep", "gone", "again"}) ASSERT_TRUE(store().save_cipher(make_cipher(kProfileId, id)));
  SyncPlan first;
  // The profile id in these records is left empty. They are found under kProfileId later, so
  // apply_sync goes by its own argument and not by this field.
  first.organizations = std::vector<OrganizationRecord>{{"", "o1", "Um", "k", 0, 2}};
  first.collections = std::vector<CollectionRecord>{{"", "c1", "o1", "n"}};
  ASSERT_TRUE(store().apply_sync(kProfileId, std::move(first)));

  SyncPlan plan;
  // "again" is both removed and written: with removal first it ends up stored, while the reverse
  // order would lose it. "never-stored" shows that removing an unknown id is not an error.
  plan.deleted_cipher_ids = {"gone", "again", "never-stored"};
  CipherRecord again = make_cipher(kProfileId, "again");
  again.sync_state = SyncState::synced;
  plan.ciphers = {again, make_cipher(kProfileId, "new")};
  ASSERT_TRUE(store().apply_sync(kProfileId, std::move(plan)));
  EXPECT_EQ(ids_of(store(), kProfileId), (std::vector<std::string>{"again", "keep", "new"}));
  EXPECT_EQ(store().get_cipher(kProfileId, "again").value()->sync_state, SyncState::synced);
  // This plan left organizations and collections unset, which means "no news", so the rows of the
  // first plan stay.
  EXPECT_EQ(store().list_organizations(kProfileId)->size(), 1u);
  EXPECT_EQ(store().list_collections(kProfileId)->size(), 1u);

  SyncPlan clear;
  // A list that is present but empty means "there are none now" and clears the table for this
  // profile. Collections are unset here, so c1 stays although its organization o1 goes.
  clear.organizations = std::vector<OrganizationRecord>{};
  ASSERT_TRUE(store().apply_sync(kProfileId, std::move(clear)));
  EXPECT_TRUE(store().list_organizations(kProfileId)->empty());
  EXPECT_EQ(store().list_collections(kProfileId)->size(), 1u);
}

TEST_P(StoreSync, RemovedFolderSendsSubfoldersToTheTopAndFreesItsItems) {
  // Builds the chain F > G > H. Removing F may only touch its direct children: G moves to the top,
  // while H stays under G. The same plan also adds N under G, which must not be disturbed.
  for (auto [id, parent] :
       std::vector<std::pair<std::string, std::optional<std::string>>>{{"F", std::nullopt}, {"G", "F"}, {"H", "G"}}) {
    ASSERT_TRUE(store().save_folder(make_folder(kProfileId, id, parent)));
  }
  CipherRecord in_f = make_cipher(kProfileId, "in-f");
  in_f.folder_id = "F";
  ASSERT_TRUE(store().save_cipher(in_f));
  SyncPlan plan;
  plan.deleted_folder_ids = {"F"};
  plan.folders = {make_folder(kProfileId, "N", "G")};
  ASSERT_TRUE(store().apply_sync(kProfileId, std::move(plan)));
  std::map<std::string, std::optional<std::string>> parents;
  auto folders = store().list_folders(kProfileId);
  ASSERT_TRUE(folders);
  // Keyed by id, so the comparison ignores list order and also proves that F itself is gone.
  for (const auto& f : *folders) parents[f.id] = f.parent_id;
  EXPECT_EQ(parents, (std::map<std::string, std::optional<std::string>>{{"G", std::nullopt}, {"H", "G"}, {"N", "G"}}));
  EXPECT_EQ(store().get_cipher(kProfileId, "in-f").value()->folder_id, std::nullopt);
}

TEST_P(StoreSync, ALaterConflictForTheSameItemReplacesTheEarlierOne) {
  SyncPlan plan;
  // Both records name item "c". They are applied in plan order and an item holds one conflict, so
  // the "t2" record is the one left.
  plan.conflicts = {ConflictRecord{"", "c", make_login_data("a"), make_login_data("b"), "t1"},
                    ConflictRecord{"", "c", make_login_data("x"), make_login_data("y"), "t2"}};
  ASSERT_TRUE(store().apply_sync(kProfileId, std::move(plan)));
  auto list = store().list_conflicts(kProfileId).value();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].local_data, make_login_data("x"));
  EXPECT_EQ(list[0].detected_at, "t2");
}

// Apart from the repeated organization key the plan is valid, so that one failed INSERT has to
// undo the removal, the new cipher, the new folder and the cleared organization list. Attachment
// files are outside the database's rollback: deleting one before the commit would bring back a row
// without its bytes.
TEST_P(StoreSync, FailedPlanLeavesRowsAndAttachmentFilesAsTheyWere) {
  store().set_attachments_folder(dir_.path() / "anexos");
  ASSERT_TRUE(store().save_cipher(make_cipher(kProfileId, "doomed")));
  AttachmentBlob blob{kProfileId, "doomed", "att1", "2.f|f|f", "2.k|k|k", 3, "local", std::nullopt, ""};
  std::vector<std::uint8_t> bytes{7, 8, 9};
  ASSERT_TRUE(store().put_attachment_blob(blob, bytes));
  SyncPlan first;
  first.organizations = std::vector<OrganizationRecord>{{"", "old", "Velha", "k", 0, 2}};
  ASSERT_TRUE(store().apply_sync(kProfileId, std::move(first)));
  auto before = store().get_profile(kProfileId).value();

  SyncPlan plan;
  plan.deleted_cipher_ids = {"doomed"};
  plan.ciphers = {make_cipher(kProfileId, "fresh")};
  plan.folders = {make_folder(kProfileId, "fresh-folder")};
  // The third organization repeats the first one's key: its INSERT fails.
  plan.organizations = std::vector<OrganizationRecord>{
      {"", "o1", "A", "k", 0, 2}, {"", "o2", "B", "k", 0, 2}, {"", "o1", "C", "k", 0, 2}};
  auto applied = store().apply_sync(kProfileId, std::move(plan));
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().kind, StoreErrorKind::Db);

  EXPECT_EQ(ids_of(store(), kProfileId), (std::vector<std::string>{"doomed"}));
  EXPECT_TRUE(store().list_folders(kProfileId)->empty());
  auto orgs = store().list_organizations(kProfileId).value();
  ASSERT_EQ(orgs.size(), 1u);
  EXPECT_EQ(orgs[0].id, "old");
  // Compares the whole profile, so a failed sync may move neither last_sync_at nor updated_at.
  EXPECT_EQ(store().get_profile(kProfileId).value(), before);
  auto kept = store().get_attachment_blob(kProfileId, "att1").value();
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->second, bytes);  // the file is still there
}

TEST_P(StoreSync, SuccessfulPlanRemovesTheFilesOfRemovedItems) {
  auto folder = dir_.path() / "anexos";
  store().set_attachments_folder(folder);
  ASSERT_TRUE(store().save_cipher(make_cipher(kProfileId, "doomed")));
  AttachmentBlob blob{kProfileId, "doomed", "att1", "2.f|f|f", "2.k|k|k", 3, "local", std::nullopt, ""};
  std::vector<std::uint8_t> bytes{7, 8, 9};
  ASSERT_TRUE(store().put_attachment_blob(blob, bytes));
  // Checked before the sync, so that the file's absence afterwards can only come from the plan.
  ASSERT_TRUE(std::filesystem::exists(folder / kProfileId / "att1.tsa"));
  SyncPlan plan;
  plan.deleted_cipher_ids = {"doomed"};
  ASSERT_TRUE(store().apply_sync(kProfileId, std::move(plan)));
  EXPECT_FALSE(std::filesystem::exists(folder / kProfileId / "att1.tsa"));
  // The attachment row went with its cipher. A missing blob is a successful call holding nullopt,
  // not an error.
  EXPECT_EQ(store().get_attachment_blob(kProfileId, "att1").value(), std::nullopt);
}

TEST_P(StoreSync, CallerTransactionIsAllOrNothing) {
  {
    // The inner scope matters: leaving it without commit() destroys the transaction, and that is
    // what undoes both writes.
    auto tx = detail::begin(store());
    ASSERT_TRUE(tx) << tx.error().message();
    ASSERT_TRUE(upsert_cipher(*tx, make_cipher(kProfileId, "t1")));
    ASSERT_TRUE(upsert_folder(*tx, make_folder(kProfileId, "tf")));
  }  // dropped: rolled back
  EXPECT_TRUE(store().list_ciphers(kProfileId)->empty());
  EXPECT_TRUE(store().list_folders(kProfileId)->empty());

  auto tx = detail::begin(store());
  ASSERT_TRUE(tx);
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(upsert_cipher(*tx, make_cipher(kProfileId, "i" + std::to_string(i))));
  ASSERT_TRUE(tx->commit());
  EXPECT_EQ(store().list_ciphers(kProfileId)->size(), 20u);
}

TEST_P(StoreSync, TransactionWithAFailedStatementRefusesToCommit) {
  auto tx = detail::begin(store());
  ASSERT_TRUE(tx);
  ASSERT_TRUE(upsert_cipher(*tx, make_cipher(kProfileId, "ok")));
  // The profile id has no row, so this write fails after a good one. Commit must then refuse, or
  // "ok" would be stored as half of a broken unit.
  CipherRecord orphan = make_cipher("no-such-profile", "x");
  auto failed = upsert_cipher(*tx, orphan);  // foreign key
  ASSERT_FALSE(failed);
  auto committed = tx->commit();
  ASSERT_FALSE(committed);
  EXPECT_EQ(committed.error().kind, StoreErrorKind::Db);
  EXPECT_TRUE(store().list_ciphers(kProfileId)->empty());
  // The connection went back clean: the next operations work.
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(store().save_cipher(make_cipher(kProfileId, "n" + std::to_string(i))));
}

TEST_P(StoreSync, ACopyOfTheHandleSharesThePoolAndCloseEndsIt) {
  Store copy = store();
  EXPECT_EQ(copy.instance_id(), store().instance_id());
  EXPECT_EQ(&detail::pool(copy), &detail::pool(store()));
  // Set through the copy and read through the original: the folder belongs to the shared state,
  // not to one handle.
  copy.set_attachments_folder(dir_.path());
  EXPECT_EQ(store().attachments_folder(), std::optional<std::filesystem::path>(dir_.path()));
  // Closing one handle closes the store for its copies too; a later call on a copy returns a Db
  // error.
  store().close();
  auto after = copy.list_profiles();
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error().kind, StoreErrorKind::Db);
}

TEST_P(StoreSync, ManyThreadsShareOneStore) {
  constexpr int kThreads = 8, kEach = 15;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while earlier threads run. Failures go
    // into an atomic counter, since a fatal assertion would only leave the lambda and not the
    // test.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        std::string id = "t" + std::to_string(t) + "-" + std::to_string(i);
        if (!store().save_cipher(make_cipher(kProfileId, id))) ++failures;
        // True for i = 0, 5 and 10, so each thread mixes three syncs into its fifteen saves.
        if (i % 5 == 0) {
          SyncPlan plan;
          plan.folders = {make_folder(kProfileId, "f" + id)};
          if (!store().apply_sync(kProfileId, std::move(plan))) ++failures;
        }
        if (!store().list_ciphers(kProfileId)) ++failures;
      }
    });
  }
  // Joining comes before the checks so that the counts are final, and because destroying a
  // joinable std::thread ends the program.
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  // Ids such as "t3-7" are unique to a thread and step, so 8 * 15 = 120 rows must remain; fewer
  // would mean lost writes.
  EXPECT_EQ(store().list_ciphers(kProfileId)->size(), static_cast<std::size_t>(kThreads * kEach));
  EXPECT_LE(detail::pool(store()).size(), detail::pool(store()).options().max_connections);
}

}  // namespace
}  // namespace tessary::store::testing
