// The storage commands against real stores: SQLite files in a temporary
// folder and, when the test cluster is up, PostgreSQL schemas of their own.

#include "app/commands/storage/storage_commands.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/lan/lan_commands.h"
#include "app/commands/setup/vault_creation.h"
#include "app/commands/tests/support/vault_test_world.h"
#include "app/commands/unlock/unlock_commands.h"
#include "store/records.h"
#include "store/store.h"
#include "tests/support/test_db.h"
#include "vault/item_crypto.h"

namespace tessary::app::storage_test {
namespace {

namespace fs = std::filesystem;
using commands::testing::rejected_with;
using commands::testing::VaultWorld;
using store::testing::PgEnv;
using store::testing::PgSchema;

constexpr const char* kLastSync = "2025-03-04T05:06:07.000Z";

std::string plain_fault(const commands::CommandAnswer& answer) {
  EXPECT_FALSE(answer);
  if (answer || !answer.error().is_string()) return {};
  return answer.error().get<std::string>();
}

// A vault with two items, a folder, a conflict-free local blob and a known
// last sync time, so a move shows whatever it lost or restamped.
struct MovableVault : VaultWorld {
  MovableVault() {
    auto profile = store->get_profile("p1").value().value();
    profile.last_sync_at = kLastSync;
    EXPECT_TRUE(store->save_profile(profile));
    first = save(R"({"Type":1,"Name":"Banco","Login":{"Username":"ana","Password":"s3nha"}})");
    second = save(R"({"Type":2,"Name":"Nota","Notes":"texto secreto"})");
    store::AttachmentBlob blob{"p1", first, "att1", "doc.txt", "2.k|k|k", 3, "local", std::nullopt, "x"};
    const std::vector<std::uint8_t> bytes{1, 2, 3};
    EXPECT_TRUE(store->put_attachment_blob(blob, bytes));
  }

  commands::CommandAnswer change(const nlohmann::json& target, bool copy) {
    return call(&commands::storage_change, "storage_change", {{"target", target}, {"copyVault", copy}});
  }

  // Every item of the profile in `where` opens with the unlocked key, and
  // the profile row came over as it was.
  void expect_whole_copy(const store::Store& where) const {
    auto profile = where.get_profile("p1").value();
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->last_sync_at, std::optional<std::string>(kLastSync));
    auto rows = where.list_ciphers("p1").value();
    ASSERT_EQ(rows.size(), 2U);
    for (const auto& row : rows) {
      auto opened = vault::open_item(row.data, vault::strict_open_transform(*session, std::nullopt));
      EXPECT_TRUE(opened) << row.id;
    }
    auto blob = where.get_attachment_blob("p1", "att1").value();
    ASSERT_TRUE(blob);
    EXPECT_EQ(blob->second, (std::vector<std::uint8_t>{1, 2, 3}));
  }

  std::string first, second;
};

// A real local vault, made and left unlocked by the wizard's commands on the
// default file, that a move can carry and an unlock can open.
struct LocalVault : VaultWorld {
  static constexpr const char* kPassword = "cavalo correto bateria grampo";
  LocalVault() {
    EXPECT_TRUE(call(&commands::setup_storage, "setup_storage", {{"input", {{"mode", "sqlite"}}}}));
    auto created = call(&commands::setup_create_local_vault, "setup_create_local_vault",
                        {{"input", {{"email", "ana@exemplo.com"}, {"password", kPassword}}}});
    EXPECT_TRUE(created);
    if (created) id = nlohmann::json::parse(*created)["status"]["unlockedProfileId"];
  }

  // Moves the vault and records the store a page meets when the lock brings
  // up its unlock screen: the code of `StoreSlot::require` and, for a store, its
  // profiles.
  commands::CommandAnswer move(const nlohmann::json& target, bool copy) {
    w.host.emit_hook = [this](std::string_view event) {
      if (event != "vault-locked") return;
      auto met = w.state.store_slot().require();
      seen_at_lock = met ? std::string(met->is_postgres() ? "postgres" : "sqlite") : met.error().code;
      profiles_at_lock = met ? met->list_profiles().value().size() : 0;
    };
    auto answer = call(&commands::storage_change, "storage_change", {{"target", target}, {"copyVault", copy}});
    w.host.emit_hook = nullptr;
    return answer;
  }
  commands::CommandAnswer unlock() {
    return call(&commands::vault_unlock, "vault_unlock", {{"profileId", id}, {"password", kPassword}});
  }

  std::string id;
  std::string seen_at_lock;
  std::size_t profiles_at_lock = 0;
};

TEST(StorageArgs, TaggedRecordsRefuseWhatTheyCannotRead) {
  struct Case {
    nlohmann::json target;
    const char* fault;
  };
  const std::vector<Case> cases = {
      {nlohmann::json::object(), "missing field `mode`"},     {{{"mode", "mysql"}}, "unknown variant `mysql`"},
      {{{"mode", "postgres"}}, "missing field `url`"},        {{{"mode", "postgres"}, {"url", 5}}, "invalid type"},
      {{{"mode", "sqlite"}, {"path", true}}, "invalid type"}, {"sqlite", "internally tagged enum StorageTarget"},
  };
  for (const auto& c : cases) {
    VaultWorld v;
    auto fault =
        plain_fault(v.call(&commands::storage_change, "storage_change", {{"target", c.target}, {"copyVault", false}}));
    EXPECT_NE(fault.find(c.fault), std::string::npos) << c.target.dump() << " -> " << fault;
    EXPECT_NE(fault.find("invalid args `target` for command `storage_change`"), std::string::npos);
  }
}

TEST(RefuseAdminConnection, AnSqliteStorePassesWithoutAQuery) {
  VaultWorld v;
  EXPECT_TRUE(commands::refuse_admin_connection(*v.store));
}

TEST(StorageChange, SqliteTargetPathsAreCheckedBeforeAnythingOpens) {
  struct Case {
    std::string path;
    const char* code;
    const char* message;
  };
  VaultWorld probe;
  const std::string dir = probe.w.dir.path().string();
  const std::vector<Case> cases = {
      {dir + "/cofre.db3", "INVALID_INPUT", "O arquivo do cofre precisa terminar em .db"},
      {dir + "/db", "INVALID_INPUT", "O arquivo do cofre precisa terminar em .db"},
      {"db", "INVALID_INPUT", "O arquivo do cofre precisa terminar em .db"},
      {".db", "INVALID_INPUT", "Escolha um arquivo deste computador (ou de uma unidade mapeada)"},
      {"relativo/cofre.db", "INVALID_INPUT", "Escolha um arquivo deste computador (ou de uma unidade mapeada)"},
  };
  for (const auto& c : cases) {
    VaultWorld v;
    auto error = rejected_with(v.call(&commands::storage_change, "storage_change",
                                      {{"target", {{"mode", "sqlite"}, {"path", c.path}}}, {"copyVault", false}}));
    EXPECT_EQ(error.code, c.code) << c.path;
    EXPECT_EQ(error.message, c.message) << c.path;
    EXPECT_TRUE(v.w.state.sessions().current()) << c.path;
    EXPECT_FALSE(v.w.state.config().current().storage) << c.path;
  }
}

TEST(StorageChange, TheConfiguredFileAgainIsRefusedAndOtherCaseIsAnotherFile) {
  MovableVault v;
  const std::string path = (v.w.dir.path() / "vault.db").string();
  ASSERT_TRUE(v.w.state.config().update([&](AppConfig& c) { c.storage = SqliteStorage{path}; }));
  auto same = rejected_with(v.change({{"mode", "sqlite"}, {"path", "  " + path + " "}}, false));
  EXPECT_EQ(same.message, "O cofre já está neste banco");

  // vault.DB is another file on this system: the copy lands in it.
  const std::string upper = (v.w.dir.path() / "vault.DB").string();
  ASSERT_TRUE(v.change({{"mode", "sqlite"}, {"path", upper}}, true));
  auto moved = v.w.state.store_slot().current();
  ASSERT_TRUE(moved);
  v.expect_whole_copy(*moved);
}

TEST(StorageChange, ACopyKeepsEveryItemReadableAndTheLastSyncTime) {
  MovableVault v;
  const fs::path target = v.w.dir.path() / "outra" / "novo.db";
  auto answer = v.change({{"mode", "sqlite"}, {"path", target.string()}}, true);
  ASSERT_TRUE(answer) << answer.error().dump();
  auto status = nlohmann::json::parse(*answer);
  EXPECT_EQ(status["storage"]["location"], target.string());

  // The old store is closed, the vault locked, the new store installed.
  EXPECT_FALSE(v.store->list_profiles());
  EXPECT_FALSE(v.w.state.sessions().current());
  EXPECT_EQ(v.w.host.event_names(), (std::vector<std::string>{"vault-locked", "notice-kept"}));
  // The lock reloaded the page: its confirmation waits for the new page.
  EXPECT_EQ(v.w.state.kept_notices().take_json(), R"([{"kind":"storage-changed"}])");
  const AppConfig on_disk = AppConfig::load(v.w.dir.path());
  ASSERT_TRUE(on_disk.storage);
  const auto& saved = std::get<SqliteStorage>(*on_disk.storage);
  EXPECT_EQ(saved.path, target.string());
  auto installed = v.w.state.store_slot().current();
  ASSERT_TRUE(installed);
  v.expect_whole_copy(*installed);

  // The source file was only read.
  auto source = store::Store::open(store::SqliteLocation{v.w.dir.path() / "vault.db"}).value();
  EXPECT_EQ(source.list_ciphers("p1").value().size(), 2U);
  source.close();
}

TEST(StorageChange, FailuresLeaveTheSourceConfigurationAndSessionInPlace) {
  {
    MovableVault v;
    const fs::path target = v.w.dir.path() / "tem.db";
    auto other = store::Store::open(store::SqliteLocation{target}).value();
    ASSERT_TRUE(other.save_profile(v.store->get_profile("p1").value().value()));
    other.close();
    auto error = rejected_with(v.change({{"mode", "sqlite"}, {"path", target.string()}}, true));
    EXPECT_EQ(error.code, "STORE");
    EXPECT_EQ(error.message, "configuração do banco inválida: o banco de destino já tem este cofre");
    EXPECT_TRUE(v.w.state.sessions().current());
    EXPECT_TRUE(v.store->list_profiles());
    EXPECT_FALSE(v.w.state.config().current().storage);
  }
  {
    MovableVault v;
    v.w.state.lock();
    const fs::path target = v.w.dir.path() / "bloqueado.db";
    auto error = rejected_with(v.change({{"mode", "sqlite"}, {"path", target.string()}}, true));
    EXPECT_EQ(error.code, "LOCKED");
    EXPECT_TRUE(fs::exists(target));  // opened (and migrated) before the session was asked for
    EXPECT_FALSE(v.w.state.config().current().storage);
  }
  {
    // config.json cannot be written: nothing switches, not even in memory.
    MovableVault v;
    fs::create_directories(v.w.dir.path() / "config.json" / "ocupado");
    const fs::path target = v.w.dir.path() / "semconfig.db";
    auto error = rejected_with(v.change({{"mode", "sqlite"}, {"path", target.string()}}, false));
    EXPECT_EQ(error.code, "IO");
    EXPECT_FALSE(v.w.state.config().current().storage);
    EXPECT_TRUE(v.w.state.sessions().current());
    EXPECT_TRUE(v.store->list_profiles());
  }
}

TEST(StorageCheck, RefusesWhatTheMoveWouldRefuseAndChangesNothing) {
  MovableVault v;
  const std::string configured = (v.w.dir.path() / "vault.db").string();
  ASSERT_TRUE(v.w.state.config().update([&](AppConfig& c) { c.storage = SqliteStorage{configured}; }));
  const fs::path holding = v.w.dir.path() / "tem.db";
  auto other = store::Store::open(store::SqliteLocation{holding}).value();
  ASSERT_TRUE(other.save_profile(v.store->get_profile("p1").value().value()));
  other.close();
  const fs::path fresh = v.w.dir.path() / "novo.db";
  struct Case {
    std::string path;
    bool copy;
    const char* code;  // nullptr: passes
    const char* message;
  };
  const std::vector<Case> cases = {
      {holding.string(), true, "STORE", "configuração do banco inválida: o banco de destino já tem este cofre"},
      {holding.string(), false, nullptr, R"({"vaultThere":"same"})"},
      {configured, false, "INVALID_INPUT", "O cofre já está neste banco"},
      {(v.w.dir.path() / "cofre.txt").string(), true, "INVALID_INPUT", "O arquivo do cofre precisa terminar em .db"},
      {fresh.string(), true, nullptr, R"({"vaultThere":"none"})"},
  };
  for (const auto& c : cases) {
    auto answer = v.call(&commands::storage_check, "storage_check",
                         {{"target", {{"mode", "sqlite"}, {"path", c.path}}}, {"copyVault", c.copy}});
    if (c.code) {
      auto error = rejected_with(answer);
      EXPECT_EQ(error.code, c.code) << c.path;
      EXPECT_EQ(error.message, c.message) << c.path;
    } else {
      EXPECT_EQ(answer, commands::CommandAnswer(c.message)) << c.path;
    }
  }
  // Nothing moved, locked or was created.
  EXPECT_FALSE(fs::exists(fresh));
  EXPECT_TRUE(v.w.state.sessions().current());
  EXPECT_EQ(std::get<SqliteStorage>(*v.w.state.config().current().storage).path, configured);
  EXPECT_TRUE(v.w.host.event_names().empty());
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(StorageCheck, AFileOfAnotherProgramIsLeftByteForByteAsItWas) {
  MovableVault v;
  const fs::path folder = v.w.dir.path() / "outro programa";
  fs::create_directory(folder);
  const fs::path file = folder / "dados.db";
  store::testing::write_foreign_sqlite_file(file);
  const std::string before = store::testing::file_bytes(file);
  for (bool copy : {true, false}) {
    auto answer = v.call(&commands::storage_check, "storage_check",
                         {{"target", {{"mode", "sqlite"}, {"path", file.string()}}}, {"copyVault", copy}});
    ASSERT_TRUE(answer) << answer.error().dump();
    EXPECT_EQ(*answer, R"({"vaultThere":"none"})");
  }
  EXPECT_EQ(store::testing::file_bytes(file), before);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"dados.db"});
}

TEST(StorageCheck, SaysWhetherTheVaultThereOpensWithTheOpenVaultsPassword) {
  MovableVault v;
  const store::Profile open = v.store->get_profile("p1").value().value();
  // A copy left before a password change or a recovery: other key material.
  store::Profile changed = open;
  changed.encrypted_user_key = "2.outra|chave|antiga";
  changed.local_verifier = "b3V0cm8=";
  store::Profile other_kdf = open;
  other_kdf.kdf_iterations = open.kdf_iterations + 1;
  struct Case {
    const char* name;
    std::optional<store::Profile> profile;
    const char* answer;
  };
  const std::vector<Case> cases = {
      {"mesmo.db", open, R"({"vaultThere":"same"})"},
      {"antigo.db", changed, R"({"vaultThere":"older"})"},
      {"outra-kdf.db", other_kdf, R"({"vaultThere":"older"})"},
      {"vazio.db", std::nullopt, R"({"vaultThere":"none"})"},
  };
  const auto check = [&](const fs::path& path) {
    return v.call(&commands::storage_check, "storage_check",
                  {{"target", {{"mode", "sqlite"}, {"path", path.string()}}}, {"copyVault", false}});
  };
  for (const auto& c : cases) {
    const fs::path path = v.w.dir.path() / c.name;
    auto there = store::Store::open(store::SqliteLocation{path}).value();
    if (c.profile) {
      ASSERT_TRUE(there.save_profile(*c.profile));
    }
    there.close();
    auto answer = check(path);
    ASSERT_TRUE(answer) << c.name << ": " << answer.error().dump();
    EXPECT_EQ(*answer, c.answer) << c.name;
  }
  // Locked, there is no open vault to compare.
  v.w.state.lock();
  auto locked = check(v.w.dir.path() / "antigo.db");
  ASSERT_TRUE(locked) << locked.error().dump();
  EXPECT_EQ(*locked, R"({"vaultThere":null})");
}

TEST(StorageChange, WithoutACopyNoSessionIsNeededAndTheVaultEndsLocked) {
  MovableVault v;
  v.w.state.lock();
  auto answer = v.change({{"mode", "sqlite"}, {"path", nullptr}}, false);
  ASSERT_TRUE(answer) << answer.error().dump();
  const AppConfig now = v.w.state.config().current();
  ASSERT_TRUE(now.storage);
  const auto& saved = std::get<SqliteStorage>(*now.storage);
  EXPECT_EQ(saved.path, (v.w.dir.path() / "vault.db").string());
  EXPECT_FALSE(v.w.state.sessions().current());
}

TEST(StorageChange, AMovedVaultAndTheFoldersMadeForItAreTheUsersAloneWhateverTheUmask) {
  const mode_t before = ::umask(022);
  LocalVault v;
  const fs::path documents = v.w.dir.path() / "Documentos";
  fs::create_directory(documents);
  const fs::path target = documents / "nova pasta" / "tessary.db";
  auto moved = v.move({{"mode", "sqlite"}, {"path", target.string()}}, true);
  ASSERT_TRUE(moved) << moved.error().dump();
  // The moved vault is in use: an unlock and a save bring up its -wal and -shm.
  ASSERT_TRUE(v.unlock());
  auto installed = v.w.state.store_slot().current();
  ASSERT_TRUE(installed);
  ASSERT_TRUE(installed->save_profile(installed->get_profile(v.id).value().value()));
  const auto mode_of = [](const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  };
  for (const char* suffix : {"", "-wal", "-shm"}) {
    fs::path file = target;
    file += suffix;
    EXPECT_EQ(mode_of(file), 0600u) << suffix;
  }
  EXPECT_EQ(mode_of(target.parent_path()), 0700u);
  EXPECT_EQ(mode_of(documents), 0755u);
  ::umask(before);
}

TEST(StorageChange, TheLockMeetsTheNewStoreAndAMoveWithoutACopyUnlocksWhatIsThere) {
  LocalVault v;
  const fs::path other = v.w.dir.path() / "outro.db";
  // Copied to another file, then back to the default one, which still holds the vault.
  ASSERT_TRUE(v.move({{"mode", "sqlite"}, {"path", other.string()}}, true));
  EXPECT_EQ(v.seen_at_lock, "sqlite");
  EXPECT_EQ(v.profiles_at_lock, 1U);
  ASSERT_TRUE(v.unlock());
  auto back = v.move({{"mode", "sqlite"}, {"path", nullptr}}, false);
  ASSERT_TRUE(back) << back.error().dump();
  EXPECT_EQ(v.seen_at_lock, "sqlite");
  EXPECT_FALSE(v.w.state.sessions().current());
  auto opened = v.unlock();
  ASSERT_TRUE(opened) << opened.error().dump();
  EXPECT_EQ(nlohmann::json::parse(*opened)["unlockedProfileId"], v.id);

  // A file that holds no vault: the unlock screen finds none, and the unlock says so.
  const fs::path empty = v.w.dir.path() / "vazio.db";
  ASSERT_TRUE(v.move({{"mode", "sqlite"}, {"path", empty.string()}}, false));
  EXPECT_EQ(v.seen_at_lock, "sqlite");
  EXPECT_EQ(v.profiles_at_lock, 0U);
  auto absent = rejected_with(v.unlock());
  EXPECT_EQ(absent.code, "NOT_FOUND");
}

TEST(StorageChange, AnUnlockUnderWayAsTheStoreIsSwappedLeavesTheVaultLocked) {
  LocalVault v;
  v.w.state.lock();
  // The unlock reads the profile from the old store and derives its key
  // while the move puts a store without it in place and locks.
  const fs::path empty = v.w.dir.path() / "vazio.db";
  std::optional<commands::CommandAnswer> opened;
  std::thread unlocking([&] { opened = v.unlock(); });
  auto moved = v.move({{"mode", "sqlite"}, {"path", empty.string()}}, false);
  unlocking.join();
  ASSERT_TRUE(moved) << moved.error().dump();
  ASSERT_TRUE(opened);
  // Whichever store the unlock met, and however the two calls interleaved,
  // no session is left over a store that lacks its vault: an unlock done
  // before the move is ended by its lock, one that spans it is refused and
  // one after it finds no vault.
  EXPECT_FALSE(v.w.state.sessions().current());
  if (!*opened) {
    const std::string code = rejected_with(*opened).code;
    EXPECT_TRUE(code == "LOCKED" || code == "NOT_FOUND") << code;
  }
}

TEST(SetupStorage, SqliteChoiceSavesTheDataFileClosesTheOldStoreAndLocks) {
  VaultWorld v;
  auto answer = v.call(&commands::setup_storage, "setup_storage",
                       {{"input", {{"mode", "sqlite"}, {"path", "/em/outro/lugar.db"}}}});
  ASSERT_TRUE(answer) << answer.error().dump();
  const AppConfig on_disk = AppConfig::load(v.w.dir.path());
  ASSERT_TRUE(on_disk.storage);
  const auto& saved = std::get<SqliteStorage>(*on_disk.storage);
  EXPECT_EQ(saved.path, (v.w.dir.path() / "vault.db").string());
  // No unlocked session is left over a store that is gone, and the old pool is closed.
  EXPECT_FALSE(v.w.state.sessions().current());
  EXPECT_FALSE(v.store->list_profiles());
  auto installed = v.w.state.store_slot().current();
  ASSERT_TRUE(installed);
  EXPECT_TRUE(installed->get_profile("p1").value());
  EXPECT_EQ(v.w.state.lan_listeners().generation(), 1U);
}

// --- PostgreSQL ------------------------------------------------------------

// A private schema migrated by the admin role with the rows granted to the
// workspace group, plus roles of this test made through the superuser.
class StoragePg : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = store::testing::pg_env();
    if (!env_) GTEST_SKIP() << "PostgreSQL de teste não configurado";
    schema_.emplace(*env_);
    auto admin = store::Store::open(store::PostgresLocation{schema_->url_for(env_->admin_url)});
    ASSERT_TRUE(admin) << admin.error().message();
    admin->close();
    schema_->grant_users();
    auto super = store::Store::open(store::PostgresLocation{schema_->url_for(env_->super_url)});
    ASSERT_TRUE(super) << super.error().message();
    super_ = std::move(*super);
  }
  void TearDown() override {
    if (super_) {
      for (const auto& role : roles_) store::testing::exec(*super_, "DROP ROLE IF EXISTS " + role);
      super_->close();
    }
  }

  // A login role in the workspace group with `attributes`; gives its address.
  std::string make_role(const std::string& attributes) {
    const std::string name = "tsd_t_" + store::testing::random_hex(12);
    const std::string password = store::testing::random_hex(24);
    store::testing::exec(
        *super_, "CREATE ROLE " + name + " LOGIN PASSWORD '" + password + "' " + attributes + " IN ROLE tsd_users");
    roles_.push_back(name);
    return address_of(name, password);
  }
  std::string address_of(const std::string& user, const std::string& password) const {
    return schema_->url_for("postgres://" + user + ":" + password + "@" + env_->host + ":" + env_->port +
                            "/tessary_test?sslmode=verify-full&sslrootcert=" + env_->ca);
  }
  std::string user1() const { return schema_->url_for(env_->user1_url); }

  std::optional<PgEnv> env_;
  std::optional<PgSchema> schema_;
  std::optional<store::Store> super_;
  std::vector<std::string> roles_;
};

TEST_F(StoragePg, AdministratorsAreRefusedAndNothingIsSaved) {
  struct Case {
    std::string url;
    std::string user;
  };
  const std::string createrole = make_role("CREATEROLE");
  const std::string bypass = make_role("BYPASSRLS");
  const std::vector<Case> cases = {
      {schema_->url_for(env_->super_url), "tsd_super"},
      {createrole, roles_[0]},
      {bypass, roles_[1]},
  };
  for (const auto& c : cases) {
    MovableVault v;
    const std::string expected =
        "O usuário \"" + c.user +
        "\" administra o servidor PostgreSQL (superusuário, BYPASSRLS ou CREATEROLE) e não pode ficar salvo neste "
        "computador. Use-o só para preparar o servidor e criar o seu usuário (\"Preparar e usar meu usuário\") e "
        "conecte com o usuário criado";
    auto setup = rejected_with(
        v.call(&commands::setup_storage, "setup_storage", {{"input", {{"mode", "postgres"}, {"url", c.url}}}}));
    EXPECT_EQ(setup.code, "LAN_ADMIN_CONNECTION") << c.user;
    EXPECT_EQ(setup.message, expected);
    auto moved = rejected_with(v.change({{"mode", "postgres"}, {"url", c.url}}, true));
    EXPECT_EQ(moved.code, "LAN_ADMIN_CONNECTION") << c.user;
    EXPECT_FALSE(v.w.state.config().current().storage);
    EXPECT_FALSE(fs::exists(v.w.dir.path() / "config.json"));
    EXPECT_TRUE(v.w.state.sessions().current());
    ASSERT_TRUE(v.w.state.store_slot().current());
    EXPECT_FALSE(v.w.state.store_slot().current()->is_postgres());
  }
  // A plain member of the group passes.
  auto plain = store::Store::open(store::PostgresLocation{make_role("")}).value();
  EXPECT_TRUE(commands::refuse_admin_connection(plain));
  plain.close();
}

TEST_F(StoragePg, SetupStorageInstallsTheWorkspaceOfAPlainUser) {
  VaultWorld v;
  auto answer =
      v.call(&commands::setup_storage, "setup_storage", {{"input", {{"mode", "postgres"}, {"url", user1()}}}});
  ASSERT_TRUE(answer) << answer.error().dump();
  auto status = nlohmann::json::parse(*answer);
  EXPECT_EQ(status["storage"]["mode"], "postgres");
  EXPECT_EQ(status["storage"]["location"], env_->user1_user + "@" + env_->host + ":" + env_->port + "/tessary_test");
  const auto saved = AppConfig::load(v.w.dir.path());
  const auto& pg = std::get<PostgresStorage>(*saved.storage);
  EXPECT_EQ(pg.display, status["storage"]["location"].get<std::string>());
  EXPECT_EQ(pg.protected_url.find(env_->user1_url.substr(env_->user1_url.find('@'))), std::string::npos);
  ASSERT_TRUE(v.w.state.store_slot().current());
  EXPECT_TRUE(v.w.state.store_slot().current()->is_postgres());
  EXPECT_FALSE(v.w.state.sessions().current());
  EXPECT_FALSE(v.store->list_profiles());  // the SQLite store it replaced is closed
}

TEST_F(StoragePg, TestingAnAddressCreatesNothingOnTheServer) {
  PgSchema empty(*env_);
  VaultWorld v;
  const std::string admin = empty.url_for(env_->admin_url);
  for (int round = 0; round < 2; ++round) {
    auto answer = v.call(&commands::setup_test_postgres, "setup_test_postgres", {{"url", admin}});
    ASSERT_TRUE(answer) << answer.error().dump();
    EXPECT_EQ(nlohmann::json::parse(*answer),
              nlohmann::json::parse(R"({"currentUser":")" + env_->admin_user +
                                    R"(","canManageUsers":true,"provisioned":true,"bypassesRls":false})"));
  }
  EXPECT_EQ(store::testing::count(*super_, "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = $1",
                                  {empty.name()}),
            0);
  auto user = v.call(&commands::setup_test_postgres, "setup_test_postgres", {{"url", user1()}});
  ASSERT_TRUE(user) << user.error().dump();
  EXPECT_EQ(nlohmann::json::parse(*user)["canManageUsers"], false);
  EXPECT_EQ(nlohmann::json::parse(*user)["bypassesRls"], false);
  EXPECT_FALSE(v.w.state.config().current().storage);

  auto insecure = rejected_with(v.call(&commands::setup_test_postgres, "setup_test_postgres",
                                       {{"url", "postgres://u:segredo@127.0.0.1/db?sslmode=require"}}));
  EXPECT_EQ(insecure.code, "STORE");
  EXPECT_EQ(insecure.message.find("segredo"), std::string::npos);
}

// The tables, views, sequences and indexes of a schema, as the catalogue lists them.
std::string catalogue_of(const store::Store& super, const std::string& schema) {
  return std::to_string(store::testing::count(
      super, "SELECT COUNT(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = $1",
      {schema}));
}

// A fingerprint of who may do what in the schema (its access list).
std::int64_t schema_rights(const store::Store& super, const std::string& schema) {
  return store::testing::count(super,
                               "SELECT ('x' || substr(md5(COALESCE(nspacl::text, '')), 1, 8))::bit(32)::int "
                               "FROM pg_namespace WHERE nspname = $1",
                               {schema});
}

TEST_F(StoragePg, TheCheckCreatesNothingOnAnEmptyDatabase) {
  PgSchema empty(*env_);
  MovableVault v;
  // The cluster's roles are shared with tests running beside this one; what a
  // preparation would grant shows in the schema's own rights instead.
  const auto rights_before = schema_rights(*super_, empty.name());
  struct Case {
    std::string url;
    const char* code;
  };
  const std::vector<Case> cases = {
      {empty.url_for(env_->admin_url), "LAN_ADMIN_CONNECTION"},
      {empty.url_for(env_->super_url), "LAN_ADMIN_CONNECTION"},
      {empty.url_for(env_->user1_url), "LAN_NOT_PREPARED"},
  };
  for (const auto& c : cases) {
    for (bool copy : {true, false}) {
      auto error = rejected_with(v.call(&commands::storage_check, "storage_check",
                                        {{"target", {{"mode", "postgres"}, {"url", c.url}}}, {"copyVault", copy}}));
      EXPECT_EQ(error.code, c.code) << c.url;
    }
  }
  auto unprepared = rejected_with(
      v.call(&commands::storage_check, "storage_check",
             {{"target", {{"mode", "postgres"}, {"url", empty.url_for(env_->user1_url)}}}, {"copyVault", true}}));
  EXPECT_EQ(unprepared.message,
            "Este servidor ainda não foi preparado para o Tessary. Ele precisa ser preparado uma vez com o usuário "
            "administrador do PostgreSQL: informe o administrador aqui, no lugar do seu usuário, ou na configuração "
            "inicial do Tessary, e depois use o seu usuário");
  EXPECT_EQ(unprepared.message.find("SQLSTATE"), std::string::npos);
  EXPECT_EQ(catalogue_of(*super_, empty.name()), "0");
  EXPECT_EQ(schema_rights(*super_, empty.name()), rights_before);
  EXPECT_TRUE(v.w.state.sessions().current());
  EXPECT_FALSE(v.w.state.config().current().storage);

  // A prepared server the user may use passes, and says the vault is not there yet.
  const std::string prepared_before = catalogue_of(*super_, schema_->name());
  auto passes = v.call(&commands::storage_check, "storage_check",
                       {{"target", {{"mode", "postgres"}, {"url", user1()}}}, {"copyVault", true}});
  ASSERT_TRUE(passes) << passes.error().dump();
  EXPECT_EQ(*passes, R"({"vaultThere":"none"})");
  EXPECT_EQ(catalogue_of(*super_, schema_->name()), prepared_before);
}

TEST_F(StoragePg, AnAdministratorPreparesTheServerFromTheSettingsAndTheVaultMovesWithTheNewUser) {
  PgSchema empty(*env_);
  MovableVault v;
  const std::string name = "tsd_t_" + store::testing::random_hex(10);
  roles_.push_back(name);
  auto prepared = v.call(&commands::storage_prepare_server, "storage_prepare_server",
                         {{"url", empty.url_for(env_->admin_url)}, {"name", name}});
  ASSERT_TRUE(prepared) << prepared.error().dump();
  const auto answer = nlohmann::json::parse(*prepared);
  EXPECT_EQ(answer["user"], name);
  const std::string password = answer["password"];
  EXPECT_EQ(password.size(), 24U);
  // Nothing was saved and the vault is still open on its file.
  EXPECT_FALSE(v.w.state.config().current().storage);
  EXPECT_TRUE(v.w.state.sessions().current());
  EXPECT_FALSE(v.w.state.store_slot().current()->is_postgres());

  const nlohmann::json target = {{"mode", "postgres"}, {"url", empty.url_for(address_of(name, password))}};
  auto checked = v.call(&commands::storage_check, "storage_check", {{"target", target}, {"copyVault", true}});
  ASSERT_TRUE(checked) << checked.error().dump();
  EXPECT_EQ(*checked, R"({"vaultThere":"none"})");
  auto moved = v.change(target, true);
  ASSERT_TRUE(moved) << moved.error().dump();
  EXPECT_EQ(nlohmann::json::parse(*moved)["storage"]["location"].get<std::string>().rfind(name + "@", 0), 0U);
  v.expect_whole_copy(*v.w.state.store_slot().current());

  // A name the rule refuses reaches no server.
  auto refused = rejected_with(v.call(&commands::storage_prepare_server, "storage_prepare_server",
                                      {{"url", empty.url_for(env_->admin_url)}, {"name", "1abc"}}));
  EXPECT_EQ(refused.code, "STORE");
}

TEST_F(StoragePg, AVaultMovesToTheWorkspaceAndBackWhole) {
  MovableVault v;
  auto to_pg = v.change({{"mode", "postgres"}, {"url", user1()}}, true);
  ASSERT_TRUE(to_pg) << to_pg.error().dump();
  auto pg = v.w.state.store_slot().current();
  ASSERT_TRUE(pg);
  ASSERT_TRUE(pg->is_postgres());
  v.expect_whole_copy(*pg);
  EXPECT_FALSE(v.w.state.sessions().current());

  v.w.state.install_session(v.session);
  const fs::path back = v.w.dir.path() / "de-volta.db";
  auto to_file = v.change({{"mode", "sqlite"}, {"path", back.string()}}, true);
  ASSERT_TRUE(to_file) << to_file.error().dump();
  auto file = v.w.state.store_slot().current();
  ASSERT_TRUE(file);
  EXPECT_FALSE(file->is_postgres());
  v.expect_whole_copy(*file);
  EXPECT_FALSE(pg->list_profiles());  // the workspace store was closed
}

TEST_F(StoragePg, AMoveToTheWorkspaceWithoutACopyUnlocksTheVaultAlreadyThere) {
  LocalVault v;
  const nlohmann::json workspace = {{"mode", "postgres"}, {"url", user1()}};
  ASSERT_TRUE(v.move(workspace, true));
  EXPECT_EQ(v.seen_at_lock, "postgres");
  ASSERT_TRUE(v.unlock());
  ASSERT_TRUE(v.move({{"mode", "sqlite"}, {"path", nullptr}}, false));
  EXPECT_EQ(v.seen_at_lock, "sqlite");
  ASSERT_TRUE(v.unlock());

  auto moved = v.move(workspace, false);
  ASSERT_TRUE(moved) << moved.error().dump();
  EXPECT_EQ(v.seen_at_lock, "postgres");
  EXPECT_EQ(v.profiles_at_lock, 1U);
  auto opened = v.unlock();
  ASSERT_TRUE(opened) << opened.error().dump();
  EXPECT_EQ(nlohmann::json::parse(*opened)["storage"]["mode"], "postgres");
}

}  // namespace
}  // namespace tessary::app::storage_test
