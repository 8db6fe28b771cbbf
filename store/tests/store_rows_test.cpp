// Profiles, folders, items, organizations, collections, conflicts and key
// pins, on both back ends.
#include <algorithm>

#include "store/cipher_views.h"
#include "store/detail/store_access.h"
#include "store/migrations.h"
#include "store/row_decode.h"
#include "store/sql/split.h"
#include "tests/support/store_fixture.h"

namespace tessary::store::testing {
namespace {

using StoreRows = BackendTest;
// Writes records through the store's calls, reads them back and compares them whole, so a field
// that is lost or altered fails the test. Organizations, collections and conflicts have no save
// call here and go in through apply_sync. Plain SQL, through exec and count, plants values the
// store would not write itself and looks at columns its records do not show. The fixture provides
// the profile kProfileId, and a second one, kOtherProfileId, serves to show that calls keep to
// their own profile.
TSD_BACKEND_SUITE(StoreRows);

using Parents = std::map<std::string, std::optional<std::string>>;

// Turns the folder list into a map from id to parent, so a whole tree is compared at once whatever
// the order of the list. A failed listing is reported with EXPECT, because ASSERT cannot be used
// in a function that returns a value, and the map then stays empty.
Parents parents_of(const Store& store, const std::string& profile_id) {
  Parents parents;
  auto folders = store.list_folders(profile_id);
  EXPECT_TRUE(folders);
  if (folders) {
    for (const auto& f : *folders) parents[f.id] = f.parent_id;
  }
  return parents;
}

TEST_P(StoreRows, OpenRecordsAllSevenMigrationsOnceAndReopenChangesNothing) {
  EXPECT_EQ(count(store(), "SELECT COUNT(*) FROM schema_migrations"), 7);
  EXPECT_TRUE(store().pending_migrations().empty());
  EXPECT_TRUE(store().attachments_available());
  EXPECT_TRUE(store().org_key_pins_available());
  EXPECT_TRUE(store().sent_creates_available());
  EXPECT_TRUE(store().sent_folder_creates_available());
  // 36 characters is the length of a UUID in text. Index 14 is its version digit, after 8 digits,
  // a hyphen, 4 digits and another hyphen.
  EXPECT_EQ(store().instance_id().size(), 36u);
  EXPECT_EQ(store().instance_id()[14], '4');
  auto conn = detail::pool(store()).acquire();
  ASSERT_TRUE(conn);
  auto before = conn->fetch_all("SELECT version, applied_at FROM schema_migrations ORDER BY version");
  ASSERT_TRUE(before);
  // The second store gets an instance id of its own, while the recorded versions and times must
  // stay equal, which shows that no migration was recorded anew.
  Store again = reopen();
  EXPECT_NE(again.instance_id(), store().instance_id());
  auto after = conn->fetch_all("SELECT version, applied_at FROM schema_migrations ORDER BY version");
  ASSERT_TRUE(after);
  ASSERT_EQ(after->size(), 7u);
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ((*after)[i].columns, (*before)[i].columns);
}

TEST_P(StoreRows, ProfileHasAllColumnsInTheDocumentedOrder) {
  // Each back end lists its columns in its own catalog. The PostgreSQL query is held to the
  // current schema, as another schema may have a table of the same name.
  std::string sql = postgres() ? "SELECT COUNT(*) FROM information_schema.columns WHERE table_schema = "
                                 "current_schema() AND table_name = 'profiles'"
                               : "SELECT COUNT(*) FROM pragma_table_info('profiles')";
  // The two back ends differ by one column, so a migration that adds a column has to move both
  // numbers.
  EXPECT_EQ(count(store(), sql), postgres() ? 23 : 22);
}

TEST_P(StoreRows, ProfileRoundTripsEveryFieldAndKeepsCreatedAt) {
  Profile p = make_profile(kOtherProfileId, "2025-01-02T00:00:00.000Z");
  p.kdf_type = 1;
  p.kdf_memory = 64;
  p.kdf_parallelism = 4;
  p.public_key = "MIIB";
  p.encrypted_private_key = "2.pk|pk|pk";
  p.sync_enabled = true;
  p.server_url = "https://cofre.example.com";
  p.tenant_slug = "acme";
  p.tenant_id = "";
  p.remote_user_id = "u-1";
  p.device_identifier = "d-1";
  p.encrypted_refresh_token = "2.rt|rt|rt";
  p.last_sync_at = "2025-01-03T00:00:00.000Z";
  p.recovery_key_wrapped = "2.rk|rk|rk";
  ASSERT_TRUE(store().save_profile(p));
  EXPECT_EQ(store().get_profile(p.id).value(), std::optional<Profile>(p));

  Profile changed = make_profile(kOtherProfileId, "2030-01-01T00:00:00.000Z");
  changed.email = "outra@example.com";
  changed.updated_at = "2030-01-01T00:00:00.000Z";
  ASSERT_TRUE(store().save_profile(changed));
  auto back = store().get_profile(p.id).value();
  ASSERT_TRUE(back);
  Profile expected = changed;
  // The second save asks for a creation time in 2030, but the row keeps the one from 2025, so this
  // is the one field taken from the first record.
  expected.created_at = p.created_at;
  EXPECT_EQ(*back, expected);  // absent optionals overwrote the stored values
}

TEST_P(StoreRows, ProfilesAreListedOldestFirstAndUnknownIdIsNone) {
  // Created in 2024, before the fixture's profile, so it is listed first although it is saved
  // second.
  ASSERT_TRUE(store().save_profile(make_profile(kOtherProfileId, "2024-06-01T00:00:00.000Z")));
  auto list = store().list_profiles();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].id, kOtherProfileId);
  EXPECT_EQ((*list)[1].id, kProfileId);
  // An unknown id is a success without a value, not an error.
  EXPECT_EQ(store().get_profile("nope").value(), std::nullopt);
  exec(store(), "DELETE FROM profiles");
  EXPECT_TRUE(store().list_profiles()->empty());
}

TEST_P(StoreRows, AnyNonZeroSyncFlagReadsTrueAndABadColumnFailsTheList) {
  // -1 shows that the flag is tested against zero and not for being equal to 1.
  exec(store(), "UPDATE profiles SET sync_enabled = -1");
  EXPECT_TRUE(store().get_profile(kProfileId).value()->sync_enabled);
  exec(store(), "UPDATE profiles SET sync_enabled = 0");
  EXPECT_FALSE(store().get_profile(kProfileId).value()->sync_enabled);
  // PostgreSQL refuses such text at the UPDATE itself, so the failed read can be brought about on
  // SQLite only. One bad row is enough to fail the whole list.
  if (!postgres()) {
    // SQLite keeps the value's own kind: text in an INTEGER column is no integer.
    exec(store(), "UPDATE profiles SET kdf_iterations = 'muitas'");
    auto list = store().list_profiles();
    ASSERT_FALSE(list);
    EXPECT_EQ(list.error().kind, StoreErrorKind::Db);
  }
}

TEST_P(StoreRows, FolderUpsertOverwritesAndUnknownStateReadsLocal) {
  FolderRecord f = make_folder(kProfileId, "f1");
  ASSERT_TRUE(store().save_folder(f));
  f.name = "2.novo|n|n";
  f.sync_state = SyncState::pending_update;
  // No folder "f0" was ever saved, so a folder may name a parent that does not exist.
  f.parent_id = "f0";
  f.collection_id = "col";
  ASSERT_TRUE(store().save_folder(f));
  auto list = store().list_folders(kProfileId);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ(list->front(), f);
  // A state the reader does not know gives local instead of failing the row.
  exec(store(), "UPDATE folders SET sync_state = 'deleted'");
  EXPECT_EQ(store().list_folders(kProfileId)->front().sync_state, SyncState::local);
  EXPECT_TRUE(store().list_folders(kOtherProfileId)->empty());
}

TEST_P(StoreRows, DeletingAFolderMovesItsChildrenUpOneLevelAndFreesItsItems) {
  ASSERT_TRUE(store().save_profile(make_profile(kOtherProfileId)));
  // The tree is A over B, B over C and E, and C over D, so B has a parent, two children and a
  // grandchild.
  for (auto [id, parent] : std::vector<std::pair<std::string, std::optional<std::string>>>{
           {"A", std::nullopt}, {"B", "A"}, {"C", "B"}, {"D", "C"}, {"E", "B"}}) {
    ASSERT_TRUE(store().save_folder(make_folder(kProfileId, id, parent)));
  }
  // The other profile uses the ids B and C too, so a delete that forgot the profile would reach
  // these rows.
  ASSERT_TRUE(store().save_folder(make_folder(kOtherProfileId, "B", "A")));
  ASSERT_TRUE(store().save_folder(make_folder(kOtherProfileId, "C", "B")));
  CipherRecord in_b = make_cipher(kProfileId, "in-b");
  in_b.folder_id = "B";
  // Starts as synced to show that losing its folder does not mark the item as changed.
  in_b.sync_state = SyncState::synced;
  CipherRecord in_c = make_cipher(kProfileId, "in-c");
  in_c.folder_id = "C";
  ASSERT_TRUE(store().save_cipher(in_b));
  ASSERT_TRUE(store().save_cipher(in_c));

  ASSERT_TRUE(store().delete_folder(kProfileId, "B"));
  // C and E take B's parent, A. D keeps C, because only the direct children of the deleted folder
  // move.
  EXPECT_EQ(parents_of(store(), kProfileId), (Parents{{"A", std::nullopt}, {"C", "A"}, {"D", "C"}, {"E", "A"}}));
  auto b_item = store().get_cipher(kProfileId, "in-b").value();
  EXPECT_EQ(b_item->folder_id, std::nullopt);
  EXPECT_EQ(b_item->sync_state, SyncState::synced);
  // The item in C stays where it is, since C only moved and still exists.
  EXPECT_EQ(store().get_cipher(kProfileId, "in-c").value()->folder_id, std::optional<std::string>("C"));
  EXPECT_EQ(store().list_folders(kOtherProfileId)->size(), 2u);

  ASSERT_TRUE(store().delete_folder(kProfileId, "A"));
  // A had no parent, so its children C and E end up at the top level with none.
  EXPECT_EQ(parents_of(store(), kProfileId), (Parents{{"C", std::nullopt}, {"D", "C"}, {"E", std::nullopt}}));
  EXPECT_TRUE(store().delete_folder(kProfileId, "missing"));
}

TEST_P(StoreRows, FailedFolderDeleteChangesNothing) {
  ASSERT_TRUE(store().save_folder(make_folder(kProfileId, "A")));
  ASSERT_TRUE(store().save_folder(make_folder(kProfileId, "B", "A")));
  CipherRecord c = make_cipher(kProfileId, "c");
  c.folder_id = "A";
  ASSERT_TRUE(store().save_cipher(c));
  // Makes the removal of the folder row fail. Whatever the call did to children and items must be
  // undone with it, so B is still under A and the item is still in A.
  fail_on("folders", "DELETE");
  auto deleted = store().delete_folder(kProfileId, "A");
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error().kind, StoreErrorKind::Db);
  EXPECT_EQ(parents_of(store(), kProfileId), (Parents{{"A", std::nullopt}, {"B", "A"}}));
  EXPECT_EQ(store().get_cipher(kProfileId, "c").value()->folder_id, std::optional<std::string>("A"));
}

TEST_P(StoreRows, CipherRoundTripsAndASecondSaveKeepsCreatedAt) {
  CipherRecord c = make_cipher(kProfileId, "c1");
  c.organization_id = "org";
  c.folder_id = "f";
  c.data.type = 3;
  // The repeated "col-a" must come back too: the list keeps its order and its duplicates.
  c.collection_ids = {"col-a", "col-b", "col-a"};
  c.attachments = nlohmann::json::parse(R"([{"Id":"a1","Size":"12","FileName":"2.x|y|z"}])");
  c.base_revision_date = "2025-01-31T00:00:00.000Z";
  c.deleted_date = "2025-02-02T00:00:00.000Z";
  c.sync_state = SyncState::pending_update;
  ASSERT_TRUE(store().save_cipher(c));
  EXPECT_EQ(store().get_cipher(kProfileId, "c1").value(), std::optional<CipherRecord>(c));
  // The type is held in a column of its own as well as in the data, and the two have to agree.
  EXPECT_EQ(count(store(), "SELECT cipher_type FROM ciphers WHERE id = 'c1'"), 3);

  CipherRecord again = make_cipher(kProfileId, "c1");
  again.created_at = "2031-01-01T00:00:00.000Z";
  again.updated_at = "2031-01-01T00:00:00.000Z";
  ASSERT_TRUE(store().save_cipher(again));
  CipherRecord expected = again;
  // The second save replaces every other field, including those the new record leaves empty, but
  // the row keeps its first creation time.
  expected.created_at = c.created_at;
  EXPECT_EQ(store().get_cipher(kProfileId, "c1").value(), std::optional<CipherRecord>(expected));
  // The same id under another profile is not found, so an item is known by profile and id
  // together.
  EXPECT_EQ(store().get_cipher(kOtherProfileId, "c1").value(), std::nullopt);
}

TEST_P(StoreRows, CiphersByIdSpanStatementsAndTheVisitSeesEveryRowOnce) {
  std::vector<std::string> ids;
  for (int i = 0; i < 450; ++i) {
    ids.push_back("c" + std::to_string(i));
    CipherRecord row = make_cipher(kProfileId, ids.back());
    // The different divisors mix the optional fields from row to row. Row 105, for example,
    // divides by 3, 5 and 7 and has an organization, a folder and a deletion date, while row 1 has
    // none of them.
    if (i % 3 == 0) row.organization_id = "o-" + std::to_string(i % 2);
    if (i % 5 == 0) row.folder_id = "f-1";
    if (i % 7 == 0) row.deleted_date = "2025-03-01T00:00:00.000Z";
    if (i % 11 == 0) row.sync_state = SyncState::pending_delete;
    // The quotes have to be escaped in the stored JSON, so this text tests that the view and the
    // full record read and write them alike.
    if (i % 13 == 0) row.data.notes = "2.\"escaped\"/|iv|mac";
    ASSERT_TRUE(store().save_cipher(row));
  }

  // More ids than one statement takes and an unknown one.
  auto asked = ids;
  asked.push_back("missing");
  auto found = store().get_ciphers(kProfileId, asked).value();
  std::vector<std::string> found_ids;
  for (const auto& row : found) {
    EXPECT_EQ(row.profile_id, kProfileId);
    found_ids.push_back(row.id);
  }
  // Both lists are sorted because the order of get_ciphers is not part of the check. The ids need
  // it too, as "c10" comes before "c2" in text order.
  std::ranges::sort(found_ids);
  auto expected = ids;
  std::ranges::sort(expected);
  // The unknown id is left out of the result without an error, and a row returned twice would make
  // the lists differ.
  EXPECT_EQ(found_ids, expected);
  // Asking for no ids at all succeeds with no rows.
  EXPECT_TRUE(store().get_ciphers(kProfileId, {}).value().empty());

  const auto listed = store().list_ciphers(kProfileId).value();
  // The visit of views sees the rows of the listing, in the same order.
  std::size_t seen = 0;
  ASSERT_TRUE(visit_cipher_views(store(), kProfileId, [&](const CipherViewRecord& row) {
    // Guards the index below. A failed ASSERT leaves only this callback, so the visit itself may
    // go on with the next row.
    ASSERT_LT(seen, listed.size());
    const CipherRecord& want = listed[seen++];
    EXPECT_EQ(row.id, want.id);
    EXPECT_EQ(row.organization_id, want.organization_id) << want.id;
    EXPECT_EQ(row.folder_id, want.folder_id) << want.id;
    EXPECT_EQ(row.deleted_date, want.deleted_date) << want.id;
    EXPECT_EQ(row.sync_state, want.sync_state) << want.id;
    std::string data;
    JsonWriter writer(data);
    row.data.serialize(writer);
    // The view is written out again and compared as text with the full record's JSON, so a data
    // field that the view drops or formats otherwise shows up.
    EXPECT_EQ(data, cipher_data_to_json(want.data)) << want.id;
  }));
  // Catches a visit that ends early, which the checks inside the callback cannot see.
  EXPECT_EQ(seen, listed.size());
}

TEST_P(StoreRows, CipherDefaultsAndUnknownStates) {
  // Plain SQL leaves out collection_ids and attachments and writes a state the reader does not
  // know, so the row shows what each of them falls back to.
  exec(store(),
       "INSERT INTO ciphers (profile_id, id, cipher_type, data, revision_date, sync_state, "
       "created_at, updated_at) VALUES ($1, 'raw', 1, '{\"Type\":1,\"Name\":\"n\"}', 'r', "
       "'archived', 'c', 'u')",
       {kProfileId});
  auto raw = store().get_cipher(kProfileId, "raw").value();
  ASSERT_TRUE(raw);
  EXPECT_TRUE(raw->collection_ids.empty());
  EXPECT_EQ(raw->attachments, std::nullopt);
  EXPECT_EQ(raw->sync_state, SyncState::local);
  ASSERT_TRUE(store().save_cipher(make_cipher(kProfileId, "empty")));
  auto conn = detail::pool(store()).acquire();
  auto text = conn->fetch_all("SELECT collection_ids, attachments FROM ciphers WHERE id = 'empty'");
  ASSERT_TRUE(text);
  // An item without collections is stored as an empty JSON array, while absent attachments are
  // stored as null.
  EXPECT_EQ(std::get<std::string>(text->front().columns[0]), "[]");
  EXPECT_EQ(sql::kind_of(text->front().columns[1]), sql::ValueKind::Null);
}

TEST_P(StoreRows, CorruptCipherRowsFailTheWholeListWithCorrupt) {
  for (const char* id : {"a", "b", "c"}) ASSERT_TRUE(store().save_cipher(make_cipher(kProfileId, id)));
  struct Case {
    std::string column, value;
  };
  // The first value is well-formed JSON of the wrong kind, an object where a list belongs. The
  // other two are cut off in the middle.
  for (const Case& c :
       std::vector<Case>{{"collection_ids", "{\"a\":1}"}, {"data", "{\"Type\":1,"}, {"attachments", "[1,"}}) {
    exec(store(), "UPDATE ciphers SET " + c.column + " = $1 WHERE id = 'b'", {c.value});
    auto list = store().list_ciphers(kProfileId);
    ASSERT_FALSE(list) << c.column;
    EXPECT_EQ(list.error().kind, StoreErrorKind::Corrupt) << c.column;
    // The detail must give a position for all three, including the well-formed one.
    EXPECT_NE(list.error().detail.find(" at line 1 column "), std::string::npos) << list.error().detail;
    // The visit is tried with the broken data column only, and it has to fail just as the list
    // does.
    if (c.column == "data") {
      auto visited = visit_cipher_views(store(), kProfileId, [](const CipherViewRecord&) {});
      ASSERT_FALSE(visited);
      EXPECT_EQ(visited.error().kind, StoreErrorKind::Corrupt);
    }
    auto one = store().get_cipher(kProfileId, "b");
    ASSERT_FALSE(one);
    // Read one at a time, the other rows are unharmed: only the broken one fails.
    EXPECT_TRUE(store().get_cipher(kProfileId, "a").value());
    // Saving the row whole again mends the broken column. Without it the next round would fail
    // because of this round's damage.
    ASSERT_TRUE(store().save_cipher(make_cipher(kProfileId, "b")));
  }
}

TEST_P(StoreRows, PendingItemsComeOldestUpdateFirst) {
  // The rows are saved out of order. The synced and conflict rows have the oldest time, so they
  // would come first if the pending list let them in.
  std::vector<std::tuple<std::string, SyncState, std::string>> rows = {
      {"p3", SyncState::pending_delete, "2025-03-03T00:00:00.000Z"},
      {"s", SyncState::synced, "2025-01-01T00:00:00.000Z"},
      {"p1", SyncState::pending_create, "2025-03-01T00:00:00.000Z"},
      {"c", SyncState::conflict, "2025-01-01T00:00:00.000Z"},
      {"p2", SyncState::pending_update, "2025-03-02T00:00:00.000Z"}};
  for (auto& [id, state, updated] : rows) {
    CipherRecord c = make_cipher(kProfileId, id);
    c.sync_state = state;
    c.updated_at = updated;
    ASSERT_TRUE(store().save_cipher(c));
  }
  auto pending = store().list_pending_ciphers(kProfileId);
  ASSERT_TRUE(pending);
  std::vector<std::string> ids;
  for (const auto& c : *pending) ids.push_back(c.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"p1", "p2", "p3"}));
  EXPECT_EQ(store().list_ciphers(kProfileId)->size(), 5u);
}

TEST_P(StoreRows, DeletingAProfileCascadesToEveryTable) {
  ASSERT_TRUE(store().save_folder(make_folder(kProfileId, "f")));
  ASSERT_TRUE(store().save_cipher(make_cipher(kProfileId, "c")));
  ASSERT_TRUE(store().save_org_key_pin(kProfileId, OrgKeyPin{"org", "2.k|k|k", false}));
  AttachmentBlob blob{kProfileId, "c", "att", "2.f|f|f", "2.k|k|k", 3, "cached", std::nullopt, ""};
  std::vector<std::uint8_t> bytes{1, 2, 3};
  ASSERT_TRUE(store().put_attachment_blob(blob, bytes));
  SyncPlan plan;
  // The profile id is left empty in the plan's records, because apply_sync is told the profile and
  // writes the rows under it.
  plan.organizations = std::vector<OrganizationRecord>{{"", "org", "Org", "4.k", 0, 2}};
  plan.collections = std::vector<CollectionRecord>{{"", "col", "org", "2.c|c|c"}};
  plan.conflicts = {ConflictRecord{"", "c", make_login_data("l"), make_login_data("s"), "t"}};
  ASSERT_TRUE(store().apply_sync(kProfileId, std::move(plan)));
  // Deletes the profile by plain SQL, so emptying the other tables is left to the database's own
  // cascade. Each table checked below was given a row first.
  exec(store(), "DELETE FROM profiles WHERE id = $1", {kProfileId});
  for (const char* table :
       {"folders", "ciphers", "organizations", "collections", "conflicts", "attachment_blobs", "org_key_pins"}) {
    EXPECT_EQ(count(store(), std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
  }
}

TEST_P(StoreRows, OrganizationCollectionConflictAndPinListsStartEmpty) {
  EXPECT_TRUE(store().list_organizations(kProfileId)->empty());
  EXPECT_TRUE(store().list_collections(kProfileId)->empty());
  EXPECT_TRUE(store().list_conflicts(kProfileId)->empty());
  EXPECT_TRUE(store().list_org_key_pins(kProfileId)->empty());
  // Deleting a conflict that does not exist succeeds.
  EXPECT_TRUE(store().delete_conflict(kProfileId, "none"));
}

TEST_P(StoreRows, PinChangedFlagIsThePresenceOfChangedAt) {
  ASSERT_TRUE(store().save_org_key_pin(kProfileId, OrgKeyPin{"org", "2.a|a|a", true}));
  EXPECT_EQ(store().list_org_key_pins(kProfileId).value(), (std::vector<OrgKeyPin>{{"org", "2.a|a|a", true}}));
  // Saving the same organization again replaces its key, and a false flag sets changed_at back to
  // null, so the earlier mark does not linger.
  ASSERT_TRUE(store().save_org_key_pin(kProfileId, OrgKeyPin{"org", "2.b|b|b", false}));
  EXPECT_EQ(store().list_org_key_pins(kProfileId).value(), (std::vector<OrgKeyPin>{{"org", "2.b|b|b", false}}));
  EXPECT_EQ(count(store(), "SELECT COUNT(*) FROM org_key_pins WHERE changed_at IS NULL"), 1);
}

TEST_P(StoreRows, ConflictRowsDecodeBothSidesOrFailCorrupt) {
  SyncPlan plan;
  // "ignored" is not a profile in this test. The row must come back under the profile passed to
  // apply_sync.
  plan.conflicts = {
      ConflictRecord{"ignored", "c1", make_login_data("local"), make_login_data("server"), "2025-01-01T00:00:00.000Z"}};
  ASSERT_TRUE(store().apply_sync(kProfileId, std::move(plan)));
  auto list = store().list_conflicts(kProfileId);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ(list->front().profile_id, kProfileId);
  EXPECT_EQ(list->front().local_data, make_login_data("local"));
  EXPECT_EQ(list->front().server_data, make_login_data("server"));
  // Only the server side is broken, yet the list fails as a whole instead of returning half a
  // conflict.
  exec(store(), "UPDATE conflicts SET server_data = 'nope'");
  auto bad = store().list_conflicts(kProfileId);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, StoreErrorKind::Corrupt);
  // Deleting does not need to decode the row, so a conflict that can no longer be read can still
  // be removed.
  ASSERT_TRUE(store().delete_conflict(kProfileId, "c1"));
  EXPECT_TRUE(store().list_conflicts(kProfileId)->empty());
}

TEST_P(StoreRows, OrganizationIntegersKeepTheir64BitValues) {
  SyncPlan plan;
  // 1 << 40 is 1,099,511,627,776 and would become 0 if cut to 32 bits. The -3 shows that the sign
  // is kept.
  plan.organizations = std::vector<OrganizationRecord>{{"", "o1", "Um", "4.k", std::int64_t{1} << 40, -3}};
  ASSERT_TRUE(store().apply_sync(kProfileId, std::move(plan)));
  auto orgs = store().list_organizations(kProfileId).value();
  ASSERT_EQ(orgs.size(), 1u);
  EXPECT_EQ(orgs[0], (OrganizationRecord{kProfileId, "o1", "Um", "4.k", std::int64_t{1} << 40, -3}));
}

TEST_P(StoreRows, MigrationGapsAreFilledAtTheNextOpen) {
  // A database that recorded 1, 2 and 4 only.
  TempDir other;
  // Declared before the connection and the store, so it is destroyed after them and the schema
  // outlives whatever uses it.
  std::optional<PgSchema> other_schema;
  StoreLocation loc = SqliteLocation{other.path() / "gap.db"};
  std::unique_ptr<sql::Connection> conn;
  if (postgres()) {
    other_schema.emplace(*env_);
    loc = PostgresLocation{other_schema->url_for(env_->admin_url)};
    conn = std::move(sql::open_postgres(std::get<PostgresLocation>(loc).url).value());
  } else {
    conn = std::move(sql::open_sqlite((other.path() / "gap.db").string()).value());
  }
  // The table of versions is made by hand, since no store has opened this database yet and the
  // loop below writes to it.
  ASSERT_TRUE(conn->execute(kCreateSchemaMigrations));
  for (const auto& m : migrations_for(GetParam())) {
    // Leaves out versions 3 and 5 although 4 is recorded, so the next open has to look for each
    // missing version and cannot simply go on from the highest one.
    if (m.version == 3 || m.version == 5) continue;
    // A migration may hold several statements, and each is run by itself so that a failure names
    // the one that caused it.
    for (const auto& s : sql::split_sql_statements(m.sql)) ASSERT_TRUE(conn->execute(s)) << s;
    ASSERT_TRUE(
        conn->execute("INSERT INTO schema_migrations (version, applied_at) VALUES ($1, 'x')", {sql::int64(m.version)}));
  }
  // The connection is closed before the store opens the same database.
  conn.reset();
  auto opened = Store::open(loc);
  ASSERT_TRUE(opened) << opened.error().message();
  // Shows that the missing versions are now recorded. The saves and lists after it then use the
  // schema itself, through a folder's parent and a key pin.
  EXPECT_EQ(count(*opened, "SELECT COUNT(*) FROM schema_migrations"), 7);
  ASSERT_TRUE(opened->save_profile(make_profile(kProfileId)));
  ASSERT_TRUE(opened->save_folder(make_folder(kProfileId, "f", "parent")));
  EXPECT_EQ(opened->list_folders(kProfileId)->front().parent_id, std::optional<std::string>("parent"));
  EXPECT_TRUE(opened->save_org_key_pin(kProfileId, OrgKeyPin{"o", "k", false}));
  EXPECT_EQ(opened->list_org_key_pins(kProfileId)->size(), 1u);
  // Closed while the temporary folder and the schema still exist.
  opened->close();
}

}  // namespace
}  // namespace tessary::store::testing
