// A storage move cut short: killed at random points (a child process running
// the real command), and a PostgreSQL connection dropped halfway as a network
// failure would. The destination then holds nothing of the vault or all of
// it; the check never calls a part of it the vault; and the next move brings
// every row across.

#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/storage/storage_commands.h"
#include "app/tests/app_state_fixture.h"
#include "crypto/symmetric_key.h"
#include "store/store.h"
#include "tests/support/child_test.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_db.h"
#include "tests/support/wait_until.h"
#include "vault/session.h"

namespace tessary::app::storage_test {
namespace {

namespace fs = std::filesystem;
using store::testing::PgEnv;
using store::testing::PgSchema;

constexpr const char* kProfile = "perfil-movido";
constexpr int kRuns = 10;
constexpr int kFolders = 20;
constexpr int kBlobs = 3;
constexpr const char* kChildSource = "TESSARY_MOVE_CHILD_SOURCE";
constexpr const char* kChildTarget = "TESSARY_MOVE_CHILD_TARGET";
constexpr const char* kChildReady = "TESSARY_MOVE_CHILD_READY";

store::StoreLocation location_of(const std::string& text) {
  if (text.starts_with("postgres")) return store::PostgresLocation{text};
  return store::SqliteLocation{text};
}

// How much of the vault a database holds.
struct Held {
  std::int64_t profiles = 0, folders = 0, items = 0, blobs = 0;
  bool operator==(const Held&) const = default;
};
std::string describe(const Held& h) {
  return std::to_string(h.profiles) + " perfil, " + std::to_string(h.folders) + " pastas, " + std::to_string(h.items) +
         " itens, " + std::to_string(h.blobs) + " anexos";
}
void PrintTo(const Held& h, std::ostream* out) { *out << describe(h); }
Held whole(int items) { return {1, kFolders, items, kBlobs}; }

Held held_in(const store::Store& db) {
  const auto rows = [&](const char* table) {
    return store::testing::count(db,
                                 std::string("SELECT COUNT(*) FROM ") + table + " WHERE " +
                                     (std::string(table) == "profiles" ? "id" : "profile_id") + " = $1",
                                 {kProfile});
  };
  return {rows("profiles"), rows("folders"), rows("ciphers"), rows("attachment_blobs")};
}

Held held_at(const std::string& where) {
  // A file the move never made holds nothing (and is not made by looking).
  if (!where.starts_with("postgres") && !fs::exists(where)) return {};
  auto db = store::Store::open(location_of(where));
  EXPECT_TRUE(db) << db.error().message();
  if (!db) return {};
  const Held held = held_in(*db);
  db->close();
  return held;
}

void seed(const std::string& where, int items) {
  auto db = store::Store::open(location_of(where));
  ASSERT_TRUE(db) << db.error().message();
  ASSERT_TRUE(db->save_profile(store::testing::make_profile(kProfile)));
  std::vector<store::FolderRecord> folders;
  for (int i = 0; i < kFolders; ++i)
    folders.push_back(store::testing::make_folder(kProfile, "pasta-" + std::to_string(i)));
  std::vector<store::CipherRecord> rows;
  for (int i = 0; i < items; ++i) {
    rows.push_back(store::testing::make_cipher(kProfile, "item-" + std::to_string(i)));
    rows.back().folder_id = folders[static_cast<std::size_t>(i % kFolders)].id;
  }
  ASSERT_TRUE(db->save_folders_and_ciphers(folders, rows));
  for (int i = 0; i < kBlobs; ++i) {
    const std::string id = "anexo-" + std::to_string(i);
    store::AttachmentBlob blob{
        kProfile, rows[static_cast<std::size_t>(i)].id, id, "doc.txt", "2.k|k|k", 3, "local", std::nullopt, "x"};
    const std::vector<std::uint8_t> bytes{1, 2, static_cast<std::uint8_t>(i)};
    ASSERT_TRUE(db->put_attachment_blob(blob, bytes));
  }
  db->close();
}

// A program whose vault is unlocked on the source store, as the move needs it.
struct MovingWorld {
  explicit MovingWorld(const std::string& source) {
    auto opened = store::Store::open(location_of(source));
    EXPECT_TRUE(opened) << opened.error().message();
    if (!opened) return;
    w.state.store_slot().install(*opened);
    auto profile = opened->get_profile(kProfile).value().value();
    w.state.install_session(vault::VaultSession::create(std::move(profile), *crypto::SymmetricKey::generate()));
  }
  commands::CommandAnswer call(commands::CommandFunction f, std::string_view name, const nlohmann::json& target,
                               bool copy) {
    commands::CommandArgs a(name, {{"target", target}, {"copyVault", copy}});
    return f(&w.state, a);
  }
  commands::CommandAnswer change(const nlohmann::json& target, bool copy) {
    return call(&commands::storage_change, "storage_change", target, copy);
  }
  // What the check says of the vault there, or the code of its refusal.
  std::string there(const nlohmann::json& target) {
    auto answer = call(&commands::storage_check, "storage_check", target, false);
    if (!answer) return answer.error().dump();
    auto value = nlohmann::json::parse(*answer)["vaultThere"];
    return value.is_string() ? value.get<std::string>() : value.dump();
  }

  app::test::AppWorld w;
};

// The child: the move of the vault on the source to the target, until the
// parent kills it.
TEST(StorageMoveKillChild, DISABLED_MovesUntilKilled) {
  const char* source = std::getenv(kChildSource);
  if (!source) GTEST_SKIP() << "run by StorageMoveKill as its child";
  MovingWorld world(source);
  std::ofstream(std::getenv(kChildReady)) << "pronto";
  auto moved = world.change(nlohmann::json::parse(std::getenv(kChildTarget)), true);
  EXPECT_TRUE(moved) << moved.error().dump();
}

// One destination of a move: what storage_change is given, and where its
// rows are read from.
struct Destination {
  nlohmann::json target;
  std::string where;
};

class StorageMoveKill : public ::testing::Test {
 protected:
  void SetUp() override { env_ = store::testing::pg_env(); }

  // A fresh schema prepared for the workspace, its tables made by the admin.
  const PgSchema& prepared_schema() {
    const PgSchema& schema = schemas_.emplace_back(*env_);
    auto admin = store::Store::open(store::PostgresLocation{schema.url_for(env_->admin_url)});
    EXPECT_TRUE(admin) << admin.error().message();
    if (admin) admin->close();
    schema.grant_users();
    return schema;
  }
  Destination workspace() {
    const std::string url = prepared_schema().url_for(env_->user1_url);
    return {{{"mode", "postgres"}, {"url", url}}, url};
  }
  Destination file(const std::string& name) {
    const std::string path = (dir_.path() / name).string();
    return {{{"mode", "sqlite"}, {"path", path}}, path};
  }

  // Waits until no server process is still busy in a schema of this test
  // (the one serving a killed child ends its transaction in its own time).
  void settle() {
    if (schemas_.empty()) return;
    auto super = store::Store::open(store::PostgresLocation{schemas_.front().url_for(env_->super_url)}).value();
    for (const auto& schema : schemas_) {
      EXPECT_TRUE(tessary::test::wait_until(
          [&] {
            return store::testing::count(super,
                                         "SELECT COUNT(*) FROM pg_locks l JOIN pg_class c ON c.oid = l.relation "
                                         "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = $1 AND "
                                         "l.pid <> pg_backend_pid()",
                                         {schema.name()}) == 0;
          },
          std::chrono::seconds(60)));
    }
    super.close();
  }

  // Starts the child's move and gives its id once it is about to begin.
  pid_t start_move(const std::string& source, const Destination& to, int run) {
    const fs::path ready = dir_.path() / ("pronto-" + std::to_string(run));
    const pid_t child = tessary::test::start_child_test(
        "StorageMoveKillChild.DISABLED_MovesUntilKilled",
        {std::string(kChildSource) + "=" + source, std::string(kChildTarget) + "=" + to.target.dump(),
         std::string(kChildReady) + "=" + ready.string(), "TMPDIR=" + dir_.path().string()});
    EXPECT_GT(child, 0);
    EXPECT_TRUE(tessary::test::wait_until([&] { return fs::exists(ready); }, std::chrono::seconds(120)));
    return child;
  }

  // Ten moves killed at random moments of a whole move's time; after each,
  // all of the vault or none of it is there, and the next move (with the
  // copy when none is there) leaves every row in the store in use.
  void kill_moves(const std::string& source, int items, const std::function<Destination(int)>& destination) {
    const auto seed_value = static_cast<unsigned>(std::random_device{}());
    std::mt19937 random(seed_value);

    // A move left to finish shows how long one takes.
    const Destination first = destination(-1);
    const pid_t timed = start_move(source, first, -1);
    ASSERT_GT(timed, 0);
    const auto began = std::chrono::steady_clock::now();
    int status = 0;
    ASSERT_EQ(::waitpid(timed, &status, 0), timed);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the move did not finish";
    ASSERT_EQ(held_at(first.where), whole(items));

    for (int run = 0; run < kRuns; ++run) {
      const std::string trial = "seed " + std::to_string(seed_value) + ", run " + std::to_string(run);
      const Destination to = destination(run);
      const auto moment = std::chrono::microseconds(
          std::uniform_int_distribution<std::int64_t>(0, static_cast<std::int64_t>(took.count()))(random));
      const pid_t child = start_move(source, to, run);
      ASSERT_GT(child, 0) << trial;
      std::this_thread::sleep_for(moment);
      ASSERT_TRUE(tessary::test::kill_child(child)) << trial;
      settle();

      const Held held = held_at(to.where);
      const bool none = held == Held{};
      EXPECT_TRUE(none || held == whole(items)) << trial << ": " << describe(held);

      MovingWorld world(source);
      EXPECT_EQ(world.there(to.target), none ? "none" : "same") << trial << ": " << describe(held);
      auto moved = world.change(to.target, none);
      ASSERT_TRUE(moved) << trial << ": " << moved.error().dump();
      auto in_use = world.w.state.store_slot().current();
      ASSERT_TRUE(in_use) << trial;
      EXPECT_EQ(held_in(*in_use), whole(items)) << trial;
    }
  }

  tessary::test::TempDir dir_;
  std::optional<PgEnv> env_;
  std::deque<PgSchema> schemas_;
};

TEST_F(StorageMoveKill, FileToFile) {
  const std::string source = (dir_.path() / "origem.db").string();
  ASSERT_NO_FATAL_FAILURE(seed(source, 2000));
  kill_moves(source, 2000, [&](int run) { return file("destino" + std::to_string(run) + ".db"); });
}

TEST_F(StorageMoveKill, FileToWorkspace) {
  if (!env_) GTEST_SKIP() << "PostgreSQL de teste não configurado";
  const std::string source = (dir_.path() / "origem.db").string();
  ASSERT_NO_FATAL_FAILURE(seed(source, 2000));
  kill_moves(source, 2000, [&](int) { return workspace(); });
}

TEST_F(StorageMoveKill, WorkspaceToFile) {
  if (!env_) GTEST_SKIP() << "PostgreSQL de teste não configurado";
  const std::string source = workspace().where;
  ASSERT_NO_FATAL_FAILURE(seed(source, 2000));
  kill_moves(source, 2000, [&](int run) { return file("destino" + std::to_string(run) + ".db"); });
}

// No kill at all: the server ends the connection of the move while it
// waits to write the attachments, its last table, with every item written
// before, as a network failure would.
TEST_F(StorageMoveKill, ADroppedConnectionLeavesNothingAndTheNextMoveCopiesEverything) {
  if (!env_) GTEST_SKIP() << "PostgreSQL de teste não configurado";
  constexpr int kItems = 3000;
  const std::string source = (dir_.path() / "origem.db").string();
  ASSERT_NO_FATAL_FAILURE(seed(source, kItems));
  const Destination to = workspace();
  const PgSchema& schema = schemas_.back();
  auto super = store::Store::open(store::PostgresLocation{schema.url_for(env_->super_url)}).value();
  const auto waiting = [&](const std::string& what) {
    return store::testing::count(super,
                                 "SELECT COUNT(" + what +
                                     ") FROM pg_locks l JOIN pg_class c ON c.oid = l.relation JOIN pg_namespace n ON "
                                     "n.oid = c.relnamespace WHERE n.nspname = $1 AND c.relname = "
                                     "'attachment_blobs' AND NOT l.granted",
                                 {schema.name()});
  };

  store::testing::PgTableLock blobs(*env_, schema, "attachment_blobs");
  MovingWorld world(source);
  commands::CommandAnswer answer = std::string();
  std::thread mover([&] { answer = world.change(to.target, true); });
  const bool stopped = tessary::test::wait_until([&] { return waiting("*") > 0; }, std::chrono::seconds(120));
  const std::int64_t dropped = stopped ? waiting("pg_terminate_backend(l.pid)") : 0;
  blobs.release();
  mover.join();
  super.close();
  ASSERT_TRUE(stopped) << "the move never reached the attachments";
  ASSERT_EQ(dropped, 1);
  ASSERT_FALSE(answer) << "a move whose connection dropped went through";
  EXPECT_EQ(answer.error().value("code", ""), "STORE");
  // Said in Portuguese: the driver's English stays in the log.
  const std::string said = answer.error().value("message", "");
  EXPECT_TRUE(said.starts_with("banco de dados: ")) << said;
  for (const char* english : {"connection", "server", "SSL", "terminat"}) {
    EXPECT_EQ(said.find(english), std::string::npos) << said;
  }
  settle();

  const Held held = held_at(to.where);
  EXPECT_EQ(held, Held{}) << describe(held);
  EXPECT_EQ(world.there(to.target), "none");
  // The move undid nothing on this side either: the vault is still open on its file.
  ASSERT_TRUE(world.w.state.sessions().current());
  ASSERT_FALSE(world.w.state.store_slot().current()->is_postgres());

  auto moved = world.change(to.target, true);
  ASSERT_TRUE(moved) << moved.error().dump();
  EXPECT_EQ(held_in(*world.w.state.store_slot().current()), whole(kItems));
}

}  // namespace
}  // namespace tessary::app::storage_test
