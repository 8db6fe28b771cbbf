/*
 * Supplies the databases, records and direct SQL access that store tests build on. A PgSchema
 * creates a randomly named schema through the admin role, and url_for points any role's address at
 * it; PgTableLock keeps its own connection open to block writers. The helpers exec and count
 * borrow a connection from the store's own pool, so they see the same database as the code under
 * test. Failures are reported to GoogleTest rather than thrown.
 */
#include "tests/support/test_db.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "crypto/random.h"
#include "store/detail/store_access.h"
#include "store/sql/connection.h"

namespace tessary::store::testing {
namespace {

std::string env_or_empty(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

sql::Params text_params(const std::vector<std::string>& texts) {
  sql::Params params;
  params.reserve(texts.size());
  for (const auto& t : texts) params.push_back(sql::text(t));
  return params;
}

}  // namespace

std::optional<PgEnv> pg_env() {
  PgEnv e;
  e.admin_url = env_or_empty("TESSARY_TEST_PG_ADMIN_URL");
  e.user1_url = env_or_empty("TESSARY_TEST_PG_USER1_URL");
  e.user2_url = env_or_empty("TESSARY_TEST_PG_USER2_URL");
  e.super_url = env_or_empty("TESSARY_TEST_PG_SUPER_URL");
  e.admin_user = env_or_empty("TESSARY_TEST_PG_ADMIN_USER");
  e.user1_user = env_or_empty("TESSARY_TEST_PG_USER1_USER");
  e.user2_user = env_or_empty("TESSARY_TEST_PG_USER2_USER");
  e.host = env_or_empty("TESSARY_TEST_PG_HOST");
  e.port = env_or_empty("TESSARY_TEST_PG_PORT");
  e.ca = env_or_empty("TESSARY_TEST_PG_CA");
  // Only the four addresses decide whether a cluster is available; the other fields may come back
  // empty.
  if (e.admin_url.empty() || e.user1_url.empty() || e.user2_url.empty() || e.super_url.empty()) {
    return std::nullopt;
  }
  return e;
}

std::string random_hex(std::size_t n) {
  std::array<std::uint8_t, 32> b{};
  (void)crypto::system_random().fill(b);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; out.size() < n; ++i) {
    // Each byte gives its high digit, then its low one, and an odd n stops after a high digit:
    // bytes 3f a0 with n = 3 give "3fa". The 32 bytes cover 64 characters; beyond that they are
    // reused from the start.
    out.push_back(kHex[b[i % b.size()] >> 4]);
    if (out.size() < n) out.push_back(kHex[b[i % b.size()] & 0x0F]);
  }
  return out;
}

// The prefix and lower-case hex form a valid identifier without quotes, which is why the name can
// be joined straight into SQL. Problems are recorded with ADD_FAILURE because ASSERT macros cannot
// be used in a constructor.
PgSchema::PgSchema(const PgEnv& env) : env_(env), name_("tsd_t_" + random_hex(16)) {
  auto conn = sql::open_postgres(env_.admin_url);
  if (!conn) {
    ADD_FAILURE() << conn.error().message();
    return;
  }
  auto made = (*conn)->execute("CREATE SCHEMA " + name_);
  if (!made) ADD_FAILURE() << made.error().message();
  auto granted = (*conn)->execute("GRANT USAGE ON SCHEMA " + name_ + " TO tsd_users");
  if (!granted) ADD_FAILURE() << granted.error().message();
}

PgSchema::~PgSchema() {
  auto conn = sql::open_postgres(env_.admin_url);
  // CASCADE also removes the tables, functions and triggers a test made inside the schema. The
  // result is dropped, as a destructor has nobody to hand it to.
  if (conn) (void)(*conn)->execute("DROP SCHEMA IF EXISTS " + name_ + " CASCADE");
}

std::string PgSchema::url_for(const std::string& base_url) const {
  // base_url must already have a query part, since this adds to it with "&". The %3D is an escaped
  // "=", so the server receives -csearch_path=tsd_t_... as one option.
  return base_url + "&options=-csearch_path%3D" + name_;
}

void PgSchema::admin_exec(const std::string& sql) const {
  auto conn = sql::open_postgres(url_for(env_.admin_url));
  ASSERT_TRUE(conn) << conn.error().message();
  auto done = (*conn)->execute(sql);
  ASSERT_TRUE(done) << sql << ": " << done.error().message();
}

void PgSchema::grant_users() const {
  admin_exec("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA " + name_ + " TO tsd_users");
}

// Defined here so that the header need not know sql::Connection.
struct PgTableLock::Held {
  std::unique_ptr<sql::Connection> conn;
};

PgTableLock::PgTableLock(const PgEnv& env, const PgSchema& schema, const std::string& table)
    : held_(std::make_unique<Held>()) {
  auto conn = sql::open_postgres(schema.url_for(env.admin_url));
  if (!conn) {
    ADD_FAILURE() << conn.error().message();
    return;
  }
  held_->conn = std::move(*conn);
  // A table lock lasts until its transaction ends, so LOCK TABLE needs an open one to hold
  // anything.
  auto begun = held_->conn->execute("BEGIN");
  if (!begun) ADD_FAILURE() << begun.error().message();
  auto locked = held_->conn->execute("LOCK TABLE " + schema.name() + "." + table + " IN EXCLUSIVE MODE");
  if (!locked) ADD_FAILURE() << locked.error().message();
}

PgTableLock::~PgTableLock() { release(); }

// Rolling back frees the lock and lets waiting writers go on. The connection is then dropped, so a
// second call, or the destructor after an explicit release, does nothing; the same holds when the
// constructor could not connect.
void PgTableLock::release() {
  if (!held_->conn) return;
  (void)held_->conn->execute("ROLLBACK");
  held_->conn.reset();
}

Profile make_profile(const std::string& id, const std::string& created_at) {
  Profile p;
  p.id = id;
  p.email = "ana@example.com";
  p.name = "Cofre da Ana";
  p.kdf_type = 0;
  p.kdf_iterations = 600000;
  p.encrypted_user_key = "2.aaaa|bbbb|cccc";
  p.local_verifier = "dmVyaWZpZXI=";
  p.created_at = created_at;
  p.updated_at = created_at;
  return p;
}

CipherData make_login_data(const std::string& name) {
  CipherData d;
  d.type = 1;
  d.name = name;
  LoginData login;
  login.username = "2.user|name|mac";
  login.password = "2.pass|word|mac";
  login.uris.push_back(UriData{"2.uri|x|y", 0});
  d.login = login;
  return d;
}

// The id goes into the name, so records differ visibly: id "7" gives "2.name-7|iv|mac". All dates
// are fixed, which keeps comparisons repeatable.
CipherRecord make_cipher(const std::string& profile_id, const std::string& id) {
  CipherRecord c;
  c.profile_id = profile_id;
  c.id = id;
  c.data = make_login_data("2.name-" + id + "|iv|mac");
  c.revision_date = "2025-02-01T10:00:00.000Z";
  c.sync_state = SyncState::local;
  c.created_at = "2025-02-01T10:00:00.000Z";
  c.updated_at = "2025-02-01T10:00:00.000Z";
  return c;
}

FolderRecord make_folder(const std::string& profile_id, const std::string& id, std::optional<std::string> parent) {
  FolderRecord f;
  f.profile_id = profile_id;
  f.id = id;
  f.name = "2.folder-" + id + "|iv|mac";
  f.revision_date = "2025-02-01T10:00:00.000Z";
  f.sync_state = SyncState::synced;
  f.parent_id = std::move(parent);
  return f;
}

void write_foreign_sqlite_file(const std::filesystem::path& path) {
  auto conn = sql::open_sqlite(path.string());
  ASSERT_TRUE(conn) << conn.error().message();
  ASSERT_TRUE((*conn)->execute("CREATE TABLE notas (texto TEXT)"));
  ASSERT_TRUE((*conn)->execute("INSERT INTO notas VALUES ('de outro programa')"));
  // Closes the connection before the mode is set, so nothing of this helper still has the file
  // open when the test looks at it.
  conn->reset();
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
}

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void exec(const Store& store, const std::string& sql, const std::vector<std::string>& params) {
  auto conn = detail::pool(store).acquire();
  ASSERT_TRUE(conn) << conn.error().message();
  auto done = conn->execute(sql, text_params(params));
  ASSERT_TRUE(done) << sql << ": " << done.error().message();
}

// Returns -1 after recording a failure, because ASSERT macros only work in functions returning
// void. Only the first column of the first row is read.
std::int64_t count(const Store& store, const std::string& sql, const std::vector<std::string>& params) {
  auto conn = detail::pool(store).acquire();
  if (!conn) {
    ADD_FAILURE() << conn.error().message();
    return -1;
  }
  auto rows = conn->fetch_all(sql, text_params(params));
  if (!rows || rows->empty()) {
    ADD_FAILURE() << sql << ": " << (rows ? "sem linhas" : rows.error().message());
    return -1;
  }
  const auto& v = rows->front().columns.at(0);
  // Either integer width is accepted, as the column type decides which one arrives; a 32-bit value
  // is widened.
  if (auto* n = std::get_if<std::int64_t>(&v)) return *n;
  if (auto* n = std::get_if<std::int32_t>(&v)) return *n;
  ADD_FAILURE() << sql << ": não é inteiro";
  return -1;
}

// Writes past the store with plain SQL; an id that matches no row changes nothing and still
// passes.
void set_attachment_updated_at(const Store& store, const std::string& attachment_id, const std::string& updated_at) {
  exec(store, "UPDATE attachment_blobs SET updated_at = $1 WHERE attachment_id = $2", {updated_at, attachment_id});
}

}  // namespace tessary::store::testing
