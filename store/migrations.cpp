/*
 * Holds the schema of both back ends as SQL text and pairs each text with its version number in
 * one table per back end. migrations_for picks the table, and the caller runs its entries in
 * order. The same version brings both back ends to the same set of data columns; PostgreSQL adds
 * an owner_role column and a row security policy to each table. A database that has recorded a
 * version does not get its text again, so a schema change belongs in a new version at the end of
 * both tables.
 */
#include "store/migrations.h"

#include <array>

namespace tessary::store {
namespace {

// Keys start with profile_id, so two profiles can hold the same folder or cipher id without
// clashing. Deleting a profile cascades to its rows, which in SQLite happens only on connections
// with foreign_keys switched on. organization_id and folder_id carry no foreign key, so a cipher
// may be stored before, or without, the folder it names.
constexpr std::string_view kSqlite1 = R"sql(
CREATE TABLE IF NOT EXISTS profiles (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL,
  name TEXT,
  kdf_type INTEGER NOT NULL,
  kdf_iterations INTEGER NOT NULL,
  kdf_memory INTEGER,
  kdf_parallelism INTEGER,
  encrypted_user_key TEXT NOT NULL,
  public_key TEXT,
  encrypted_private_key TEXT,
  local_verifier TEXT NOT NULL,
  sync_enabled INTEGER NOT NULL DEFAULT 0,
  server_url TEXT,
  tenant_slug TEXT,
  tenant_id TEXT,
  remote_user_id TEXT,
  device_identifier TEXT,
  encrypted_refresh_token TEXT,
  last_sync_at TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS folders (
  profile_id TEXT NOT NULL REFERENCES profiles(id) ON DELETE CASCADE,
  id TEXT NOT NULL,
  name TEXT NOT NULL,
  revision_date TEXT NOT NULL,
  sync_state TEXT NOT NULL,
  PRIMARY KEY (profile_id, id)
);
CREATE TABLE IF NOT EXISTS ciphers (
  profile_id TEXT NOT NULL REFERENCES profiles(id) ON DELETE CASCADE,
  id TEXT NOT NULL,
  organization_id TEXT,
  folder_id TEXT,
  cipher_type INTEGER NOT NULL,
  data TEXT NOT NULL,
  collection_ids TEXT NOT NULL DEFAULT '[]',
  attachments TEXT,
  revision_date TEXT NOT NULL,
  base_revision_date TEXT,
  deleted_date TEXT,
  sync_state TEXT NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  PRIMARY KEY (profile_id, id)
);
CREATE INDEX IF NOT EXISTS ciphers_profile_state_idx ON ciphers (profile_id, sync_state);
CREATE TABLE IF NOT EXISTS organizations (
  profile_id TEXT NOT NULL REFERENCES profiles(id) ON DELETE CASCADE,
  id TEXT NOT NULL,
  name TEXT NOT NULL,
  encrypted_key TEXT NOT NULL,
  org_type INTEGER NOT NULL,
  status INTEGER NOT NULL,
  PRIMARY KEY (profile_id, id)
);
CREATE TABLE IF NOT EXISTS collections (
  profile_id TEXT NOT NULL REFERENCES profiles(id) ON DELETE CASCADE,
  id TEXT NOT NULL,
  organization_id TEXT NOT NULL,
  name TEXT NOT NULL,
  PRIMARY KEY (profile_id, id)
);
CREATE TABLE IF NOT EXISTS conflicts (
  profile_id TEXT NOT NULL REFERENCES profiles(id) ON DELETE CASCADE,
  cipher_id TEXT NOT NULL,
  local_data TEXT NOT NULL,
  server_data TEXT NOT NULL,
  detected_at TEXT NOT NULL,
  PRIMARY KEY (profile_id, cipher_id)
);
)sql";

// SQLite has no ADD COLUMN IF NOT EXISTS, so a second run would fail on the duplicate column; the
// recorded version is what prevents it. Existing profiles read NULL here.
constexpr std::string_view kSqlite2 = "ALTER TABLE profiles ADD COLUMN recovery_key_wrapped TEXT;";

// Both columns are nullable without a default, so existing folders need no rewrite. Neither is a
// foreign key, so the database does not check that the parent or collection exists.
constexpr std::string_view kSqlite3 = R"sql(
ALTER TABLE folders ADD COLUMN parent_id TEXT;
ALTER TABLE folders ADD COLUMN collection_id TEXT;
)sql";

// The key is the attachment within its profile, and the extra index serves lookups by cipher. Only
// the profile is a foreign key: deleting a profile removes its blobs, deleting a cipher does not.
constexpr std::string_view kSqlite4 = R"sql(
CREATE TABLE IF NOT EXISTS attachment_blobs (
  profile_id TEXT NOT NULL REFERENCES profiles(id) ON DELETE CASCADE,
  cipher_id TEXT NOT NULL,
  attachment_id TEXT NOT NULL,
  file_name TEXT NOT NULL,
  attachment_key TEXT NOT NULL,
  data BLOB NOT NULL,
  size INTEGER NOT NULL,
  sync_state TEXT NOT NULL,
  error TEXT,
  updated_at TEXT NOT NULL,
  PRIMARY KEY (profile_id, attachment_id)
);
CREATE INDEX IF NOT EXISTS attachment_blobs_cipher ON attachment_blobs (profile_id, cipher_id);
)sql";

// The primary key allows one pin per organization in each profile. changed_at may be NULL, unlike
// updated_at.
constexpr std::string_view kSqlite5 = R"sql(
CREATE TABLE IF NOT EXISTS org_key_pins (
  profile_id TEXT NOT NULL REFERENCES profiles(id) ON DELETE CASCADE,
  organization_id TEXT NOT NULL,
  pinned_key TEXT NOT NULL,
  changed_at TEXT,
  updated_at TEXT NOT NULL,
  PRIMARY KEY (profile_id, organization_id)
);
)sql";

// The sealed name a create was sent with, kept until its answer is written:
// the mark that finds the server's copy after the answer was lost.
constexpr std::string_view kSqlite6 = "ALTER TABLE ciphers ADD COLUMN create_sent_name TEXT;";

// The same mark for folder creates.
constexpr std::string_view kSqlite7 = "ALTER TABLE folders ADD COLUMN create_sent_name TEXT;";

// Integers are BIGINT because PostgreSQL's INTEGER has 32 bits, while SQLite's holds up to 64.
// owner_role fills itself from current_user, so inserts need not name it. FORCE makes the policy
// bind the tables' owner too; superusers and BYPASSRLS roles still pass it. For example, a row
// inserted by "ana" is invisible to "bia", and "ana" cannot reassign it to "bia", because WITH
// CHECK tests the new value. The policy is dropped first since CREATE POLICY has no IF NOT EXISTS.
constexpr std::string_view kPostgres1 = R"sql(
CREATE TABLE IF NOT EXISTS profiles (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL,
  name TEXT,
  kdf_type BIGINT NOT NULL,
  kdf_iterations BIGINT NOT NULL,
  kdf_memory BIGINT,
  kdf_parallelism BIGINT,
  encrypted_user_key TEXT NOT NULL,
  public_key TEXT,
  encrypted_private_key TEXT,
  local_verifier TEXT NOT NULL,
  sync_enabled BIGINT NOT NULL DEFAULT 0,
  server_url TEXT,
  tenant_slug TEXT,
  tenant_id TEXT,
  remote_user_id TEXT,
  device_identifier TEXT,
  encrypted_refresh_token TEXT,
  last_sync_at TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  owner_role TEXT NOT NULL DEFAULT current_user
);
CREATE TABLE IF NOT EXISTS folders (
  profile_id TEXT NOT NULL REFERENCES profiles(id) ON DELETE CASCADE,
  id TEXT NOT NULL,
  name TEXT NOT NULL,
  revision_date TEXT NOT NULL,
  sync_state TEXT NOT NULL,
  owner_role TEXT NOT NULL DEFAULT current_user,
  PRIMARY KEY (profile_id, id)
);
CREATE TABLE IF NOT EXISTS ciphers (
  profile_id TEXT NOT NULL REFERENCES profiles(id) ON DELETE CASCADE,
  id TEXT NOT NULL,
  organization_id TEXT,
  folder_id TEXT,
  cipher_type BIGINT NOT NULL,
  data TEXT NOT NULL,
  collection_ids TEXT NOT NULL DEFAULT '[]',
  attachments TEXT,
  revision_date TEXT NOT NULL,
  base_revision_date TEXT,
  deleted_date TEXT,
  sync_state TEXT NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  owner_role TEXT NOT NULL DEFAULT current_user,
  PRIMARY KEY (profile_id, id)
);
CREATE INDEX IF NOT EXISTS ciphers_profile_state_idx ON ciphers (profile_id, sync_state);
CREATE TABLE IF NOT EXISTS organizations (
  profile_id TEXT NOT NULL REFERENCES profiles(id) ON DELETE CASCADE,
  id TEXT NOT NULL,
  name TEXT NOT NULL,
  encrypted_key TEXT NOT NULL,
  org_type BIGINT NOT NULL,
  status BIGINT NOT NULL,
  owner_role TEXT NOT NULL DEFAULT current_user,
  PRIMARY KEY (profile_id, id)
);
CREATE TABLE IF NOT EXISTS collections (
  profile_id TEXT NOT NULL REFERENCES profiles(id) ON DELETE CASCADE,
  id TEXT NOT NULL,
  organization_id TEXT NOT NULL,
  name TEXT NOT NULL,
  owner_role TEXT NOT NULL DEFAULT current_user,
  PRIMARY KEY (profile_id, id)
);
CREATE TABLE IF NOT EXISTS conflicts (
  profile_id TEXT NOT NULL REFERENCES profiles(id) ON DELETE CASCADE,
  cipher_id TEXT NOT NULL,
  local_data TEXT NOT NULL,
  server_data TEXT NOT NULL,
  detected_at TEXT NOT NULL,
  owner_role TEXT NOT NULL DEFAULT current_user,
  PRIMARY KEY (profile_id, cipher_id)
);
-- Each LAN user sees and changes only the rows its own role wrote.
DO $$
DECLARE t TEXT;
BEGIN
  FOREACH t IN ARRAY ARRAY['profiles', 'folders', 'ciphers', 'organizations', 'collections', 'conflicts'] LOOP
    EXECUTE format('ALTER TABLE %I ENABLE ROW LEVEL SECURITY', t);
    EXECUTE format('ALTER TABLE %I FORCE ROW LEVEL SECURITY', t);
    EXECUTE format('DROP POLICY IF EXISTS owner_isolation ON %I', t);
    EXECUTE format('CREATE POLICY owner_isolation ON %I USING (owner_role = current_user) WITH CHECK (owner_role = current_user)', t);
  END LOOP;
END
$$;
)sql";

// The SQL comment inside contains a ';', so whatever splits this text into statements has to skip
// comments; cutting there would send the rest of the sentence as SQL.
constexpr std::string_view kPostgres2 = R"sql(
-- Aplicada pelo primeiro computador que abre o banco como o usuário dono das
-- tabelas (o administrador); os usuários da rede não mudam a estrutura.
ALTER TABLE profiles ADD COLUMN IF NOT EXISTS recovery_key_wrapped TEXT;
)sql";

// IF NOT EXISTS makes each statement harmless when the column is already there, which the SQLite
// form cannot offer.
constexpr std::string_view kPostgres3 = R"sql(
ALTER TABLE folders ADD COLUMN IF NOT EXISTS parent_id TEXT;
ALTER TABLE folders ADD COLUMN IF NOT EXISTS collection_id TEXT;
)sql";

// The loop in version 1 names its six tables, so a table added later has to set up its own
// owner_role, forced row security and policy. The grant is conditional because granting to a
// missing role is an error; if the group does not exist yet, provision_lan_access grants the table
// when it creates it. The role name is written out here and has to match kLanGroupRole. The $$
// body contains ';' and must reach the server as one statement.
constexpr std::string_view kPostgres4 = R"sql(
CREATE TABLE IF NOT EXISTS attachment_blobs (
  profile_id TEXT NOT NULL REFERENCES profiles(id) ON DELETE CASCADE,
  cipher_id TEXT NOT NULL,
  attachment_id TEXT NOT NULL,
  file_name TEXT NOT NULL,
  attachment_key TEXT NOT NULL,
  data BYTEA NOT NULL,
  size BIGINT NOT NULL,
  sync_state TEXT NOT NULL,
  error TEXT,
  updated_at TEXT NOT NULL,
  owner_role TEXT NOT NULL DEFAULT current_user,
  PRIMARY KEY (profile_id, attachment_id)
);
CREATE INDEX IF NOT EXISTS attachment_blobs_cipher ON attachment_blobs (profile_id, cipher_id);
ALTER TABLE attachment_blobs ENABLE ROW LEVEL SECURITY;
ALTER TABLE attachment_blobs FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS owner_isolation ON attachment_blobs;
CREATE POLICY owner_isolation ON attachment_blobs USING (owner_role = current_user) WITH CHECK (owner_role = current_user);
DO $$
BEGIN
  IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'tsd_users') THEN
    GRANT SELECT, INSERT, UPDATE, DELETE ON attachment_blobs TO tsd_users;
  END IF;
END
$$;
)sql";

// Follows the same pattern as version 4: owner column, forced policy, then a grant only where the
// group role already exists. Without that grant, users of a workspace provisioned earlier would be
// denied this table.
constexpr std::string_view kPostgres5 = R"sql(
CREATE TABLE IF NOT EXISTS org_key_pins (
  profile_id TEXT NOT NULL REFERENCES profiles(id) ON DELETE CASCADE,
  organization_id TEXT NOT NULL,
  pinned_key TEXT NOT NULL,
  changed_at TEXT,
  updated_at TEXT NOT NULL,
  owner_role TEXT NOT NULL DEFAULT current_user,
  PRIMARY KEY (profile_id, organization_id)
);
ALTER TABLE org_key_pins ENABLE ROW LEVEL SECURITY;
ALTER TABLE org_key_pins FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS owner_isolation ON org_key_pins;
CREATE POLICY owner_isolation ON org_key_pins USING (owner_role = current_user) WITH CHECK (owner_role = current_user);
DO $$
BEGIN
  IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'tsd_users') THEN
    GRANT SELECT, INSERT, UPDATE, DELETE ON org_key_pins TO tsd_users;
  END IF;
END
$$;
)sql";

// No grant or policy is needed for a new column: table-level rights and the row policy already
// cover it.
constexpr std::string_view kPostgres6 = "ALTER TABLE ciphers ADD COLUMN IF NOT EXISTS create_sent_name TEXT;";

// Matches SQLite version 7, so both back ends keep the same numbering.
constexpr std::string_view kPostgres7 = "ALTER TABLE folders ADD COLUMN IF NOT EXISTS create_sent_name TEXT;";

// The array size is fixed. One entry too many does not compile, but one too few does, leaving a
// last element with version 0 and empty SQL, so change the size together with the list.
constexpr std::array<Migration, 7> kSqlite{
    {{1, kSqlite1}, {2, kSqlite2}, {3, kSqlite3}, {4, kSqlite4}, {5, kSqlite5}, {6, kSqlite6}, {7, kSqlite7}}};

// Has its own size, to be kept in step with the SQLite table so that a version number means the
// same change on both sides.
constexpr std::array<Migration, 7> kPostgres{{{1, kPostgres1},
                                              {2, kPostgres2},
                                              {3, kPostgres3},
                                              {4, kPostgres4},
                                              {5, kPostgres5},
                                              {6, kPostgres6},
                                              {7, kPostgres7}}};

}  // namespace

std::span<const Migration> migrations_for(StoreKind kind) {
  // Any kind other than Sqlite gets the PostgreSQL table. Both branches are converted to spans, so
  // the expression would still compile if the arrays differed in length. The spans point at static
  // data and stay valid for the whole run.
  return kind == StoreKind::Sqlite ? std::span<const Migration>(kSqlite) : std::span<const Migration>(kPostgres);
}

}  // namespace tessary::store
