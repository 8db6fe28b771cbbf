// The sync engine's store writes: id replacements, the guarded pull, the
// push's conflict record and the last-sync stamp, on both back ends.
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "store/sync_writes.h"
#include "tests/support/store_fixture.h"

namespace tessary::store::testing {
namespace {

using SyncWrites = BackendTest;
// Each test stores some rows, calls a write from sync_writes.h or a grouped save, and compares
// whole records afterwards. Where a write must fail halfway, fail_on makes a chosen statement on
// one table fail, or a row names a profile that does not exist.
TSD_BACKEND_SUITE(SyncWrites);

constexpr const char* kLater = "2025-06-01T00:00:00.000Z";

// Only builds the record; the caller saves it. Tests call it again with the same id to get the
// expected row, so two calls with equal arguments must give equal records, updated_at included.
CipherRecord stored_cipher(const std::string& id, SyncState state = SyncState::synced) {
  CipherRecord c = make_cipher(kProfileId, id);
  c.sync_state = state;
  return c;
}

// The server's newer copy of an item, as a pull writes it.
CipherRecord pulled(const std::string& id) {
  // Starts from the synced record, so only the name and the revision date differ from what
  // stored_cipher gives for the same id.
  CipherRecord c = stored_cipher(id);
  c.data.name = "2.cHV4YWRv|iv|mac";
  c.revision_date = kLater;
  return c;
}

// Looks through the whole list for the id. A failed listing also ends in nullopt, but it is
// recorded as a test failure first, so it cannot pass for a missing folder unnoticed.
std::optional<FolderRecord> folder_of(const Store& store, const std::string& id) {
  auto all = store.list_folders(kProfileId);
  EXPECT_TRUE(all) << all.error().message();
  if (all) {
    for (auto& f : *all) {
      if (f.id == id) return f;
    }
  }
  return std::nullopt;
}

// The outer result tells whether the query worked, the inner optional whether the row exists. Only
// the outer one is checked here, because several tests expect a missing row.
std::optional<CipherRecord> cipher_of(const Store& store, const std::string& id) {
  auto found = store.get_cipher(kProfileId, id);
  EXPECT_TRUE(found) << found.error().message();
  return found ? *found : std::nullopt;
}

// Runs in three steps: note how each row looked when it was read, change some rows as a user
// would, then apply the plan. The guard works row by row, so untouched rows take the server's copy
// while changed ones keep the user's.
TEST_P(SyncWrites, ApplyPullDropsOnlyTheWritesOfRowsChangedSinceTheyWereRead) {
  for (const char* id : {"same", "edited", "restated", "deleted", "doomed-same", "doomed-edited"}) {
    ASSERT_TRUE(store().save_cipher(stored_cipher(id)));
  }
  for (const char* id : {"f-same", "f-edited", "f-doomed-changed"}) {
    ASSERT_TRUE(store().save_folder(make_folder(kProfileId, id)));
  }
  PullPlan pull;
  for (const char* id : {"same", "edited", "restated", "deleted", "doomed-same", "doomed-edited"}) {
    const CipherRecord c = stored_cipher(id);
    // The note is the state and updated_at of a freshly built record. It matches the stored row
    // because save_cipher keeps the updated_at it is given.
    pull.ciphers_seen[id] = CipherSeen{c.sync_state, c.updated_at};
  }
  // nullopt notes that no row had this id at read time. A row found there later counts as changed,
  // just like an edited one.
  pull.ciphers_seen["appeared"] = std::nullopt;
  for (const char* id : {"f-same", "f-edited", "f-doomed-changed"}) pull.folders_seen[id] = SyncState::synced;
  for (const char* id : {"same", "edited", "restated", "deleted", "appeared"}) pull.plan.ciphers.push_back(pulled(id));
  pull.plan.deleted_cipher_ids = {"doomed-same", "doomed-edited"};
  // One conflict belongs to a write that goes through and one to a write that is dropped. The
  // second must be dropped with its cipher, or the list would show a conflict for an item the pull
  // left alone.
  for (const char* id : {"same", "edited"}) {
    pull.plan.conflicts.push_back(
        ConflictRecord{kProfileId, id, make_login_data("2.l|l|l"), make_login_data("2.s|s|s"), kLater});
  }
  for (const char* id : {"f-same", "f-edited"}) {
    FolderRecord f = make_folder(kProfileId, id);
    f.name = "2.cmVub21lYWRh|iv|mac";
    pull.plan.folders.push_back(f);
  }
  pull.plan.deleted_folder_ids = {"f-doomed-changed"};

  // Meanwhile the user works on the vault.
  CipherRecord edited = stored_cipher("edited", SyncState::pending_update);
  edited.updated_at = "2025-06-01T00:00:05.000Z";
  ASSERT_TRUE(store().save_cipher(edited));
  // A guard that compared only times would miss this change and overwrite the pending deletion
  // with the server's copy.
  CipherRecord restated = stored_cipher("restated", SyncState::pending_delete);
  ASSERT_TRUE(store().save_cipher(restated));  // same updated_at, new state
  // The row was there when read and is gone now. Writing the pulled copy would bring back an item
  // the user removed.
  ASSERT_TRUE(store().delete_cipher(kProfileId, "deleted"));
  CipherRecord appeared = stored_cipher("appeared", SyncState::pending_create);
  ASSERT_TRUE(store().save_cipher(appeared));
  CipherRecord doomed_edited = stored_cipher("doomed-edited", SyncState::pending_update);
  doomed_edited.updated_at = "2025-06-01T00:00:07.000Z";
  ASSERT_TRUE(store().save_cipher(doomed_edited));
  // Only the state changes and the name stays, and that is enough for the folder guard to leave
  // the row alone.
  FolderRecord f_edited = make_folder(kProfileId, "f-edited");
  f_edited.sync_state = SyncState::pending_update;
  ASSERT_TRUE(store().save_folder(f_edited));
  FolderRecord f_doomed = make_folder(kProfileId, "f-doomed-changed");
  f_doomed.sync_state = SyncState::pending_update;
  ASSERT_TRUE(store().save_folder(f_doomed));

  auto applied = apply_pull(store(), kProfileId, std::move(pull));
  ASSERT_TRUE(applied) << applied.error().message();
  // The skipped ones are "edited", "restated", "deleted", "appeared" and "doomed-edited". The
  // conflict dropped along with "edited" is not counted.
  EXPECT_EQ(applied->skipped_ciphers, 5u);  // four writes and one removal
  // One write, "f-edited", and one removal, "f-doomed-changed".
  EXPECT_EQ(applied->skipped_folders, 2u);

  EXPECT_EQ(cipher_of(store(), "same"), pulled("same"));
  EXPECT_EQ(cipher_of(store(), "edited"), edited);
  EXPECT_EQ(cipher_of(store(), "restated"), restated);
  EXPECT_EQ(cipher_of(store(), "deleted"), std::nullopt);
  EXPECT_EQ(cipher_of(store(), "appeared"), appeared);
  EXPECT_EQ(cipher_of(store(), "doomed-same"), std::nullopt);
  EXPECT_EQ(cipher_of(store(), "doomed-edited"), doomed_edited);
  auto conflicts = store().list_conflicts(kProfileId).value();
  ASSERT_EQ(conflicts.size(), 1u);
  EXPECT_EQ(conflicts[0].cipher_id, "same");
  EXPECT_EQ(folder_of(store(), "f-same")->name, "2.cmVub21lYWRh|iv|mac");
  EXPECT_EQ(folder_of(store(), "f-edited"), f_edited);
  EXPECT_EQ(folder_of(store(), "f-doomed-changed"), f_doomed);
  // Only a whole successful run stamps the profile.
  EXPECT_EQ(store().get_profile(kProfileId).value()->last_sync_at, std::nullopt);
}

TEST_P(SyncWrites, FailedApplyPullLeavesEveryRowAsItWas) {
  ASSERT_TRUE(store().save_cipher(stored_cipher("doomed")));
  PullPlan pull;
  // The note has to match the stored row. Otherwise the guard would skip the removal and the row
  // would survive without any rollback.
  pull.ciphers_seen["doomed"] = CipherSeen{SyncState::synced, stored_cipher("doomed").updated_at};
  pull.folders_seen["f-new"] = std::nullopt;
  pull.plan.deleted_cipher_ids = {"doomed"};
  pull.plan.folders = {make_folder(kProfileId, "f-new")};
  fail_on("folders", "INSERT");  // after the removal in the same transaction
  auto applied = apply_pull(store(), kProfileId, std::move(pull));
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().kind, StoreErrorKind::Db);
  // The removal ran before the failing INSERT, so finding the row unchanged proves that both were
  // in one transaction.
  EXPECT_EQ(cipher_of(store(), "doomed"), stored_cipher("doomed"));
  EXPECT_EQ(folder_of(store(), "f-new"), std::nullopt);
}

// Two kinds of reference point at a folder: the parent_id of a subfolder and the folder_id of an
// item. Both must follow the new id; a plain removal of the old row would lose the user's
// arrangement.
TEST_P(SyncWrites, ReplaceFolderIdMovesItsItemsAndSubfoldersToTheNewId) {
  ASSERT_TRUE(store().save_folder(make_folder(kProfileId, "local-f")));
  ASSERT_TRUE(store().save_folder(make_folder(kProfileId, "child", "local-f")));
  CipherRecord inside = stored_cipher("inside");
  inside.folder_id = "local-f";
  ASSERT_TRUE(store().save_cipher(inside));
  FolderRecord server = make_folder(kProfileId, "server-f");
  server.revision_date = kLater;

  ASSERT_TRUE(replace_folder_id(store(), kProfileId, "local-f", server));
  EXPECT_EQ(folder_of(store(), "local-f"), std::nullopt);
  // The stored row equals the server's record in full, not just in its id.
  EXPECT_EQ(folder_of(store(), "server-f"), server);
  EXPECT_EQ(folder_of(store(), "child")->parent_id, "server-f");
  EXPECT_EQ(cipher_of(store(), "inside")->folder_id, "server-f");
}

TEST_P(SyncWrites, ReplaceCipherIdTakesItsAttachmentRowsAlong) {
  ASSERT_TRUE(store().save_cipher(stored_cipher("local-c", SyncState::pending_create)));
  // The attachment is still waiting for upload, so losing its row while the cipher changes id
  // would lose the pending work.
  ASSERT_TRUE(store().put_attachment_blob(AttachmentBlob{kProfileId, "local-c", "a1", "a1.txt", "2.k|k|k", 3,
                                                         attachment_state::pending_upload, std::nullopt, ""},
                                          std::vector<std::uint8_t>{1, 2, 3}));
  CipherRecord server = pulled("server-c");

  ASSERT_TRUE(replace_cipher_id(store(), kProfileId, "local-c", server));
  EXPECT_EQ(cipher_of(store(), "local-c"), std::nullopt);
  EXPECT_EQ(cipher_of(store(), "server-c"), server);
  // Empty under the old id and present under the new one: the row was moved, neither copied nor
  // dropped.
  EXPECT_TRUE(store().list_attachment_blobs(kProfileId, std::string("local-c"))->empty());
  auto moved = store().list_attachment_blobs(kProfileId, std::string("server-c")).value();
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].attachment_id, "a1");
}

TEST_P(SyncWrites, FailedIdReplacementKeepsTheOldRow) {
  ASSERT_TRUE(store().save_folder(make_folder(kProfileId, "local-f")));
  CipherRecord local = stored_cipher("local-c", SyncState::pending_create);
  // Puts the item inside the folder whose replacement will fail. If the references had moved
  // before the failure and stayed moved, the full comparison of this record below would show it.
  local.folder_id = "local-f";
  ASSERT_TRUE(store().save_cipher(local));
  // Both failures are set up at once, since the two replacements are separate calls and each needs
  // its own failing INSERT.
  fail_on("folders", "INSERT");
  fail_on("ciphers", "INSERT");

  auto folder = replace_folder_id(store(), kProfileId, "local-f", make_folder(kProfileId, "server-f"));
  ASSERT_FALSE(folder);
  auto cipher = replace_cipher_id(store(), kProfileId, "local-c", pulled("server-c"));
  ASSERT_FALSE(cipher);
  EXPECT_EQ(folder_of(store(), "local-f"), make_folder(kProfileId, "local-f"));
  EXPECT_EQ(folder_of(store(), "server-f"), std::nullopt);
  EXPECT_EQ(cipher_of(store(), "local-c"), local);
  EXPECT_EQ(cipher_of(store(), "server-c"), std::nullopt);
}

// A vault from before the create mark gains it at open with its rows as
// they were; the mark outlives an edit of the row and leaves with the row
// once the server's copy replaces it.
TEST_P(SyncWrites, AVaultFromBeforeTheCreateMarkGainsItAndKeepsItsRows) {
  const CipherRecord local = stored_cipher("local-c", SyncState::pending_create);
  ASSERT_TRUE(store().save_cipher(local));
  // Takes the schema back one step: with both the column and its version row gone, the next open
  // has to run that migration again.
  exec(store(), "ALTER TABLE ciphers DROP COLUMN create_sent_name");
  exec(store(), "DELETE FROM schema_migrations WHERE version = 6");
  Store old = reopen();
  // One version row was deleted above, so a count of 7 after reopening shows that the migration
  // was recorded again.
  EXPECT_EQ(count(old, "SELECT COUNT(*) FROM schema_migrations"), 7);
  EXPECT_EQ(cipher_of(old, "local-c"), local);
  EXPECT_TRUE(list_sent_creates(old, kProfileId).value().empty());

  // The mark stores the name that was sent. It is passed in, not looked up later, so it can differ
  // from the row's current name.
  ASSERT_TRUE(mark_create_sent(old, kProfileId, "local-c", local.data.name));
  CipherRecord edited = local;
  edited.data.name = "2.ZWRpdGFkbw==|iv|mac";
  ASSERT_TRUE(old.save_cipher(edited));
  using Marks = std::unordered_map<std::string, std::string>;
  // The row now has the edited name, yet the mark still gives the first one. save_cipher must
  // therefore leave the mark's column alone when it updates a row.
  EXPECT_EQ(list_sent_creates(old, kProfileId).value(), (Marks{{"local-c", local.data.name}}));
  ASSERT_TRUE(replace_cipher_id(old, kProfileId, "local-c", pulled("server-c")));
  EXPECT_TRUE(list_sent_creates(old, kProfileId).value().empty());
}

// Folders gain the same mark at open (a vault from before it keeps its
// rows). An adoption takes the server's id, name, revision and state, keeps
// the parent and collection the row now has, and moves what pointed at the
// old id; a row changed since it was decided (renamed, deleted, marked
// anew) is left for the next sync.
TEST_P(SyncWrites, AFolderCreateMarkIsGainedAtOpenAndAdoptionMovesWhatPointsAtTheFolder) {
  // "parent-f" is never saved as a folder; the row simply carries the id, which is enough to check
  // later that adoption keeps it.
  FolderRecord sent = make_folder(kProfileId, "local-f", "parent-f");
  sent.sync_state = SyncState::pending_create;
  ASSERT_TRUE(store().save_folder(sent));
  exec(store(), "ALTER TABLE folders DROP COLUMN create_sent_name");
  exec(store(), "DELETE FROM schema_migrations WHERE version = 7");
  Store old = reopen();
  EXPECT_EQ(count(old, "SELECT COUNT(*) FROM schema_migrations"), 7);
  EXPECT_EQ(folder_of(old, "local-f"), sent);
  EXPECT_TRUE(list_sent_folder_creates(old, kProfileId).value().empty());

  ASSERT_TRUE(mark_folder_create_sent(old, kProfileId, "local-f", sent.name));
  FolderRecord child = make_folder(kProfileId, "child-f", "local-f");
  ASSERT_TRUE(old.save_folder(child));
  CipherRecord inside = stored_cipher("c1", SyncState::synced);
  inside.folder_id = "local-f";
  ASSERT_TRUE(old.save_cipher(inside));
  // A second marked folder, whose adoption will be refused. It shows that one stale entry does not
  // hold back the others in the same call.
  FolderRecord changed = make_folder(kProfileId, "renamed-f");
  changed.sync_state = SyncState::pending_create;
  ASSERT_TRUE(old.save_folder(changed));
  ASSERT_TRUE(mark_folder_create_sent(old, kProfileId, "renamed-f", changed.name));
  using Marks = std::unordered_map<std::string, std::string>;
  EXPECT_EQ(list_sent_folder_creates(old, kProfileId).value(),
            (Marks{{"local-f", sent.name}, {"renamed-f", changed.name}}));

  FolderRecord server = sent;
  server.id = "server-f";
  // A value that must not reach the row: the expected record below has "parent-f" instead.
  server.parent_id = "ignored";
  server.revision_date = kLater;
  server.sync_state = SyncState::synced;
  FolderRecord other = changed;
  other.id = "server-g";
  other.sync_state = SyncState::synced;
  // Each entry holds the local id, the row as it was when the adoption was decided, the name that
  // was sent and the server's record. In the second entry the noted name differs from the stored
  // one, so the row counts as changed even though its state and its mark still match.
  const std::vector<AdoptedFolderCreate> adopted{
      {"local-f", FolderSeen{SyncState::pending_create, sent.name}, sent.name, server},
      {"renamed-f", FolderSeen{SyncState::pending_create, "2.before-rename|iv|mac"}, changed.name, other}};
  // The result lists the old local ids that were adopted, so a caller can tell which entries were
  // left out.
  EXPECT_EQ(adopt_sent_folder_creates(old, kProfileId, adopted).value(), std::vector<std::string>{"local-f"});

  FolderRecord expected = server;
  expected.parent_id = "parent-f";
  EXPECT_EQ(folder_of(old, "server-f"), expected);
  EXPECT_EQ(folder_of(old, "local-f"), std::nullopt);
  EXPECT_EQ(folder_of(old, "child-f")->parent_id, "server-f");
  EXPECT_EQ(cipher_of(old, "c1")->folder_id, "server-f");
  EXPECT_EQ(folder_of(old, "renamed-f"), changed);
  // The adopted folder's mark is gone, while the skipped one keeps its mark and can still be
  // matched by a later sync.
  EXPECT_EQ(list_sent_folder_creates(old, kProfileId).value(), (Marks{{"renamed-f", changed.name}}));
}

TEST_P(SyncWrites, FailedConflictRecordLeavesTheItemAsItWas) {
  CipherRecord local = stored_cipher("c1", SyncState::pending_update);
  ASSERT_TRUE(store().save_cipher(local));
  // The same item with only its state moved to conflict. If this write outlived the failed record,
  // the item would be in conflict with nothing to show for it.
  CipherRecord row = local;
  row.sync_state = SyncState::conflict;
  const ConflictRecord record{kProfileId, "c1", local.data, make_login_data("2.s|s|s"), kLater};

  fail_on("conflicts", "INSERT");
  ASSERT_FALSE(record_conflict(store(), kProfileId, row, record));
  EXPECT_EQ(cipher_of(store(), "c1"), local);
  EXPECT_TRUE(store().list_conflicts(kProfileId)->empty());
}

TEST_P(SyncWrites, RecordConflictWritesTheRowAndItsRecordWithoutTheStamp) {
  // This row is not saved beforehand, so record_conflict must be able to insert it as well as
  // update it.
  CipherRecord row = stored_cipher("c1", SyncState::conflict);
  const ConflictRecord record{kProfileId, "c1", row.data, make_login_data("2.s|s|s"), kLater};
  ASSERT_TRUE(record_conflict(store(), kProfileId, row, record));
  EXPECT_EQ(cipher_of(store(), "c1"), row);
  EXPECT_EQ(store().list_conflicts(kProfileId).value(), std::vector<ConflictRecord>{record});
  EXPECT_EQ(store().get_profile(kProfileId).value()->last_sync_at, std::nullopt);
}

TEST_P(SyncWrites, MarkSyncedStampsLastSyncAndUpdatedAtWithOneTime) {
  // The stamp is a call of its own: apply_pull and record_conflict leave last_sync_at unset, so a
  // run that stops halfway does not look finished.
  ASSERT_TRUE(mark_synced(store(), kProfileId));
  auto p = store().get_profile(kProfileId).value();
  ASSERT_TRUE(p && p->last_sync_at);
  EXPECT_EQ(*p->last_sync_at, p->updated_at);
  EXPECT_EQ(p->last_sync_at->size(), 24u);
}

TEST_P(SyncWrites, SaveFoldersAndCiphersIsAllOrNothing) {
  const std::vector<FolderRecord> folders{make_folder(kProfileId, "f1"), make_folder(kProfileId, "f2")};
  // The bad cipher comes last, after two good folders and a good cipher. All three must disappear
  // when it fails, which separate saves would not achieve.
  std::vector<CipherRecord> ciphers{make_cipher(kProfileId, "c1"), make_cipher("no-such-profile", "c2")};
  ASSERT_FALSE(store().save_folders_and_ciphers(folders, ciphers));  // foreign key on the last row
  EXPECT_TRUE(store().list_folders(kProfileId)->empty());
  EXPECT_TRUE(store().list_ciphers(kProfileId)->empty());

  // Without the bad record the same input goes through, so nothing of the failed attempt stands in
  // its way.
  ciphers.pop_back();
  ASSERT_TRUE(store().save_folders_and_ciphers(folders, ciphers));
  EXPECT_EQ(store().list_folders(kProfileId)->size(), 2u);
  EXPECT_EQ(store().list_ciphers(kProfileId).value(), ciphers);
}

}  // namespace
}  // namespace tessary::store::testing
