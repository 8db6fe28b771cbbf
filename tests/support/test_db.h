#pragma once
// Test databases for the tests of the store and of the layers above it: a
// fresh SQLite file in a unique temp folder, or a fresh schema in the
// PostgreSQL test cluster (see
// scripts/pg-test-cluster.sh for the TESSARY_TEST_PG_* variables). Each
// instance is private to one test, so ctest may run tests in parallel.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/records.h"
#include "store/store.h"
#include "tests/support/temp_dir.h"

namespace tessary::store::testing {

// The cluster's addresses, or none when the variables are not set.
struct PgEnv {
  std::string admin_url, user1_url, user2_url, super_url;
  std::string admin_user, user1_user, user2_user;
  std::string host, port, ca;
};
[[nodiscard]] std::optional<PgEnv> pg_env();

using test::TempDir;

// A schema of its own in the test database, dropped when the object goes.
// Its tables are created through the admin role; grants let tsd_users in.
class PgSchema {
 public:
  explicit PgSchema(const PgEnv& env);
  ~PgSchema();
  PgSchema(const PgSchema&) = delete;
  PgSchema& operator=(const PgSchema&) = delete;

  [[nodiscard]] const std::string& name() const { return name_; }
  // `base_url` with the schema put first on the search path.
  [[nodiscard]] std::string url_for(const std::string& base_url) const;
  // Runs statements as the admin role with the schema on the search path.
  void admin_exec(const std::string& sql) const;
  // What provisioning gives the LAN users: schema use and row rights.
  void grant_users() const;

 private:
  PgEnv env_;
  std::string name_;
};

// A table of a schema held against writes (EXCLUSIVE mode: reads still pass)
// by an open transaction of the schema's owner, until release() or the
// object goes: a writer of that table stops at its first write to it and
// waits there, as pg_locks shows (granted false).
class PgTableLock {
 public:
  PgTableLock(const PgEnv& env, const PgSchema& schema, const std::string& table);
  ~PgTableLock();
  PgTableLock(const PgTableLock&) = delete;
  PgTableLock& operator=(const PgTableLock&) = delete;
  void release();

 private:
  struct Held;
  std::unique_ptr<Held> held_;
};

// A random lower-case hex text of `n` characters.
[[nodiscard]] std::string random_hex(std::size_t n);

// Plausible records for the tests.
[[nodiscard]] Profile make_profile(const std::string& id, const std::string& created_at = "2025-01-01T00:00:00.000Z");
[[nodiscard]] CipherData make_login_data(const std::string& name);
[[nodiscard]] CipherRecord make_cipher(const std::string& profile_id, const std::string& id);
[[nodiscard]] FolderRecord make_folder(const std::string& profile_id, const std::string& id,
                                       std::optional<std::string> parent = std::nullopt);

// Runs one statement on a store's pool, failing the test on error. The
// parameters $1, $2, ... are bound as texts.
void exec(const Store& store, const std::string& sql, const std::vector<std::string>& params = {});
// Fetches one 64-bit count.
[[nodiscard]] std::int64_t count(const Store& store, const std::string& sql,
                                 const std::vector<std::string>& params = {});

// Another program's SQLite database at `path`: one table with a row, the
// rollback journal and mode 0644, as a store must find it again after a look.
void write_foreign_sqlite_file(const std::filesystem::path& path);
// A file's bytes, to see that nothing changed them.
[[nodiscard]] std::string file_bytes(const std::filesystem::path& path);

// Sets an attachment row's updated_at, which the store always stamps with
// the current time, so a test can fix the order rows are taken in.
void set_attachment_updated_at(const Store& store, const std::string& attachment_id, const std::string& updated_at);

}  // namespace tessary::store::testing
