// Copying a profile into another database: every table of it lands in the
// one transaction, so a write refused at any point leaves the destination
// without a trace of the vault, and the next copy brings all of it.
#include "store/profile_copy.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "store/sync_writes.h"
#include "tests/support/store_fixture.h"

namespace tessary::store::testing {
namespace {

using ProfileCopy = BackendTest;
TSD_BACKEND_SUITE(ProfileCopy);

// The fixture's destination holds a profile of its own already, which stays.
constexpr const char* kMoved = kOtherProfileId;

// A source with a row in every table a copy writes.
Store seeded_source(const std::filesystem::path& path) {
  Store source = Store::open(SqliteLocation{path}).value();
  Profile profile = make_profile(kMoved);
  profile.last_sync_at = "2025-03-04T05:06:07.000Z";
  EXPECT_TRUE(source.save_profile(profile));
  std::vector<FolderRecord> folders{make_folder(kMoved, "pasta"), make_folder(kMoved, "sub", "pasta")};
  std::vector<CipherRecord> items{make_cipher(kMoved, "item-1"), make_cipher(kMoved, "item-2")};
  items[1].deleted_date = "2025-02-02T00:00:00.000Z";  // trashed items go too
  items[1].folder_id = "sub";
  // Creates sent whose answers were lost: the marks must come along.
  items[0].sync_state = SyncState::pending_create;
  folders[1].sync_state = SyncState::pending_create;
  EXPECT_TRUE(source.save_folders_and_ciphers(folders, items));
  EXPECT_TRUE(mark_create_sent(source, kMoved, "item-1", "2.enviado|i|m"));
  EXPECT_TRUE(mark_folder_create_sent(source, kMoved, "sub", "2.pasta-enviada|i|m"));
  SyncPlan plan;
  plan.organizations = std::vector<OrganizationRecord>{{kMoved, "org", "2.n|i|m", "4.chave", 0, 2}};
  plan.collections = std::vector<CollectionRecord>{{kMoved, "col", "org", "2.c|i|m"}};
  plan.conflicts = {
      {kMoved, "item-1", make_login_data("2.local|i|m"), make_login_data("2.server|i|m"), "2025-02-03T00:00:00.000Z"}};
  EXPECT_TRUE(source.apply_sync(kMoved, plan));
  EXPECT_TRUE(source.save_profile(profile));  // the sync's stamp back to the known time
  EXPECT_TRUE(source.save_org_key_pin(kMoved, {"org", "2.pino|i|m", false}));
  const std::vector<std::uint8_t> bytes{7, 8, 9};
  EXPECT_TRUE(source.put_attachment_blob(
      {kMoved, "item-1", "anexo", "doc.txt", "2.k|k|k", 3, attachment_state::local, std::nullopt, ""}, bytes));
  return source;
}

// The profile's rows in each table a copy writes, in one line.
std::string rows_of(const Store& db) {
  std::string out;
  for (const char* table : {"profiles", "folders", "ciphers", "organizations", "collections", "conflicts",
                            "org_key_pins", "attachment_blobs"}) {
    const std::string column = std::string(table) == "profiles" ? "id" : "profile_id";
    out += std::string(table) + "=" +
           std::to_string(
               count(db, std::string("SELECT COUNT(*) FROM ") + table + " WHERE " + column + " = $1", {kMoved})) +
           " ";
  }
  return out;
}

constexpr const char* kNothing =
    "profiles=0 folders=0 ciphers=0 organizations=0 collections=0 conflicts=0 org_key_pins=0 attachment_blobs=0 ";
constexpr const char* kWhole =
    "profiles=1 folders=2 ciphers=2 organizations=1 collections=1 conflicts=1 org_key_pins=1 attachment_blobs=1 ";

TEST_P(ProfileCopy, AWriteRefusedAnywhereLeavesNothingAndTheNextCopyBringsEverything) {
  Store source = seeded_source(dir_.path() / "origem.db");
  ASSERT_EQ(rows_of(source), kWhole);
  // Each table in the order the copy writes it; the last is the copy's last write.
  for (const std::string table : {"profiles", "folders", "ciphers", "organizations", "collections", "conflicts",
                                  "org_key_pins", "attachment_blobs"}) {
    fail_on(table, "INSERT");
    auto copied = copy_whole_profile(source, store(), kMoved);
    EXPECT_FALSE(copied) << table;
    EXPECT_EQ(rows_of(store()), kNothing) << "refused at " << table;
    exec(store(), "DROP TRIGGER tsd_fail_" + table + (postgres() ? " ON " + table : std::string()));
  }
  auto whole = copy_whole_profile(source, store(), kMoved);
  ASSERT_TRUE(whole) << whole.error().message();
  EXPECT_EQ(rows_of(store()), kWhole);
  EXPECT_EQ(store().get_profile(kMoved).value(), source.get_profile(kMoved).value());
  EXPECT_EQ(store().list_ciphers(kMoved).value(), source.list_ciphers(kMoved).value());
  EXPECT_EQ(list_sent_creates(store(), kMoved).value(),
            (std::unordered_map<std::string, std::string>{{"item-1", "2.enviado|i|m"}}));
  EXPECT_EQ(list_sent_folder_creates(store(), kMoved).value(),
            (std::unordered_map<std::string, std::string>{{"sub", "2.pasta-enviada|i|m"}}));
  EXPECT_EQ(store().get_attachment_blob(kMoved, "anexo").value()->second, (std::vector<std::uint8_t>{7, 8, 9}));
  EXPECT_EQ(rows_of(source), kWhole);  // only read
  EXPECT_TRUE(store().get_profile(kProfileId).value());
  source.close();
}

TEST_P(ProfileCopy, RefusesAProfileTheDestinationHasOrTheSourceLacks) {
  Store source = seeded_source(dir_.path() / "origem.db");
  auto whole = copy_whole_profile(source, store(), kMoved);
  ASSERT_TRUE(whole) << whole.error().message();
  struct Case {
    std::string profile;
    const char* message;
  };
  const std::vector<Case> cases = {
      {kMoved, "configuração do banco inválida: o banco de destino já tem este cofre"},
      {"perfil-ausente", "configuração do banco inválida: cofre não encontrado"},
  };
  for (const auto& c : cases) {
    auto copied = copy_whole_profile(source, store(), c.profile);
    ASSERT_FALSE(copied) << c.profile;
    EXPECT_EQ(copied.error().message(), c.message);
    EXPECT_EQ(rows_of(store()), kWhole) << c.profile;
  }
  source.close();
}

}  // namespace
}  // namespace tessary::store::testing
