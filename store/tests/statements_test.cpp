// Statements prepared once and run for many rows, and the batch writes built
// on them, on both back ends.
#include <string>
#include <vector>

#include "store/detail/store_access.h"
#include "store/sql/transaction.h"
#include "tests/support/store_fixture.h"

namespace tessary::store::testing {
namespace {

using Statements = BackendTest;
TSD_BACKEND_SUITE(Statements);

// The parameters are numbered out of their order in the text and one run
// binds a null: each run writes its own row, and counts it.
TEST_P(Statements, EachRunWritesItsOwnValues) {
  auto tx = sql::Transaction::begin(detail::pool(store())).value();
  ASSERT_TRUE(tx.execute("CREATE TABLE batch_rows (n BIGINT NOT NULL, t TEXT)"));
  auto statement = tx.prepare("INSERT INTO batch_rows (t, n) VALUES ($2, $1)");
  ASSERT_TRUE(statement) << statement.error().message();
  for (std::int64_t n = 1; n <= 300; ++n) {
    const auto text = n == 2 ? sql::opt_text(std::nullopt) : sql::text("linha " + std::to_string(n));
    auto done = (*statement)->execute({sql::int64(n), text});
    ASSERT_TRUE(done) << done.error().message();
    EXPECT_EQ(*done, 1u);
  }
  auto rows = tx.fetch_all("SELECT n, t FROM batch_rows ORDER BY n");
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 300u);
  EXPECT_EQ((*rows)[0].columns, (std::vector<sql::Value>{std::int64_t{1}, std::string("linha 1")}));
  EXPECT_EQ((*rows)[1].columns, (std::vector<sql::Value>{std::int64_t{2}, std::monostate{}}));
  EXPECT_EQ((*rows)[299].columns, (std::vector<sql::Value>{std::int64_t{300}, std::string("linha 300")}));
}

// A run that fails fails its transaction, which is then never committed; the
// connection it ran on prepares and runs statements again afterwards.
TEST_P(Statements, FailedRunFailsTheTransactionAndTheConnectionGoesOn) {
  ASSERT_TRUE(store().save_folder(make_folder(kProfileId, "f1")));
  for (int round = 0; round < 3; ++round) {
    auto tx = sql::Transaction::begin(detail::pool(store())).value();
    {
      auto statement = tx.prepare("UPDATE folders SET name = $2 WHERE profile_id = $1");
      ASSERT_TRUE(statement) << statement.error().message();
      ASSERT_TRUE((*statement)->execute({sql::text(kProfileId), sql::text("novo " + std::to_string(round))}));
      EXPECT_FALSE((*statement)->execute({sql::text(kProfileId), sql::opt_text(std::nullopt)}));  // NOT NULL
    }
    const auto committed = tx.commit();
    ASSERT_FALSE(committed);
    EXPECT_EQ(committed.error().message(), "banco de dados: a transação teve um comando com erro e foi desfeita");
    EXPECT_EQ(store().list_folders(kProfileId).value().front().name, make_folder(kProfileId, "f1").name);
  }
  auto conn = detail::pool(store()).acquire().value();
  auto statement = conn.prepare("UPDATE folders SET name = $2 WHERE profile_id = $1");
  ASSERT_TRUE(statement);
  auto done = (*statement)->execute({sql::text(kProfileId), sql::text("depois")});
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_EQ(*done, 1u);
}

TEST_P(Statements, RunWithoutAValueForAParameterIsRefused) {
  auto conn = detail::pool(store()).acquire().value();
  auto statement = conn.prepare("SELECT $1, $2");
  ASSERT_TRUE(statement) << statement.error().message();
  EXPECT_FALSE((*statement)->execute({sql::text("só um")}));
}

// A batch of many rows of both tables, written once and then over again
// (each row through the upsert's update branch), keeps every row as given.
TEST_P(Statements, SaveFoldersAndCiphersWritesAndOverwritesEveryRow) {
  std::vector<FolderRecord> folders;
  for (int i = 0; i < 20; ++i) folders.push_back(make_folder(kProfileId, "f" + std::to_string(i)));
  std::vector<CipherRecord> ciphers;
  for (int i = 0; i < 250; ++i) {
    CipherRecord c = make_cipher(kProfileId, "c" + std::to_string(i));
    c.folder_id = folders[static_cast<std::size_t>(i) % folders.size()].id;
    if (i % 3 == 0) c.collection_ids = {"col-" + std::to_string(i)};
    ciphers.push_back(std::move(c));
  }
  ASSERT_TRUE(store().save_folders_and_ciphers(folders, ciphers));
  for (auto& c : ciphers) {
    c.data.name = "2.b3V0cm8=|iv|mac";
    c.sync_state = SyncState::pending_update;
  }
  for (auto& f : folders) f.name = "2.cGFzdGE=|iv|mac";
  ASSERT_TRUE(store().save_folders_and_ciphers(folders, ciphers));
  auto listed = store().list_ciphers(kProfileId).value();
  std::sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  std::sort(ciphers.begin(), ciphers.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  EXPECT_EQ(listed, ciphers);
  auto listed_folders = store().list_folders(kProfileId).value();
  std::sort(listed_folders.begin(), listed_folders.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  std::sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  EXPECT_EQ(listed_folders, folders);
}

}  // namespace
}  // namespace tessary::store::testing
