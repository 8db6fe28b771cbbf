/*
 * Manages the PostgreSQL roles of a LAN workspace and builds the SCRAM verifiers their logins use.
 * Provisioning creates the group role and its grants first; users are then created inside that
 * group, listed through it and dropped again. Rows are tied to a user only by the text in
 * owner_role, so dropping a user also has to delete or rename those rows. Names and verifiers are
 * spliced into role statements, which take no bind parameters, so they are checked and quoted
 * beforehand. Results travel as StoreResult, and the SQL helpers at the top are shared by the
 * queries below.
 */
#include "store/lan_roles.h"

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <span>
#include <utility>

#include <fmt/format.h>

#include "crypto/aes_hmac.h"
#include "crypto/base64.h"
#include "crypto/kdf_primitives.h"
#include "crypto/random.h"
#include "crypto/wipe.h"
#include "store/attachment_files.h"
#include "store/detail/store_access.h"
#include "store/detail/try.h"
#include "store/pg_address.h"
#include "store/sql/connection.h"

namespace tessary::store {
namespace {

// The count is also written into the verifier, and PostgreSQL reads it from there, so a change
// here affects new roles and leaves existing logins working.
constexpr std::uint32_t kScramIterations = 4096;
constexpr std::size_t kScramSaltBytes = 16;
// Bytes equal characters here, because create_lan_user accepts ASCII letters and digits only.
constexpr std::size_t kMinPasswordBytes = 16;

// Every table here must exist before provisioning, since a GRANT on a missing table fails. A new
// table that holds user rows belongs here, in owned_tables, and in a migration that grants it to
// groups that already exist.
constexpr std::array<std::string_view, 8> kGrantedTables = {
    "profiles", "folders", "ciphers", "organizations", "collections", "conflicts", "attachment_blobs", "org_key_pins"};

StoreError postgres_only() { return StoreError::config("disponível só com PostgreSQL"); }

// Plain range tests do not depend on the locale and stay well defined for bytes above 127, which
// the standard ctype functions do not accept as a negative char.
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_alnum(char c) { return is_lower(c) || is_digit(c) || (c >= 'A' && c <= 'Z'); }

// A double-quoted identifier; embedded quotes doubled (names are checked
// before they get here, so this is a second line, not the only one).
std::string quote_ident(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    // Doubling keeps the quote inside the identifier: a"b becomes "a""b".
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// A single-quoted literal with embedded quotes doubled.
std::string quote_literal(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    // Only the single quote is treated; a backslash passes through as it is. The text sent through
    // here is a verifier, made of base64, digits and the marks $ : and -.
    if (c == '\'') out.push_back('\'');
    out.push_back(c);
  }
  out.push_back('\'');
  return out;
}

// Converts nothing: a column of another kind is an error that names the kind found. This is why
// the queries below cast counts and flags to bigint.
StoreResult<std::int64_t> int_column(const sql::Row& row, std::size_t index) {
  if (index >= row.columns.size()) return std::unexpected(StoreError::db("coluna ausente na consulta de papéis"));
  if (const auto* v = std::get_if<std::int64_t>(&row.columns[index])) return *v;
  return std::unexpected(StoreError::db(fmt::format("coluna {} de tipo {} na consulta de papéis", index,
                                                    sql::value_kind_name(sql::kind_of(row.columns[index])))));
}

// The text counterpart of int_column. Role names have PostgreSQL's own type "name", so the queries
// cast them to text before they get here.
StoreResult<std::string> text_column(const sql::Row& row, std::size_t index) {
  if (index >= row.columns.size()) return std::unexpected(StoreError::db("coluna ausente na consulta de papéis"));
  if (const auto* v = std::get_if<std::string>(&row.columns[index])) return *v;
  return std::unexpected(StoreError::db(fmt::format("coluna {} de tipo {} na consulta de papéis", index,
                                                    sql::value_kind_name(sql::kind_of(row.columns[index])))));
}

// The tables a user's rows live in, dependent ones first.
std::vector<std::string_view> owned_tables(const Store& store) {
  std::vector<std::string_view> tables;
  // These two tables join the list only when the store reports them, because a statement on an
  // absent table would fail the whole transaction. They go ahead of profiles, which they
  // reference.
  if (store.attachments_available()) tables.emplace_back("attachment_blobs");
  if (store.org_key_pins_available()) tables.emplace_back("org_key_pins");
  for (std::string_view t : {"conflicts", "collections", "organizations", "ciphers", "folders", "profiles"}) {
    tables.push_back(t);
  }
  return tables;
}

}  // namespace

bool valid_lan_user_name(std::string_view name) {
  // The size test comes first, so front() never runs on an empty name. The limit of 40 stays below
  // the 63 bytes at which PostgreSQL cuts identifiers, so two accepted names cannot collapse into
  // one. "ana_2" passes; "an", "Ana" and "2ana" do not.
  if (name.size() < 3 || name.size() > 40 || !is_lower(name.front())) return false;
  for (char c : name.substr(1)) {
    if (!is_lower(c) && !is_digit(c) && c != '_') return false;
  }
  return true;
}

// PBKDF2 turns the password into a salted key, and two HMACs over fixed labels derive the client
// and server keys from it. The result carries the hash of the client key and the server key
// itself. The password is used byte for byte, without the Unicode normalisation SCRAM describes;
// ASCII letters and digits are unchanged by it.
StoreResult<std::string> scram_sha256_verifier(std::string_view password, std::span<const std::uint8_t> salt) {
  std::array<std::uint8_t, 32> salted{};
  auto derived = crypto::pbkdf2_sha256(crypto::as_bytes(password), salt, kScramIterations, salted);
  if (!derived) return std::unexpected(StoreError::config("não foi possível derivar a senha"));
  auto client_key = crypto::hmac_sha256(salted, {crypto::as_bytes("Client Key")});
  auto server_key = crypto::hmac_sha256(salted, {crypto::as_bytes("Server Key")});
  // Both keys are derived by now, so the salted key is wiped before their results are checked,
  // whichever way that check goes.
  crypto::wipe(std::span<std::uint8_t>(salted));
  if (!client_key || !server_key) return std::unexpected(StoreError::config("não foi possível derivar a senha"));
  std::array<std::uint8_t, 32> stored_key{};
  unsigned int stored_len = 0;
  const bool hashed =
      EVP_Digest(client_key->data(), client_key->size(), stored_key.data(), &stored_len, EVP_sha256(), nullptr) == 1;
  // The client key is enough to log in without the password, so it is wiped before the digest
  // result is examined. The server key stays, because it is part of the verifier.
  crypto::wipe(std::span<std::uint8_t>(*client_key));
  if (!hashed || stored_len != stored_key.size()) {
    return std::unexpected(StoreError::config("não foi possível derivar a senha"));
  }
  // PostgreSQL recognises this layout and stores it as it is instead of hashing it as a password.
  // With a 16-byte salt it reads SCRAM-SHA-256$4096:salt$StoredKey:ServerKey.
  return fmt::format("SCRAM-SHA-256${}:{}${}:{}", kScramIterations, crypto::base64_encode(salt),
                     crypto::base64_encode(stored_key), crypto::base64_encode(*server_key));
}

// The new salt makes each call give a different verifier, even for the same password.
StoreResult<std::string> scram_sha256_verifier(std::string_view password) {
  std::array<std::uint8_t, kScramSaltBytes> salt{};
  if (!crypto::system_random().fill(salt)) return std::unexpected(StoreError::config("fonte aleatória indisponível"));
  return scram_sha256_verifier(password, salt);
}

StoreResult<void> provision_lan_access(const Store& store) {
  if (!store.is_postgres()) return std::unexpected(postgres_only());
  auto tx = detail::begin(store);
  if (!tx) return std::unexpected(tx.error());
  const std::string group(kLanGroupRole);
  // Two provisionings at once would update the same role and schema rows
  // and one would fail with "tuple concurrently updated": take turns.
  TSD_CHECK(tx->execute("SELECT pg_advisory_xact_lock(hashtext('tessary:lan-provision'))"));
  // CREATE ROLE has no IF NOT EXISTS, so the block looks in pg_roles first. The lock taken above
  // lasts until the transaction ends, so no other provisioning can slip in between the look and
  // the creation.
  TSD_CHECK(tx->execute(fmt::format(
      "DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '{}') THEN CREATE ROLE {} NOLOGIN; END IF; "
      "END $$",
      group, group)));
  // Table rights are useless without USAGE on the schema that holds the tables.
  TSD_CHECK(tx->execute(fmt::format("GRANT USAGE ON SCHEMA public TO {}", group)));
  // The exception handler runs the REVOKE in a subtransaction. Lacking the privilege therefore
  // gives only a notice, and the outer transaction can go on; other errors still end it.
  TSD_CHECK(tx->execute(
      "DO $$ BEGIN REVOKE CREATE ON SCHEMA public FROM PUBLIC; EXCEPTION WHEN insufficient_privilege THEN RAISE "
      "NOTICE 'sem permissão para revogar CREATE em public'; END $$"));
  // These grants cover whole tables; it is the owner_isolation policy from the migrations that
  // narrows them to a user's own rows.
  for (std::string_view table : kGrantedTables) {
    TSD_CHECK(tx->execute(fmt::format("GRANT SELECT, INSERT, UPDATE, DELETE ON {} TO {}", table, group)));
  }
  // Read only: LAN users can see which schema version is in place but cannot record one.
  TSD_CHECK(tx->execute(fmt::format("GRANT SELECT ON schema_migrations TO {}", group)));
  return tx->commit();
}

namespace {

// Works on any executor, so the pooled and the stand-alone connection get their answer from the
// same query.
StoreResult<LanConnectionInfo> query_connection_info(sql::Executor& conn) {
  std::optional<sql::Row> row;
  TSD_ASSIGN(row,
             conn.fetch_optional("SELECT current_user::text, (SELECT CASE WHEN rolsuper OR rolcreaterole THEN 1 ELSE 0 "
                                 "END FROM pg_roles WHERE rolname = current_user)::bigint, (SELECT COUNT(*) FROM "
                                 "pg_roles WHERE rolname = $1)::bigint, (SELECT CASE WHEN rolsuper OR rolbypassrls "
                                 "THEN 1 ELSE 0 END FROM pg_roles WHERE rolname = current_user)::bigint",
                                 {sql::text(std::string(kLanGroupRole))}));
  if (!row) return std::unexpected(StoreError::db("a consulta de papéis não devolveu linha"));
  LanConnectionInfo info;
  TSD_ASSIGN(info.current_user, text_column(*row, 0));
  std::int64_t manage = 0, group = 0, bypass = 0;
  TSD_ASSIGN(manage, int_column(*row, 1));
  TSD_ASSIGN(group, int_column(*row, 2));
  TSD_ASSIGN(bypass, int_column(*row, 3));
  // The flags are independent. A CREATEROLE role without BYPASSRLS can manage users, yet
  // drop_lan_user refuses to delete data for it.
  info.can_manage_users = manage == 1;
  info.group_role_exists = group > 0;
  info.bypasses_rls = bypass == 1;
  return info;
}

}  // namespace

StoreResult<std::optional<LanConnectionInfo>> lan_connection_info(const Store& store) {
  // An empty optional means the question does not apply to this back end, while a failed query
  // comes back as an error.
  if (!store.is_postgres()) return std::optional<LanConnectionInfo>{};
  auto conn = detail::pool(store).acquire();
  if (!conn) return std::unexpected(conn.error());
  auto info = query_connection_info(*conn);
  if (!info) return std::unexpected(info.error());
  return std::optional<LanConnectionInfo>(std::move(*info));
}

StoreResult<LanConnectionInfo> probe_lan_connection(std::string_view url) {
  // The address is checked before anything is opened, so a rejected one never causes a connection
  // attempt.
  if (auto checked = check_postgres_url(url); !checked) return std::unexpected(checked.error());
  auto conn = sql::open_postgres(std::string(url));
  if (!conn) return std::unexpected(conn.error());
  return query_connection_info(**conn);
}

StoreResult<std::vector<LanUserRow>> list_lan_users(const Store& store) {
  if (!store.is_postgres()) return std::unexpected(postgres_only());
  auto conn = detail::pool(store).acquire();
  if (!conn) return std::unexpected(conn.error());
  sql::Rows rows;
  // The first join finds the memberships of a role, the second the group each one belongs to.
  // Members that cannot log in are listed too, with can_login false.
  TSD_ASSIGN(rows, conn->fetch_all("SELECT r.rolname::text, (CASE WHEN r.rolcanlogin THEN 1 ELSE 0 END)::bigint "
                                   "FROM pg_roles r JOIN pg_auth_members m ON m.member = r.oid JOIN pg_roles g ON "
                                   "g.oid = m.roleid WHERE g.rolname = $1 ORDER BY 1",
                                   {sql::text(std::string(kLanGroupRole))}));
  std::vector<LanUserRow> users;
  users.reserve(rows.size());
  for (const auto& row : rows) {
    LanUserRow user;
    TSD_ASSIGN(user.name, text_column(row, 0));
    std::int64_t login = 0;
    TSD_ASSIGN(login, int_column(row, 1));
    user.can_login = login == 1;
    users.push_back(std::move(user));
  }
  return users;
}

// The group role must already exist, because IN ROLE names it; membership is what gives the new
// user its table rights. An existing role of the same name makes the server refuse.
StoreResult<void> create_lan_user(const Store& store, std::string_view name, std::string_view password) {
  if (!store.is_postgres()) return std::unexpected(postgres_only());
  if (!valid_lan_user_name(name)) {
    return std::unexpected(StoreError::config(
        "nome de usuário inválido: use de 3 a 40 letras minúsculas, números e _ (começando por letra)"));
  }
  // Length and alphabet are both settled before any hashing. One character outside A-Z, a-z and
  // 0-9 clears the flag for good.
  bool password_ok = password.size() >= kMinPasswordBytes;
  for (char c : password) password_ok = password_ok && is_ascii_alnum(c);
  if (!password_ok) return std::unexpected(StoreError::config("senha gerada inválida"));
  auto verifier = scram_sha256_verifier(password);
  if (!verifier) return std::unexpected(verifier.error());
  auto conn = detail::pool(store).acquire();
  if (!conn) return std::unexpected(conn.error());
  // The NO options are spelled out so that the role cannot step around the row policy or create
  // further roles.
  auto made = conn->execute(
      fmt::format("CREATE ROLE {} LOGIN PASSWORD {} IN ROLE {} NOSUPERUSER NOCREATEDB NOCREATEROLE NOBYPASSRLS",
                  quote_ident(name), quote_literal(*verifier), kLanGroupRole));
  if (!made) return std::unexpected(made.error());
  return {};
}

// Does not touch rows. Since owner_role is plain text, PostgreSQL would not object to rows left
// behind, and a later role of the same name would read them; use drop_lan_user once the user may
// have written something.
StoreResult<void> drop_unused_lan_user(const Store& store, std::string_view name) {
  if (!store.is_postgres()) return std::unexpected(postgres_only());
  if (!valid_lan_user_name(name)) return std::unexpected(StoreError::config("nome de usuário inválido"));
  auto conn = detail::pool(store).acquire();
  if (!conn) return std::unexpected(conn.error());
  auto dropped = conn->execute(fmt::format("DROP ROLE IF EXISTS {}", quote_ident(name)));
  if (!dropped) return std::unexpected(dropped.error());
  return {};
}

// The '#' also ends the name, so the prefix for "ana" does not match rows kept from "ana2".
std::string dropped_owner_prefix(std::string_view name) { return std::string(name) + "#"; }

StoreResult<void> drop_lan_user(const Store& store, std::string_view name, bool delete_data) {
  if (!store.is_postgres()) return std::unexpected(postgres_only());
  if (!valid_lan_user_name(name)) return std::unexpected(StoreError::config("nome de usuário inválido"));
  const auto info = lan_connection_info(store);
  if (!info) return std::unexpected(info.error());
  // The inner optional is empty only for SQLite, which has already been turned away above.
  const bool bypasses = *info && (*info)->bypasses_rls;
  if (delete_data && !bypasses) {
    return std::unexpected(StoreError::config("apagar os cofres do usuário exige conectar como superusuário"));
  }
  const std::string role(name);
  // The deleted rows are the source of these ids, so they are collected before the transaction
  // removes them.
  std::vector<std::pair<std::string, std::string>> files;
  if (delete_data && store.attachments_available()) {
    auto conn = detail::pool(store).acquire();
    if (!conn) return std::unexpected(conn.error());
    sql::Rows rows;
    TSD_ASSIGN(rows, conn->fetch_all("SELECT profile_id, attachment_id FROM attachment_blobs WHERE owner_role = $1",
                                     {sql::text(role)}));
    for (const auto& row : rows) {
      std::string profile_id, attachment_id;
      TSD_ASSIGN(profile_id, text_column(row, 0));
      TSD_ASSIGN(attachment_id, text_column(row, 1));
      files.emplace_back(std::move(profile_id), std::move(attachment_id));
    }
  }
  // Kept rows go to a name with '#', which no login role made here can
  // carry, so a new role of the same name starts with an empty vault. A
  // connection bound by row security sees them only as the tables' owner
  // with the forcing lifted, inside this transaction alone.
  std::string tombstone;
  if (!delete_data) {
    auto uuid = crypto::random_uuid_v4();
    if (!uuid) return std::unexpected(StoreError::config("fonte aleatória indisponível"));
    // The UUID keeps the rows of two successive users called "ana" under separate names.
    tombstone = dropped_owner_prefix(name) + *uuid;
  }
  auto tx = detail::begin(store);
  if (!tx) return std::unexpected(tx.error());
  for (std::string_view table : owned_tables(store)) {
    if (delete_data) {
      TSD_CHECK(tx->execute(fmt::format("DELETE FROM {} WHERE owner_role = $1", table), {sql::text(role)}));
      continue;
    }
    // Without FORCE the policy no longer binds the table's owner, so this path needs a connection
    // that owns the tables. ALTER TABLE locks the table until the transaction ends, so other
    // sessions never work with it unforced.
    if (!bypasses) TSD_CHECK(tx->execute(fmt::format("ALTER TABLE {} NO FORCE ROW LEVEL SECURITY", table)));
    // With the policy in force this would fail, because the new owner_role is not the current
    // user.
    TSD_CHECK(tx->execute(fmt::format("UPDATE {} SET owner_role = $2 WHERE owner_role = $1", table),
                          {sql::text(role), sql::text(tombstone)}));
    if (!bypasses) TSD_CHECK(tx->execute(fmt::format("ALTER TABLE {} FORCE ROW LEVEL SECURITY", table)));
  }
  // Dropping the role in the same transaction means that if the server refuses, the row changes
  // are undone as well.
  TSD_CHECK(tx->execute(fmt::format("DROP ROLE IF EXISTS {}", quote_ident(name))));
  TSD_CHECK(tx->commit());
  const auto folder = store.attachments_folder();
  // Files cannot be rolled back, so they go only after the commit; a failure before it leaves rows
  // and files together.
  for (const auto& [profile_id, attachment_id] : files) remove_attachment_file(folder, profile_id, attachment_id);
  return {};
}

}  // namespace tessary::store
