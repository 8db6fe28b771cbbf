// What only the SQLite back end does: file opening, WAL, parameter binding
// by name, value kinds and write transactions that take the lock up front.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include <spdlog/sinks/ostream_sink.h>

#include "store/destination.h"
#include "store/detail/store_access.h"
#include "store/log.h"
#include "store/row_decode.h"
#include "store/sql/connection.h"
#include "tests/support/test_db.h"

namespace tessary::store::testing {
namespace {

namespace fs = std::filesystem;

TEST(SqliteBackend, PathCharactersThatAUriWouldReadAreJustPartOfTheName) {
  TempDir dir;
  for (const std::string name : {"cofre#1.db", "cofre?mode=ro.db", "cofre%20x.db", "file:cofre.db"}) {
    fs::path path = dir.path() / "sub dir" / name;
    auto store = Store::open(SqliteLocation{path});
    ASSERT_TRUE(store) << name << ": " << store.error().message();
    ASSERT_TRUE(store->save_profile(make_profile("p")));
    store->close();
    EXPECT_TRUE(fs::exists(path)) << name;
  }
  // Nothing was created under a truncated name.
  EXPECT_FALSE(fs::exists(dir.path() / "sub dir" / "cofre"));
}

TEST(SqliteBackend, MissingParentFoldersAreCreatedAndAFileInTheWayIsConfig) {
  TempDir dir;
  auto deep = Store::open(SqliteLocation{dir.path() / "a" / "b" / "c" / "vault.db"});
  ASSERT_TRUE(deep) << deep.error().message();
  deep->close();
  {
    std::FILE* f = std::fopen((dir.path() / "blocker").c_str(), "w");
    std::fclose(f);
  }
  auto blocked = Store::open(SqliteLocation{dir.path() / "blocker" / "vault.db"});
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().kind, StoreErrorKind::Config);
}

unsigned mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Sets the process umask for the scope, as a user's shell usually has it.
struct Umask {
  explicit Umask(mode_t mask) : before(::umask(mask)) {}
  ~Umask() { ::umask(before); }
  mode_t before;
};

// What the store's log target writes while the object lives.
struct StoreLogCapture {
  StoreLogCapture() : sink(std::make_shared<spdlog::sinks::ostream_sink_st>(out)) {
    sink->set_pattern("%v");
    store_log()->sinks().push_back(sink);
  }
  ~StoreLogCapture() { std::erase(store_log()->sinks(), sink); }
  std::ostringstream out;
  spdlog::sink_ptr sink;
};

TEST(SqliteBackend, TheVaultItsCompanionsAndTheFoldersMadeForThemAreTheUsersAlone) {
  const Umask usual(022);
  TempDir dir;
  const fs::path path = dir.path() / "novas" / "pastas" / "vault.db";
  auto store = Store::open(SqliteLocation{path});
  ASSERT_TRUE(store) << store.error().message();
  // A write transaction that is still open keeps the -wal and -shm files there.
  ASSERT_TRUE(store->save_profile(make_profile("p")));
  auto tx = detail::begin(*store);
  ASSERT_TRUE(tx);
  ASSERT_TRUE(tx->execute("DELETE FROM profiles"));
  for (const char* suffix : {"", "-wal", "-shm"}) {
    fs::path file = path;
    file += suffix;
    ASSERT_TRUE(fs::exists(file)) << suffix;
    EXPECT_EQ(mode_of(file), 0600u) << suffix;
  }
  EXPECT_EQ(mode_of(dir.path() / "novas"), 0700u);
  EXPECT_EQ(mode_of(dir.path() / "novas" / "pastas"), 0700u);
  ASSERT_TRUE(tx->rollback());
  store->close();

  // A folder that was there already is the user's choice and stays as it is.
  fs::create_directory(dir.path() / "documentos");
  ::chmod((dir.path() / "documentos").c_str(), 0755);
  auto beside = Store::open(SqliteLocation{dir.path() / "documentos" / "cofre.db"});
  ASSERT_TRUE(beside) << beside.error().message();
  beside->close();
  EXPECT_EQ(mode_of(dir.path() / "documentos"), 0755u);
  EXPECT_EQ(mode_of(dir.path() / "documentos" / "cofre.db"), 0600u);
}

TEST(SqliteBackend, AnOldVaultOthersCouldReadLosesThoseBitsWithAWarning) {
  const Umask usual(022);
  TempDir dir;
  const fs::path path = dir.path() / "vault.db";
  {
    // An older build left the file and its companions 0644 (or worse).
    auto store = Store::open(SqliteLocation{path});
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->save_profile(make_profile("p")));
    store->close();
  }
  const std::pair<const char*, unsigned> left[] = {{"", 0644}, {"-wal", 0664}, {"-shm", 0666}, {"-journal", 0604}};
  for (const auto& [suffix, mode] : left) {
    fs::path file = path;
    file += suffix;
    if (!fs::exists(file)) std::ofstream(file) << "";
    ASSERT_EQ(::chmod(file.c_str(), mode), 0);
  }
  StoreLogCapture log;
  auto store = Store::open(SqliteLocation{path});
  ASSERT_TRUE(store) << store.error().message();
  ASSERT_TRUE(store->get_profile("p").value());
  for (const auto& [suffix, mode] : left) {
    fs::path file = path;
    file += suffix;
    if (fs::exists(file)) {
      EXPECT_EQ(mode_of(file), 0600u) << suffix;
    }
    EXPECT_NE(log.out.str().find(file.string() + " podia ser lido por outras contas"), std::string::npos) << suffix;
  }
  store->close();
}

TEST(SqliteBackend, AReadOnlyOpenLeavesAnotherProgramsFileAsItWas) {
  const Umask usual(022);
  TempDir dir;
  const fs::path path = dir.path() / "outro.db";
  write_foreign_sqlite_file(path);
  const std::string before = file_bytes(path);

  auto store = open_read_only(SqliteLocation{path});
  ASSERT_TRUE(store) << store.error().message();
  auto contents = read_destination_contents(*store);
  ASSERT_TRUE(contents) << contents.error().message();
  EXPECT_FALSE(contents->vault_tables);
  EXPECT_FALSE(contents->foreign_tables);
  EXPECT_FALSE(store->save_profile(make_profile("p")));  // refused by SQLite itself
  store->close();

  EXPECT_EQ(file_bytes(path), before);
  EXPECT_EQ(mode_of(path), 0644u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

  // A file not there is not made, nor its folder.
  EXPECT_FALSE(open_read_only(SqliteLocation{dir.path() / "novo" / "cofre.db"}));
  EXPECT_FALSE(fs::exists(dir.path() / "novo"));
}

TEST(SqliteBackend, AReadOnlyOpenReadsAVaultInUse) {
  TempDir dir;
  const fs::path path = dir.path() / "vault.db";
  auto writer = Store::open(SqliteLocation{path}).value();
  ASSERT_TRUE(writer.save_profile(make_profile("p")));
  auto reader = open_read_only(SqliteLocation{path});
  ASSERT_TRUE(reader) << reader.error().message();
  auto contents = read_destination_contents(*reader);
  ASSERT_TRUE(contents) << contents.error().message();
  EXPECT_TRUE(contents->vault_tables);
  auto profile = reader->get_profile("p");
  ASSERT_TRUE(profile) << profile.error().message();
  EXPECT_TRUE(*profile);
  reader->close();
  writer.close();
}

TEST(SqliteBackend, JournalIsWalAndForeignKeysHoldOnEveryConnection) {
  TempDir dir;
  auto store = Store::open(SqliteLocation{dir.path() / "vault.db"}).value();
  auto conn = detail::pool(store).acquire().value();
  auto mode = conn.fetch_all("PRAGMA journal_mode").value();
  EXPECT_EQ(std::get<std::string>(mode.at(0).columns.at(0)), "wal");
  // Hold every pooled connection at once: each one enforces foreign keys.
  std::vector<sql::PooledConnection> all;
  all.push_back(std::move(conn));
  for (int i = 1; i < 4; ++i) all.push_back(detail::pool(store).acquire().value());
  for (auto& c : all) {
    auto fk = c.fetch_all("PRAGMA foreign_keys").value();
    EXPECT_EQ(std::get<std::int64_t>(fk.at(0).columns.at(0)), 1);
  }
}

std::int64_t page_size_of(const Store& store) {
  auto conn = detail::pool(store).acquire().value();
  return std::get<std::int64_t>(conn.fetch_all("PRAGMA page_size").value().at(0).columns.at(0));
}

// New files get large pages; a file already written keeps its own, and
// stays usable: the page size of a written file cannot change in place.
TEST(SqliteBackend, ANewFileHasLargePagesAndAnOlderFileKeepsItsOwn) {
  TempDir dir;
  {
    auto store = Store::open(SqliteLocation{dir.path() / "novo.db"}).value();
    ASSERT_TRUE(store.save_profile(make_profile("p")));
    EXPECT_EQ(page_size_of(store), 32768);
  }
  const auto old_path = dir.path() / "antigo.db";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(old_path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA page_size = 4096; CREATE TABLE earlier (x INTEGER);", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  auto store = Store::open(SqliteLocation{old_path}).value();
  ASSERT_TRUE(store.save_profile(make_profile("p")));
  EXPECT_TRUE(store.get_profile("p").value());
  EXPECT_EQ(page_size_of(store), 4096);
}

TEST(SqliteBackend, NumberedParametersBindByNameWhateverTheirOrderOfAppearance) {
  auto conn = sql::open_sqlite(":memory:").value();
  auto rows = conn->fetch_all("SELECT $2, $1, $2 || $3", {sql::text("um"), sql::text("dois"), sql::text("!")}).value();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(std::get<std::string>(rows[0].columns[0]), "dois");
  EXPECT_EQ(std::get<std::string>(rows[0].columns[1]), "um");
  EXPECT_EQ(std::get<std::string>(rows[0].columns[2]), "dois!");
  auto missing = conn->fetch_all("SELECT $3", {sql::text("a")});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, StoreErrorKind::Db);
  auto positional = conn->fetch_all("SELECT ?", {sql::text("a")});
  EXPECT_FALSE(positional);
  EXPECT_FALSE(conn->execute("SELECT 1; SELECT 2"));
}

TEST(SqliteBackend, ValuesKeepTheirOwnKindAndEmptyBytesAreNotNull) {
  auto conn = sql::open_sqlite(":memory:").value();
  ASSERT_TRUE(conn->execute("CREATE TABLE t (i INTEGER, b BLOB NOT NULL, s TEXT)"));
  std::vector<std::uint8_t> none;
  ASSERT_TRUE(conn->execute("INSERT INTO t VALUES ($1, $2, $3)", {sql::text("doze"), sql::bytes(none), sql::text("")}));
  ASSERT_TRUE(conn->execute("INSERT INTO t VALUES (1.5, x'00ff', NULL)"));
  auto rows = conn->fetch_all("SELECT i, b, s FROM t").value();
  EXPECT_EQ(sql::kind_of(rows[0].columns[0]), sql::ValueKind::Text);
  EXPECT_EQ(std::get<sql::Bytes>(rows[0].columns[1]), sql::Bytes{});
  EXPECT_EQ(std::get<std::string>(rows[0].columns[2]), "");
  EXPECT_EQ(sql::kind_of(rows[1].columns[0]), sql::ValueKind::Float64);
  EXPECT_EQ(std::get<sql::Bytes>(rows[1].columns[1]), (sql::Bytes{0x00, 0xff}));
  EXPECT_EQ(sql::kind_of(rows[1].columns[2]), sql::ValueKind::Null);
}

// The row-at-a-time read reuses one row: a column whose kind changes from
// row to row must read as that row's own value, as fetch_all gives it.
// A column whose kind changes from row to row: long and short texts, NULL,
// bytes, an integer, the empty text and one beyond ASCII.
std::unique_ptr<sql::Connection> mixed_kinds_table() {
  auto conn = sql::open_sqlite(":memory:").value();
  EXPECT_TRUE(conn->execute("CREATE TABLE t (n INTEGER, v)"));
  EXPECT_TRUE(conn->execute(
      "INSERT INTO t VALUES (1, 'um texto longo o bastante para ir ao heap'), (2, NULL), (3, x'00ff'), (4, 'b'), "
      "(5, 7), (6, ''), (7, 'ção')"));
  return conn;
}

TEST(SqliteBackend, RowAtATimeGivesWhatFetchAllGivesAndStopsAtAFailingVisit) {
  auto conn = mixed_kinds_table();
  const std::string query = "SELECT n, v FROM t WHERE n >= $1 ORDER BY n";
  const auto all = conn->fetch_all(query, {sql::int64(1)}).value();
  std::vector<sql::Row> seen;
  ASSERT_TRUE(conn->for_each_row(query, {sql::int64(1)}, [&](const sql::Row& row) -> StoreResult<void> {
    seen.push_back(row);
    return {};
  }));
  ASSERT_EQ(seen.size(), all.size());
  for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(seen[i].columns, all[i].columns) << "row " << i;

  int visits = 0;
  auto stopped = conn->for_each_row(query, {sql::int64(1)}, [&](const sql::Row&) -> StoreResult<void> {
    if (++visits == 2) return std::unexpected(StoreError::db("parou"));
    return {};
  });
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().detail, "parou");
  EXPECT_EQ(visits, 2);
  // The statement was let go: the table can be written and read again.
  ASSERT_TRUE(conn->execute("INSERT INTO t VALUES (8, 'c')"));
  EXPECT_EQ(conn->fetch_all(query, {sql::int64(8)}).value().size(), 1u);
}

// The lending visit gives each text as a view of the statement's own bytes
// and every other value as fetch_all does; the texts read through the row
// readers as the copies do.
TEST(SqliteBackend, LendingVisitGivesTheTextsFetchAllGives) {
  auto conn = mixed_kinds_table();
  const std::string query = "SELECT n, v FROM t WHERE n >= $1 ORDER BY n";
  const auto all = conn->fetch_all(query, {sql::int64(1)}).value();
  std::size_t seen = 0;
  ASSERT_TRUE(conn->for_each_row_lent(query, {sql::int64(1)}, [&](const sql::Row& row) -> StoreResult<void> {
    EXPECT_LT(seen, all.size());
    if (seen >= all.size()) return {};
    const auto& want = all[seen++];
    EXPECT_EQ(row.columns.size(), want.columns.size());
    for (std::size_t c = 0; c < want.columns.size(); ++c) {
      if (const auto* text = std::get_if<std::string>(&want.columns[c])) {
        const auto* lent = std::get_if<sql::LentText>(&row.columns[c]);
        EXPECT_TRUE(lent) << "row " << seen << " column " << c;
        EXPECT_EQ(row_text_view(row, c).value(), *text) << "row " << seen;
        EXPECT_EQ(row_opt_text_view(row, c).value(), std::optional<std::string_view>(*text)) << "row " << seen;
        EXPECT_EQ(row_text(row, c).value(), *text) << "row " << seen;
      } else {
        EXPECT_EQ(row.columns[c], want.columns[c]) << "row " << seen << " column " << c;
      }
    }
    return {};
  }));
  EXPECT_EQ(seen, all.size());
}

// Two writers that each read and then write: with deferred transactions one
// of them would fail at once with "database is locked".
TEST(SqliteBackend, ConcurrentReadThenWriteTransactionsAllCommit) {
  TempDir dir;
  auto store = Store::open(SqliteLocation{dir.path() / "vault.db"}).value();
  ASSERT_TRUE(store.save_profile(make_profile("p")));
  ASSERT_TRUE(store.save_cipher(make_cipher("p", "counter")));
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 25; ++i) {
        auto tx = detail::begin(store);
        if (!tx) {
          ++failures;
          continue;
        }
        auto read = tx->fetch_all("SELECT revision_date FROM ciphers WHERE id = 'counter'");
        auto wrote = tx->execute("UPDATE ciphers SET revision_date = revision_date || 'x' WHERE id = 'counter'");
        if (!read || !wrote || !tx->commit()) ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  auto c = store.get_cipher("p", "counter").value();
  EXPECT_EQ(c->revision_date.size(), std::string("2025-02-01T10:00:00.000Z").size() + 100);
}

TEST(SqliteBackend, SeveralOpensOfOneNewFileAtOnceAllSucceed) {
  TempDir dir;
  fs::path path = dir.path() / "vault.db";
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      auto store = Store::open(SqliteLocation{path});
      if (!store) {
        ++failures;
        ADD_FAILURE() << store.error().message();
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  auto store = Store::open(SqliteLocation{path}).value();
  EXPECT_EQ(count(store, "SELECT COUNT(*) FROM schema_migrations"), 7);
}

TEST(SqliteBackend, UnopenableFileIsDb) {
  TempDir dir;
  fs::create_directories(dir.path() / "vault.db");  // a folder where the file should be
  auto store = Store::open(SqliteLocation{dir.path() / "vault.db"});
  ASSERT_FALSE(store);
  EXPECT_EQ(store.error().kind, StoreErrorKind::Db);
  EXPECT_TRUE(store.error().message().starts_with("banco de dados: "));
}

}  // namespace
}  // namespace tessary::store::testing
