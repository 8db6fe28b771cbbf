// What only the PostgreSQL back end does: address checks, TLS and login
// failures, the foreign-database check, row-level security between LAN
// users, migrations refused to a non-owner, and column kinds.
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "store/destination.h"
#include "store/detail/store_access.h"
#include "store/migrations.h"
#include "store/row_decode.h"
#include "store/sql/connection.h"
#include "store/sql/split.h"
#include "tests/support/test_db.h"

namespace tessary::store::testing {
namespace {

// Opens stores and bare connections against PostgreSQL and checks which kind of error, or which
// visible rows, come back. Config marks a refusal decided by the store itself, Db one that came
// from connecting or from the server. The fixture gives a test its own schema and three addresses
// into it, for an admin and two plain users. Tests about older databases first bring the schema to
// a chosen version with apply_up_to and then open a store on it; user grants must follow the
// creation of the tables.
constexpr const char* kTlsText =
    "A conexão com o PostgreSQL precisa verificar o certificado do servidor "
    "(sslmode=verify-full ou verify-ca)";

// A short address lives inside the location itself (the string's own small
// buffer), so what its end leaves behind can be read in the storage it used.
TEST(PgLocation, AnAddressIsWipedWhenTheLocationGoes) {
  // Eleven characters, within the 15 that libstdc++ keeps inside a string object. A longer address
  // would move to the heap, where its bytes could not be read after the release.
  static constexpr std::string_view kAddress = "u:s3nh4@h/d";
  // Raw bytes that outlive the object built in them, so they may still be read once the location
  // is destroyed.
  alignas(PostgresLocation) unsigned char storage[sizeof(PostgresLocation)];
  auto* location = new (storage) PostgresLocation{std::string(kAddress)};
  ASSERT_EQ(location->url, kAddress);
  // The compiler must not drop the address's bytes as never read, nor read
  // the storage before the location went.
  asm volatile("" : : "r"(storage) : "memory");
  std::destroy_at(location);
  std::string left(sizeof(storage), '\0');
  // Reading through volatile makes the compiler fetch the bytes from memory as they really are.
  const volatile unsigned char* bytes = storage;
  for (std::size_t i = 0; i < sizeof(storage); ++i) left[i] = static_cast<char>(bytes[i]);
  EXPECT_EQ(left.find("s3nh4"), std::string::npos);
}

TEST(PgAddressRefusal, RefusedAddressesGiveTheirConfigTextAndOpenNothing) {
  struct Case {
    std::string url, text;
  };
  const std::vector<Case> cases = {
      {"Postgres://u@127.0.0.1:1/db?sslmode=verify-full", "URL do PostgreSQL deve começar com postgres://"},
      {"mysql://u@127.0.0.1:1/db?sslmode=verify-full", "URL do PostgreSQL deve começar com postgres://"},
      {"host=127.0.0.1 sslmode=verify-full", "URL do PostgreSQL deve começar com postgres://"},
      {"postgres://u@127.0.0.1:1/db", kTlsText},
      {"postgres://u@127.0.0.1:1/db?sslmode=require", kTlsText},
      {"postgres://u@127.0.0.1:1/db?sslmode=disable", kTlsText},
      {"postgresql://u@127.0.0.1:1/db?sslmode=verify-full&sslmode=verify-full", kTlsText},
  };
  for (const auto& c : cases) {
    auto store = Store::open(PostgresLocation{c.url});
    ASSERT_FALSE(store) << c.url;
    // Config shows that no connection was tried: the next test reaches the same host and port with
    // an accepted address and gets Db.
    EXPECT_EQ(store.error().kind, StoreErrorKind::Config) << c.url;
    EXPECT_EQ(store.error().detail, c.text) << c.url;
    EXPECT_EQ(store.error().message(), "configuração do banco inválida: " + c.text);
  }
}

TEST(PgAddressRefusal, AnUnreachableServerIsDb) {
  // The address passes the checks, so the failure comes from the network, as nothing is expected
  // to listen on port 1. The timeout bounds the wait if the refusal does not come at once.
  auto store = Store::open(PostgresLocation{"postgres://u:p@127.0.0.1:1/db?sslmode=verify-full&connect_timeout=2"});
  ASSERT_FALSE(store);
  EXPECT_EQ(store.error().kind, StoreErrorKind::Db);
  EXPECT_EQ(store.error().message(),
            "banco de dados: o servidor do banco recusou a conexão (confira se ele está no ar e a porta)");
}

// Unlike the fixture for roles, this one keeps no list of stores: those are locals of the test
// body and are destroyed before TearDown drops the schema.
class PgBackend : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = pg_env();
    if (!env_) GTEST_SKIP() << "TESSARY_TEST_PG_* não definidas: sem cluster PostgreSQL de teste";
    schema_.emplace(*env_);
  }
  void TearDown() override { schema_.reset(); }

  // The addresses are built per call from schema_, so they may be used only after SetUp has filled
  // it.
  [[nodiscard]] std::string admin() const { return schema_->url_for(env_->admin_url); }
  [[nodiscard]] std::string user1() const { return schema_->url_for(env_->user1_url); }
  [[nodiscard]] std::string user2() const { return schema_->url_for(env_->user2_url); }

  // Applies migrations 1..last as the admin role, without the runner.
  void apply_up_to(std::int64_t last) const {
    auto conn = sql::open_postgres(admin()).value();
    // The table must exist before the loop, which records a row in it for each migration applied.
    ASSERT_TRUE(conn->execute(kCreateSchemaMigrations));
    for (const auto& m : migrations_for(StoreKind::Postgres)) {
      // Stopping at the first higher version relies on the list being in ascending order.
      if (m.version > last) break;
      for (const auto& s : sql::split_sql_statements(m.sql)) ASSERT_TRUE(conn->execute(s)) << s;
      // Recording the version makes a later open treat it as done. After apply_up_to(3), for
      // example, rows 1, 2 and 3 exist and an open starts at 4.
      ASSERT_TRUE(conn->execute("INSERT INTO schema_migrations (version, applied_at) VALUES ($1, 'x')",
                                {sql::int64(m.version)}));
    }
  }

  std::optional<PgEnv> env_;
  std::optional<PgSchema> schema_;
};

std::string with_query(std::string url, const std::string& key, const std::string& value) {
  // Replaces an existing parameter of the test address.
  auto at = url.find(key + "=");
  if (at != std::string::npos) {
    auto end = url.find('&', at);
    url.replace(at, (end == std::string::npos ? url.size() : end) - at, key + "=" + value);
  } else {
    // Appending with & assumes that the address already has a query part.
    url += "&" + key + "=" + value;
  }
  return url;
}

TEST_F(PgBackend, WrongPasswordAndUntrustedCertificateAreDb) {
  std::string bad_pw = admin();
  bad_pw.replace(bad_pw.find(':', 11) + 1, bad_pw.find('@') - bad_pw.find(':', 11) - 1, "errada");
  auto refused = Store::open(PostgresLocation{bad_pw});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, StoreErrorKind::Db);
  EXPECT_EQ(refused.error().message(), "banco de dados: o servidor do banco recusou o usuário ou a senha");
  // The system's certificate bundle does not contain the authority that signed the test server's
  // certificate, so verification fails before login.
  auto untrusted =
      Store::open(PostgresLocation{with_query(admin(), "sslrootcert", "/etc/ssl/certs/ca-certificates.crt")});
  ASSERT_FALSE(untrusted);
  EXPECT_EQ(untrusted.error().kind, StoreErrorKind::Db);
  EXPECT_EQ(untrusted.error().message(), "banco de dados: o certificado do servidor do banco não foi aceito");
  // verify-ca checks the signing authority but not the host name; it is the other mode the address
  // check lets through.
  auto verify_ca = Store::open(PostgresLocation{with_query(admin(), "sslmode", "verify-ca")});
  EXPECT_TRUE(verify_ca) << verify_ca.error().message();
}

TEST_F(PgBackend, ARefusedStatementIsToldByItsCauseWithItsSqlstate) {
  auto conn = sql::open_postgres(admin()).value();
  auto missing = conn->execute("SELECT 1 FROM tabela_que_nao_existe");
  ASSERT_FALSE(missing);
  // 42P01 is PostgreSQL's code for an undefined table. The raw code stays in its own field, while
  // the message names the cause in words and adds the code.
  EXPECT_EQ(missing.error().sqlstate, "42P01");
  EXPECT_EQ(missing.error().message(), "banco de dados: a estrutura do banco não é a esperada (SQLSTATE 42P01)");
}

TEST_F(PgBackend, ADatabaseOfAnotherSystemIsRefusedBeforeAnyMigration) {
  // The table has the name of a vault table but lacks profile_id, and that makes it count as
  // another system's.
  schema_->admin_exec("CREATE TABLE ciphers (id TEXT PRIMARY KEY, data TEXT)");
  auto store = Store::open(PostgresLocation{admin()});
  ASSERT_FALSE(store);
  EXPECT_EQ(store.error().kind, StoreErrorKind::Config);
  EXPECT_TRUE(store.error().detail.starts_with("este banco já tem tabelas de outro sistema"));
  EXPECT_TRUE(store.error().detail.ends_with("Crie um banco dedicado ao Tessary para Linux (ex.: tessary_desktop)"));
  auto conn = sql::open_postgres(admin()).value();
  // Looks for the store's own bookkeeping table: its absence shows that the refusal came before
  // anything was created.
  auto rows = conn->fetch_all(
                      "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = "
                      "current_schema() AND table_name = 'schema_migrations'")
                  .value();
  EXPECT_EQ(std::get<std::int64_t>(rows[0].columns[0]), 0);
}

// The schema's tables, as the catalogue lists them.
std::string tables_of(const std::string& url) {
  auto conn = sql::open_postgres(url).value();
  // pg_class also lists indexes, so a table with a primary key gives two names. string_agg over no
  // rows is NULL, which COALESCE turns into an empty string, and the ORDER BY makes two listings
  // comparable as text.
  auto rows = conn->fetch_all(
                      "SELECT COALESCE(string_agg(c.relname, ',' ORDER BY c.relname), '') FROM pg_class c JOIN "
                      "pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = current_schema()")
                  .value();
  return std::get<std::string>(rows.at(0).columns.at(0));
}

TEST_F(PgBackend, AReadOnlyOpenSaysWhatIsThereAndCreatesNothing) {
  struct Case {
    std::string url;
    bool vault_tables, foreign, can_create, can_use;
  };
  // Opens, reads and closes in one go, and tries a write on the way: saving must fail even for the
  // admin, whose role could create the tables.
  const auto read = [](const std::string& url) {
    auto store = open_read_only(PostgresLocation{url});
    EXPECT_TRUE(store) << store.error().message();
    auto contents = read_destination_contents(*store);
    EXPECT_TRUE(contents) << contents.error().message();
    EXPECT_FALSE(store->save_profile(make_profile("p")));
    store->close();
    return *contents;
  };
  const auto expect = [](const DestinationContents& got, const Case& c, const char* what) {
    EXPECT_EQ(got.vault_tables, c.vault_tables) << what;
    EXPECT_EQ(got.foreign_tables, c.foreign) << what;
    EXPECT_EQ(got.can_create_tables, c.can_create) << what;
    EXPECT_EQ(got.can_use_vault_tables, c.can_use) << what;
  };
  // An empty schema: the administrator may make the tables, a plain user may not.
  expect(read(admin()), {admin(), false, false, true, true}, "empty, admin");
  // An empty schema counts as usable, since there is no vault table on which the user could lack
  // rights.
  expect(read(user1()), {user1(), false, false, false, true}, "empty, user");
  EXPECT_EQ(tables_of(admin()), "");

  // Migrated but not granted: the tables are seen, and not usable by the user.
  apply_up_to(5);
  const std::string migrated = tables_of(admin());
  // The catalogue shows the tables to a role without grants, so they are reported as present
  // though the user cannot use them.
  expect(read(user1()), {user1(), true, false, false, false}, "migrated, user");
  schema_->grant_users();
  // Only can_use changes: the grants open the existing tables but give no right to create new
  // ones.
  expect(read(user1()), {user1(), true, false, false, true}, "granted, user");
  // The same listing as before the reads shows that opening read-only ran none of the remaining
  // migrations.
  EXPECT_EQ(tables_of(admin()), migrated);
}

TEST_F(PgBackend, AReadOnlyOpenSeesAnotherSystemsTables) {
  schema_->admin_exec("CREATE TABLE ciphers (id TEXT PRIMARY KEY, data TEXT)");
  // A read-only open succeeds where a normal one refuses the database, so that the caller can be
  // told what is there.
  auto store = open_read_only(PostgresLocation{admin()}).value();
  auto contents = read_destination_contents(store);
  ASSERT_TRUE(contents) << contents.error().message();
  EXPECT_TRUE(contents->foreign_tables);
  EXPECT_FALSE(contents->vault_tables);
  store.close();
  EXPECT_EQ(tables_of(admin()), "ciphers,ciphers_pkey");
}

TEST_F(PgBackend, OwnTablesWithProfileIdPassTheForeignCheck) {
  apply_up_to(1);
  auto store = Store::open(PostgresLocation{admin()});
  ASSERT_TRUE(store) << store.error().message();
  // The tables of migration 1 have profile_id and pass as the store's own, so the open goes on to
  // apply 2 to 7, which makes seven rows.
  EXPECT_EQ(count(*store, "SELECT COUNT(*) FROM schema_migrations"), 7);
}

TEST_F(PgBackend, EachLanUserSeesChangesAndDeletesOnlyItsOwnRows) {
  { ASSERT_TRUE(Store::open(PostgresLocation{admin()})); }
  // Grants come after the admin's open above, because that open creates the tables they refer to.
  schema_->grant_users();
  auto u1 = Store::open(PostgresLocation{user1()});
  auto u2 = Store::open(PostgresLocation{user2()});
  ASSERT_TRUE(u1) << u1.error().message();
  ASSERT_TRUE(u2) << u2.error().message();
  EXPECT_TRUE(u1->pending_migrations().empty());

  ASSERT_TRUE(u1->save_profile(make_profile("p1")));
  ASSERT_TRUE(u1->save_cipher(make_cipher("p1", "c1")));
  ASSERT_TRUE(u1->save_folder(make_folder("p1", "f1")));
  ASSERT_TRUE(u1->save_org_key_pin("p1", OrgKeyPin{"o", "2.k|k|k", false}));
  ASSERT_TRUE(u2->save_profile(make_profile("p2")));

  EXPECT_EQ(u2->list_profiles()->size(), 1u);
  // Reading someone else's row gives an empty result and not an error: row security filters it out
  // as if it did not exist.
  EXPECT_EQ(u2->get_profile("p1").value(), std::nullopt);
  EXPECT_EQ(u2->get_cipher("p1", "c1").value(), std::nullopt);
  EXPECT_TRUE(u2->list_folders("p1")->empty());
  EXPECT_TRUE(u2->list_org_key_pins("p1")->empty());

  CipherRecord hijack = make_cipher("p1", "c1");
  hijack.data.name = "2.roubado|r|r";
  // Writing differs from reading: the save meets a row that the user may not change, and the
  // server raises 42501, insufficient privilege.
  auto overwrite = u2->save_cipher(hijack);
  ASSERT_FALSE(overwrite);
  EXPECT_EQ(overwrite.error().sqlstate, "42501");
  auto same_profile_id = u2->save_profile(make_profile("p1"));
  EXPECT_FALSE(same_profile_id);               // the primary key of profiles is global
  ASSERT_TRUE(u2->delete_cipher("p1", "c1"));  // sees nothing, deletes nothing
  ASSERT_TRUE(u2->delete_folder("p1", "f1"));
  // Plain SQL without the store's own conditions, so row security alone decides. It matches no row
  // and still succeeds; the comparison of u1's cipher further down proves that nothing changed.
  exec(*u2, "UPDATE ciphers SET data = 'x' WHERE id = 'c1'");
  // Names another role as owner explicitly. The policy checks new rows as well, so a user cannot
  // create one on behalf of someone else.
  auto impersonate = detail::pool(*u2).acquire().value().execute(
      "INSERT INTO profiles (id, email, kdf_type, kdf_iterations, encrypted_user_key, "
      "local_verifier, created_at, updated_at, owner_role) VALUES ('p3', 'e', 0, 1, 'k', 'v', "
      "'c', 'u', $1)",
      {sql::text(env_->user1_user)});
  ASSERT_FALSE(impersonate);
  EXPECT_EQ(impersonate.error().sqlstate, "42501");

  auto mine = u1->get_cipher("p1", "c1").value();
  ASSERT_TRUE(mine);
  EXPECT_EQ(*mine, make_cipher("p1", "c1"));
  EXPECT_EQ(u1->list_folders("p1")->size(), 1u);
  EXPECT_EQ(u1->list_profiles()->size(), 1u);
  EXPECT_EQ(count(*u1, "SELECT COUNT(*) FROM profiles WHERE owner_role = current_user"), 1);
}

TEST_F(PgBackend, LaterMigrationsRefusedToANonOwnerArePendingAndGated) {
  apply_up_to(3);
  schema_->grant_users();
  auto user = Store::open(PostgresLocation{user1()});
  ASSERT_TRUE(user) << user.error().message();
  // The open succeeds although a plain user may not change the schema: versions 4 to 7 are
  // reported as pending, and the features that need them are switched off.
  EXPECT_EQ(user->pending_migrations(), (std::vector<std::int64_t>{4, 5, 6, 7}));
  EXPECT_FALSE(user->attachments_available());
  EXPECT_FALSE(user->org_key_pins_available());
  EXPECT_FALSE(user->sent_creates_available());
  EXPECT_FALSE(user->sent_folder_creates_available());
  EXPECT_EQ(count(*user,
                  "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = "
                  "current_schema() AND table_name IN ('attachment_blobs', 'org_key_pins')"),
            0);
  // Still 3, because a refused migration must not be recorded as applied.
  EXPECT_EQ(count(*user, "SELECT COUNT(*) FROM schema_migrations"), 3);

  ASSERT_TRUE(user->save_profile(make_profile("p1")));
  ASSERT_TRUE(user->save_cipher(make_cipher("p1", "c1")));
  AttachmentBlob blob{"p1", "c1", "a1", "n", "k", 1, "local", std::nullopt, ""};
  std::vector<std::uint8_t> bytes{1};
  // Storing an attachment or changing its state is an error here, whereas listing, fetching and
  // deleting act as if there were none.
  auto put = user->put_attachment_blob(blob, bytes);
  ASSERT_FALSE(put);
  EXPECT_EQ(put.error().detail,
            "anexos indisponíveis: o administrador precisa atualizar o servidor PostgreSQL da rede");
  EXPECT_FALSE(user->set_attachment_blob_state("p1", "a1", "cached", std::nullopt, std::nullopt));
  EXPECT_TRUE(user->list_attachment_blobs("p1", std::nullopt)->empty());
  EXPECT_EQ(user->get_attachment_blob("p1", "a1").value(), std::nullopt);
  EXPECT_TRUE(user->delete_attachment_blob("p1", "a1"));
  // Saving a pin reports success although its table is missing; nothing is kept, as the empty list
  // after it shows.
  EXPECT_TRUE(user->save_org_key_pin("p1", OrgKeyPin{"o", "k", true}));
  EXPECT_TRUE(user->list_org_key_pins("p1")->empty());
  SyncPlan plan;
  plan.deleted_cipher_ids = {"c1"};
  // Deleting a cipher through a sync must still work without the attachment table.
  ASSERT_TRUE(user->apply_sync("p1", std::move(plan)));
  EXPECT_TRUE(user->list_ciphers("p1")->empty());

  // Opening as the owner applies what was pending and brings the list to seven.
  auto owner = Store::open(PostgresLocation{admin()});
  ASSERT_TRUE(owner);
  EXPECT_TRUE(owner->pending_migrations().empty());
  EXPECT_EQ(count(*owner, "SELECT COUNT(*) FROM schema_migrations"), 7);
}

// The counterpart of the test above. With version 1 applied the next migration is 2, and a refusal
// there ends the open instead of leaving features off, because the basic tables are incomplete.
TEST_F(PgBackend, ARefusalBelowVersionFourFailsTheOpen) {
  apply_up_to(1);
  schema_->grant_users();
  auto user = Store::open(PostgresLocation{user1()});
  ASSERT_FALSE(user);
  EXPECT_EQ(user.error().kind, StoreErrorKind::Db);
  EXPECT_EQ(user.error().sqlstate, "42501");
}

TEST_F(PgBackend, IntegerKindsAreWidenedAndOtherKindsRefused) {
  auto conn = sql::open_postgres(admin()).value();
  // 70000 does not fit in 16 bits, so it shows that the four-byte kind is read at full width.
  auto rows = conn->fetch_all(
                      "SELECT 7::int2, 70000::int4, 5::int8, true, 1.5::float8, 'x'::varchar, "
                      "NULL::text, '\\x00ff00'::bytea")
                  .value();
  const auto& r = rows.at(0);
  EXPECT_EQ(row_i64(r, 0).value(), 7);
  EXPECT_EQ(row_i64(r, 1).value(), 70000);
  EXPECT_EQ(row_i64(r, 2).value(), 5);
  // The row was fetched without trouble; it is the decoder that refuses to read a boolean or a
  // floating-point number as an integer.
  EXPECT_FALSE(row_i64(r, 3));
  EXPECT_FALSE(row_i64(r, 4));
  EXPECT_EQ(row_text(r, 5).value(), "x");
  EXPECT_EQ(row_opt_text(r, 6).value(), std::nullopt);
  // The zero bytes at both ends show that the value is handled by length and not cut at a
  // terminator.
  EXPECT_EQ(row_bytes(r, 7).value(), (sql::Bytes{0x00, 0xff, 0x00}));
  auto extension = conn->fetch_all("SELECT 1 FROM pg_extension WHERE extname = 'citext'").value();
  // citext is an optional extension, so this check runs only on clusters that have it.
  if (!extension.empty()) {
    auto ci = conn->fetch_all("SELECT 'Caixa'::public.citext").value();
    EXPECT_EQ(row_text(ci.at(0), 0).value(), "Caixa");
  }
  // Unlike boolean and float above, numeric is refused by the fetch itself, before any column is
  // decoded.
  auto numeric = conn->fetch_all("SELECT 1::numeric");
  ASSERT_FALSE(numeric);
  EXPECT_EQ(numeric.error().kind, StoreErrorKind::Db);
  // The placeholders appear out of order on purpose: values are matched by number, so $2 yields
  // the second parameter in the first column. The null still carries a type.
  auto echoed = conn->fetch_all("SELECT $2::text, $1::bigint, $3::bytea",
                                {sql::int64(-42), sql::text("dois"), sql::null(sql::ParamType::Bytes)})
                    .value();
  EXPECT_EQ(std::get<std::string>(echoed[0].columns[0]), "dois");
  EXPECT_EQ(std::get<std::int64_t>(echoed[0].columns[1]), -42);
  EXPECT_EQ(sql::kind_of(echoed[0].columns[2]), sql::ValueKind::Null);
}

TEST_F(PgBackend, AFailedStatementNeverLeavesAnAbortedTransactionInThePool) {
  auto store = Store::open(PostgresLocation{admin()}).value();
  for (int round = 0; round < 8; ++round) {
    auto conn = detail::pool(store).acquire().value();
    ASSERT_TRUE(conn.execute("BEGIN"));
    // After an error inside a transaction PostgreSQL rejects further statements until a rollback,
    // so a connection returned in this state would break its next user.
    EXPECT_FALSE(conn.execute("SELECT * FROM no_such_table"));
  }  // each connection goes back mid-transaction and is rolled back first
  // Repeated so that connections used in the rounds above are likely to be handed out again.
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(store.list_profiles()) << i;
}

}  // namespace
}  // namespace tessary::store::testing
