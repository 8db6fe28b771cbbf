// Workspace roles on the PostgreSQL test cluster: provisioning, what a
// connection may do, user creation with a locally built verifier, and
// dropping users with or without their rows.
#include "store/lan_roles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include "store/sql/connection.h"
#include "tests/support/test_db.h"

namespace tessary::store::lan_roles_test {
namespace {

using testing::count;
using testing::make_cipher;
using testing::make_folder;
using testing::make_profile;
using testing::PgEnv;
using testing::PgSchema;
using testing::random_hex;
using testing::TempDir;

// Checks the name rule, the verifier format and the SQLite refusals without a server; the rest
// needs a PostgreSQL cluster and is skipped when none is configured. The cluster tests share a
// fixture that makes a schema, opens it as the admin role and provisions the group before the test
// body runs. Users then come from the code under test, rows are written over the user's own
// connection, and results are counted over a superuser connection, because row security would hide
// them from the admin. Role names are noted before creation, so teardown can remove what a failed
// test left behind.
constexpr const char* kNameRule =
    "nome de usuário inválido: use de 3 a 40 letras minúsculas, números e _ (começando por letra)";

// Both ends of the length range are tried: 3 and 40 characters pass, 2 and 41 fail. The ã of
// "joão" fails because the alphabet is plain a to z.
TEST(LanUserName, RuleOnLengthFirstCharacterAndAlphabet) {
  struct Case {
    std::string name;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"ana", true},   {"joao_2", true}, {std::string(40, 'a'), true},
      {"", false},     {"ab", false},    {std::string(41, 'a'), false},
      {"2ana", false}, {"Ana", false},   {"ana-b", false},
      {"joão", false}, {"_ana", false},  {"ana\"; DROP", false},
      {"an a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(valid_lan_user_name(c.name), c.valid) << c.name;
}

TEST(ScramVerifier, StoredFormHasFixedShapeAndNewSaltEachTime) {
  // Without a salt argument the function draws a new one, so two calls with the same password must
  // differ.
  auto a = scram_sha256_verifier("Senha0123456789abcdefGH");
  auto b = scram_sha256_verifier("Senha0123456789abcdefGH");
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  for (const auto& v : {*a, *b}) {
    ASSERT_TRUE(v.starts_with("SCRAM-SHA-256$4096:")) << v;
    // "SCRAM-SHA-256$" is 14 characters long, so searching from index 14 skips its dollar sign and
    // finds the one that ends the salt. "4096:" fills 14 to 18, hence the salt starts at 19.
    const auto dollar = v.find('$', 14);
    // Starting at the second dollar sign passes over the colon after 4096, at index 18, and finds
    // the one between the two keys.
    const auto colon = v.find(':', dollar);
    ASSERT_NE(dollar, std::string::npos);
    ASSERT_NE(colon, std::string::npos);
    // Base64 turns 16 salt bytes into 24 characters and a 32-byte SHA-256 value into 44, padding
    // included. A whole verifier is therefore 19 + 24 + 1 + 44 + 1 + 44 = 133 characters.
    EXPECT_EQ(v.substr(19, dollar - 19).size(), 24u);
    EXPECT_EQ(colon - dollar - 1, 44u);
    EXPECT_EQ(v.size() - colon - 1, 44u);
  }
  // Computed independently from RFC 5802 / RFC 7677 for salt 00..0f.
  std::vector<std::uint8_t> counting(16);
  for (std::uint8_t i = 0; i < 16; ++i) counting[i] = i;
  // A salt passed in replaces the random one, which makes the result repeatable and lets the whole
  // string be compared.
  EXPECT_EQ(scram_sha256_verifier("Senha0123456789abcdefGH", counting).value(),
            "SCRAM-SHA-256$4096:AAECAwQFBgcICQoLDA0ODw==$cEEIlVCFr1gPs4qeX3IjE5dGZi8HknQcIm65qeyauhU=:"
            "GOS1egR1Y0YkPmzQbUdJ7vTcoYcZoUOvobc9MXBSAGo=");
  // Same salt and password give the same verifier; another password does not.
  const std::vector<std::uint8_t> salt(16, 7);
  EXPECT_EQ(scram_sha256_verifier("abcdefghijklmnop", salt).value(),
            scram_sha256_verifier("abcdefghijklmnop", salt).value());
  EXPECT_NE(scram_sha256_verifier("abcdefghijklmnop", salt).value(),
            scram_sha256_verifier("abcdefghijklmnoq", salt).value());
}

TEST(LanRolesSqlite, RoleOperationsNeedPostgres) {
  TempDir dir;
  auto store = Store::open(SqliteLocation{dir.path() / "v.db"});
  ASSERT_TRUE(store);
  // Asking about the connection is not an error on SQLite: the call succeeds and holds an empty
  // optional, unlike the operations below.
  EXPECT_EQ(lan_connection_info(*store).value(), std::nullopt);
  // "ana" satisfies the name rule, so these refusals come from the kind of store and not from the
  // arguments.
  const std::vector<StoreResult<void>> results = {provision_lan_access(*store),
                                                  create_lan_user(*store, "ana", "abcdefghijklmnop"),
                                                  drop_lan_user(*store, "ana", false)};
  for (const auto& r : results) {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), StoreError::config("disponível só com PostgreSQL"));
  }
  // Checked apart from the loop because its result carries a list and does not fit a vector of
  // StoreResult<void>.
  EXPECT_EQ(list_lan_users(*store).error(), StoreError::config("disponível só com PostgreSQL"));
}

// Fixture for the cluster tests. Stores opened through open() and roles made by the two helpers
// are recorded in vectors, so a test may stop at a failed assertion without cleaning up itself.
class LanRolesPg : public ::testing::Test {
 protected:
  // GoogleTest runs TearDown even after a skip here. That works because the vectors are then empty
  // and resetting an empty schema_ does nothing.
  void SetUp() override {
    env_ = testing::pg_env();
    if (!env_) GTEST_SKIP() << "TESSARY_TEST_PG_* não definidas: sem cluster PostgreSQL de teste";
    schema_.emplace(*env_);
    // Needs schema_, since open() builds its address from it. Opening as the admin also creates
    // the tables, which must exist before provisioning can grant rights on them.
    admin_.emplace(open(env_->admin_url));
    ASSERT_TRUE(provision_lan_access(adm()));
  }
  // The order matters: connections close first, then roles lose their grants and are dropped while
  // the schema still exists, and the schema goes last.
  void TearDown() override {
    for (auto& s : stores_) s.close();
    stores_.clear();
    for (const auto& r : roles_) {
      // PostgreSQL refuses to drop a role that still holds privileges or owns objects, so DROP
      // OWNED comes first. It has no IF EXISTS form, hence the DO block for roles the test has
      // already dropped.
      super_exec("DO $$ BEGIN IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '" + r + "') THEN DROP OWNED BY " + r +
                 "; END IF; END $$");
      // Names are pasted in unquoted, which works because the helpers build them from lower-case
      // letters, digits and underscores. Keep to that alphabet when adding a helper.
      super_exec("DROP ROLE IF EXISTS " + r);
    }
    schema_.reset();
  }

  Store open(const std::string& base) {
    // Expectations here do not stop the function, because the fatal ASSERT macros need a void
    // return type. The copy kept in stores_ is what TearDown closes.
    auto s = Store::open(PostgresLocation{schema_->url_for(base)});
    EXPECT_TRUE(s) << s.error().message();
    stores_.push_back(*s);
    return *s;
  }
  // Base address of a role of the cluster.
  std::string url_of(const std::string& role, const std::string& password) const {
    // Nothing is percent-encoded, so the role and password must not contain characters with a
    // meaning in a URL; the generated ones are letters, digits and underscores.
    return "postgres://" + role + ":" + password + "@" + env_->host + ":" + env_->port +
           "/tessary_test?sslmode=verify-full&sslrootcert=" + env_->ca;
  }
  void super_exec(const std::string& sql) const {
    auto conn = sql::open_postgres(env_->super_url);
    ASSERT_TRUE(conn) << conn.error().message();
    auto done = (*conn)->execute(sql);
    // Tests running side by side grant on the same database row; PostgreSQL
    // refuses the loser of such a race ("tuple concurrently updated", an
    // internal error) instead of waiting, so try again.
    for (int attempt = 0; !done && attempt < 20 && done.error().message().find("(SQLSTATE XX000)") != std::string::npos;
         ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
      done = (*conn)->execute(sql);
    }
    ASSERT_TRUE(done) << sql << ": " << done.error().message();
  }
  // A role made through the superuser, dropped at the end.
  std::string extra_role(const std::string& attributes, std::string& password) {
    const std::string name = "tsd_x_" + random_hex(10);
    password = random_hex(24);
    // Recorded before the role exists, so that a failure in one of the three statements below
    // still gets it dropped.
    roles_.push_back(name);
    // IN ROLE fails if tsd_users is absent, so this helper depends on the provisioning done in
    // SetUp.
    super_exec("CREATE ROLE " + name + " LOGIN " + attributes + " IN ROLE tsd_users PASSWORD '" + password + "'");
    super_exec("GRANT CONNECT ON DATABASE tessary_test TO " + name);
    super_exec("GRANT USAGE ON SCHEMA " + schema_->name() + " TO " + name);
    return name;
  }
  // A workspace user created through `on`, dropped at the end.
  std::string new_user(const Store& on, std::string& password) {
    const std::string name = "u_" + random_hex(12);
    // Letters and digits alone, because create_lan_user refuses a password with other characters.
    password = "Aa1" + random_hex(21);
    roles_.push_back(name);
    auto made = create_lan_user(on, name, password);
    EXPECT_TRUE(made) << made.error().message();
    return name;
  }
  // Leaves a row in each of the five tables that rows_of counts. The profile is saved first
  // because the other records carry its id. A failed assertion returns from this helper but does
  // not stop the calling test.
  void fill_vault(const Store& s, const std::string& profile, std::optional<std::filesystem::path> folder = {}) {
    ASSERT_TRUE(s.save_profile(make_profile(profile)));
    ASSERT_TRUE(s.save_folder(make_folder(profile, "f1")));
    ASSERT_TRUE(s.save_cipher(make_cipher(profile, "c1")));
    // Set before the blob is stored, since that is when the file is written; with a folder given,
    // it lands at folder/profile/a1.tsa.
    s.set_attachments_folder(folder);
    std::vector<std::uint8_t> bytes{1, 2, 3};
    ASSERT_TRUE(s.put_attachment_blob({profile, "c1", "a1", "n", "k", 3, "local", std::nullopt, ""}, bytes));
    ASSERT_TRUE(s.save_org_key_pin(profile, OrgKeyPin{"o1", "k", true}));
  }
  // Runs as superuser because superusers are exempt from row security, even where it is forced.
  // The table name is joined into the text since SQL parameters cannot stand for identifiers; the
  // owner is bound.
  std::int64_t rows_of(const std::string& owner) {
    std::int64_t total = 0;
    for (std::string t : {"profiles", "folders", "ciphers", "attachment_blobs", "org_key_pins"}) {
      total += count(superuser(), "SELECT COUNT(*) FROM " + t + " WHERE owner_role = $1", {owner});
    }
    return total;
  }
  Store& superuser() {
    // Opened on first use, through open(), so that TearDown closes it like the others.
    if (!super_) super_ = open(env_->super_url);
    return *super_;
  }
  bool role_exists(const std::string& name) {
    return count(superuser(), "SELECT COUNT(*) FROM pg_roles WHERE rolname = $1", {name}) == 1;
  }

  std::optional<PgEnv> env_;
  std::optional<PgSchema> schema_;
  std::optional<Store> admin_;
  Store& adm() { return *admin_; }
  std::optional<Store> super_;
  std::vector<Store> stores_;
  // Names to remove at the end, whether or not the role still exists or was ever created.
  std::vector<std::string> roles_;
};

TEST_F(LanRolesPg, ProvisioningGrantsTheGroupEveryTableAndIsRepeatable) {
  // This is the second run, after the one in SetUp, and it must succeed on a schema that already
  // has its grants.
  ASSERT_TRUE(provision_lan_access(adm()));
  for (std::string t : {"profiles", "folders", "ciphers", "organizations", "collections", "conflicts",
                        "attachment_blobs", "org_key_pins"}) {
    for (std::string priv : {"SELECT", "INSERT", "UPDATE", "DELETE"}) {
      // The boolean is turned into a bigint 1 or 0 so that count can read it as a number.
      EXPECT_EQ(count(adm(), "SELECT (CASE WHEN has_table_privilege('tsd_users', $1, $2) THEN 1 ELSE 0 END)::bigint",
                      {t, priv}),
                1)
          << t << " " << priv;
    }
  }
  // Members may read the migration list, which tells them what the database already has, but may
  // not add to it.
  EXPECT_EQ(count(adm(),
                  "SELECT (CASE WHEN has_table_privilege('tsd_users', 'schema_migrations', 'SELECT') AND NOT "
                  "has_table_privilege('tsd_users', 'schema_migrations', 'INSERT') THEN 1 ELSE 0 END)::bigint"),
            1);
  EXPECT_EQ(count(adm(), "SELECT COUNT(*) FROM pg_roles WHERE rolname = 'tsd_users' AND NOT rolcanlogin"), 1);
}

TEST_F(LanRolesPg, ConnectionInfoDescribesEachKindOfRole) {
  std::string pw_create, pw_bypass;
  const auto creator = extra_role("CREATEROLE", pw_create);
  const auto bypasser = extra_role("BYPASSRLS", pw_bypass);
  struct Case {
    std::string url, user;
    bool manage, bypass;
  };
  // The last two columns vary independently: CREATEROLE alone gives user management without
  // bypass, BYPASSRLS alone the reverse, a superuser has both and a plain user neither. An empty
  // user name leaves out the name check.
  const std::vector<Case> cases = {
      {env_->super_url, "", true, true},
      {env_->admin_url, env_->admin_user, true, false},
      {url_of(creator, pw_create), creator, true, false},
      {url_of(bypasser, pw_bypass), bypasser, false, true},
      {env_->user1_url, env_->user1_user, false, false},
  };
  for (const auto& c : cases) {
    auto info = lan_connection_info(open(c.url));
    // Two layers are tested: the call's outcome, then the optional inside it, which is empty on
    // SQLite.
    ASSERT_TRUE(info && *info) << c.url;
    if (!c.user.empty()) {
      EXPECT_EQ((*info)->current_user, c.user);
    }
    EXPECT_EQ((*info)->can_manage_users, c.manage) << c.user;
    EXPECT_EQ((*info)->bypasses_rls, c.bypass) << c.user;
    EXPECT_TRUE((*info)->group_role_exists);
  }
}

TEST_F(LanRolesPg, CreateChecksNameBeforePasswordAndMakesAPlainMemberThatLogsInWithScram) {
  struct Refusal {
    std::string name, password, detail;
  };
  // The first entry breaks both rules and must report the name, which fixes the order of the
  // checks. The password entries have 15 letters, or contain a hyphen, an accented letter or a
  // quote.
  const std::vector<Refusal> refusals = {
      {"2ana", "short", kNameRule},
      {"ana\"x", "abcdefghijklmnop", kNameRule},
      {"ana_ok", "abcdefghijklmno", "senha gerada inválida"},
      {"ana_ok", "abcdefghijklmno-", "senha gerada inválida"},
      {"ana_ok", "abcdefghijklmnoé", "senha gerada inválida"},
      {"ana_ok", "abcdefgh'ijklmnop", "senha gerada inválida"},
  };
  for (const auto& r : refusals) {
    auto made = create_lan_user(adm(), r.name, r.password);
    ASSERT_FALSE(made) << r.name;
    EXPECT_EQ(made.error(), StoreError::config(r.detail)) << r.name << " " << r.password;
  }
  EXPECT_FALSE(role_exists("ana_ok"));

  std::string password;
  const auto name = new_user(adm(), password);
  // Opened directly instead of through open(), so a failure stops the test before the store is
  // used.
  auto as_user = Store::open(PostgresLocation{schema_->url_for(url_of(name, password))});
  ASSERT_TRUE(as_user) << as_user.error().message();
  stores_.push_back(*as_user);
  auto info = lan_connection_info(*as_user).value();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->current_user, name);
  EXPECT_FALSE(info->can_manage_users);
  EXPECT_FALSE(info->bypasses_rls);
  // pg_authid holds the stored passwords and is readable by superusers alone, hence this
  // connection. The LIKE pattern shows that the server kept a verifier, not the plain password.
  EXPECT_EQ(count(superuser(),
                  "SELECT COUNT(*) FROM pg_authid WHERE rolname = $1 AND rolcanlogin AND NOT rolsuper AND NOT "
                  "rolcreatedb AND NOT rolcreaterole AND NOT rolbypassrls AND rolpassword LIKE 'SCRAM-SHA-256$4096:%'",
                  {name}),
            1);
  auto users = list_lan_users(adm()).value();
  // Roles belong to the whole cluster, so users from tests running at the same time may be listed
  // too; the test looks for its own name instead of comparing the list.
  EXPECT_TRUE(std::ranges::any_of(users, [&](const LanUserRow& u) { return u.name == name && u.can_login; }));
  EXPECT_TRUE(std::ranges::is_sorted(users, {}, &LanUserRow::name));

  auto wrong = Store::open(PostgresLocation{schema_->url_for(url_of(name, password + "x"))});
  EXPECT_FALSE(wrong);
  // The name passes the local checks, so the duplicate is found by the server and comes back as
  // Db, not Config.
  auto again = create_lan_user(adm(), name, password);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind, StoreErrorKind::Db);
}

TEST_F(LanRolesPg, DeletingDataOverARowBoundConnectionIsRefusedBeforeAnyChange) {
  std::string password;
  const auto name = new_user(adm(), password);
  Store user = open(url_of(name, password));
  fill_vault(user, "p-" + random_hex(8));
  const auto before = rows_of(name);
  auto dropped = drop_lan_user(adm(), name, true);
  ASSERT_FALSE(dropped);
  // The admin is bound by row security and could not see the user's rows to delete them, so the
  // request is turned down as a configuration error.
  EXPECT_EQ(dropped.error(), StoreError::config("apagar os cofres do usuário exige conectar como superusuário"));
  EXPECT_TRUE(role_exists(name));
  EXPECT_EQ(rows_of(name), before);
  EXPECT_EQ(drop_lan_user(adm(), "Ana", false).error(), StoreError::config("nome de usuário inválido"));
  // Dropping a name that has no role counts as success.
  EXPECT_TRUE(drop_lan_user(adm(), "nobody_" + random_hex(6), false));
}

TEST_F(LanRolesPg, DroppingWithDataRemovesRowsRoleAndFilesAfterCommit) {
  TempDir files;
  std::string password;
  const auto name = new_user(adm(), password);
  Store user = open(url_of(name, password));
  const auto profile = "p-" + random_hex(8);
  fill_vault(user, profile, files.path());
  const auto file = files.path() / profile / "a1.tsa";
  ASSERT_TRUE(std::filesystem::exists(file));
  user.close();

  Store& su = superuser();
  // The folder is a setting of the store, so the one doing the drop needs it too in order to find
  // the files.
  su.set_attachments_folder(files.path());
  ASSERT_TRUE(drop_lan_user(su, name, true));
  EXPECT_FALSE(role_exists(name));
  EXPECT_EQ(rows_of(name), 0);
  EXPECT_FALSE(std::filesystem::exists(file));
}

// A dropped user's kept rows must not pass to a later role of the same
// name: both a row-bound owner and a superuser hand them to a tombstone.
TEST_F(LanRolesPg, ANewRoleOfADroppedNameNeverReadsTheKeptRows) {
  // Run once as the bound table owner and once as superuser, with a new user for each round.
  for (bool through_super : {false, true}) {
    SCOPED_TRACE(through_super ? "superuser" : "table owner");
    std::string password;
    const auto name = new_user(adm(), password);
    {
      Store user = open(url_of(name, password));
      fill_vault(user, "p-" + random_hex(8));
      user.close();
    }
    const auto kept = rows_of(name);
    // Without this check, the zero expected after the drop would also hold if nothing had been
    // written.
    ASSERT_GT(kept, 0);
    ASSERT_TRUE(drop_lan_user(through_super ? superuser() : adm(), name, false));
    EXPECT_FALSE(role_exists(name));
    // Zero does not mean the rows were deleted: they now carry another owner name, which the next
    // query finds.
    EXPECT_EQ(rows_of(name), 0);
    // starts_with is used instead of LIKE because user names contain underscores, which LIKE
    // treats as wildcards. The expected 1 is the single profile fill_vault saved.
    EXPECT_EQ(count(superuser(), "SELECT COUNT(*) FROM profiles WHERE starts_with(owner_role, $1)",
                    {dropped_owner_prefix(name)}),
              1);
    // The forcing of row security is back on every table.
    EXPECT_EQ(count(superuser(),
                    "SELECT COUNT(*) FROM pg_class WHERE relnamespace = $1::regnamespace AND relkind = 'r' AND "
                    "relrowsecurity AND NOT relforcerowsecurity",
                    {schema_->name()}),
              0);

    // The name is already in roles_ from new_user, so this second role is dropped at the end as
    // well.
    auto again = create_lan_user(adm(), name, password);
    ASSERT_TRUE(again) << again.error().message();
    Store reborn = open(url_of(name, password));
    EXPECT_TRUE(reborn.list_profiles().value().empty());
    // The query has no filter of its own, so the zero comes from row security.
    EXPECT_EQ(count(reborn, "SELECT COUNT(*) FROM ciphers"), 0);
  }
}

TEST_F(LanRolesPg, ARoleThatNeitherOwnsTheTablesNorBypassesCannotDropAndKeepsEverything) {
  std::string pw_create;
  const auto creator = extra_role("CREATEROLE", pw_create);
  // Adds the admin option to the membership from extra_role, so that managing the group is covered
  // and what the role lacks is a hold on the tables.
  super_exec("GRANT tsd_users TO " + creator + " WITH ADMIN OPTION");
  Store other = open(url_of(creator, pw_create));
  std::string password;
  const auto name = new_user(adm(), password);
  Store user = open(url_of(name, password));
  fill_vault(user, "p-" + random_hex(8));
  const auto before = rows_of(name);
  auto dropped = drop_lan_user(other, name, false);
  ASSERT_FALSE(dropped);
  // Db and not Config: the refusal arises while the drop is being carried out. The two checks
  // below show that nothing of it stayed.
  EXPECT_EQ(dropped.error().kind, StoreErrorKind::Db);
  EXPECT_TRUE(role_exists(name));
  EXPECT_EQ(rows_of(name), before);
}

}  // namespace
}  // namespace tessary::store::lan_roles_test
