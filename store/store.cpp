#include "store/store.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>

#include "crypto/random.h"
#include "store/atomic_file.h"
#include "store/clock.h"
#include "store/destination.h"
#include "store/detail/store_access.h"
#include "store/log.h"
#include "store/migrations.h"
#include "store/pg_address.h"
#include "store/sql/split.h"
#include "store/system_text.h"

namespace tessary::store {

struct Store::State {
  std::shared_ptr<sql::Pool> pool;
  StoreKind kind = StoreKind::Sqlite;
  std::string instance_id;
  std::shared_ptr<const Clock> clock;
  mutable std::mutex pending_mutex;
  std::vector<std::int64_t> pending;
  mutable std::mutex folder_mutex;
  std::optional<std::filesystem::path> attachments_folder;
};

namespace {

constexpr std::size_t kSqliteMaxConnections = 4;
constexpr std::size_t kPostgresMaxConnections = 5;

constexpr std::string_view kForeignSchemaQuery =
    "SELECT COUNT(*) FROM information_schema.tables t WHERE t.table_schema = current_schema() "
    "AND t.table_name = 'ciphers' AND NOT EXISTS (SELECT 1 FROM information_schema.columns c "
    "WHERE c.table_schema = t.table_schema AND c.table_name = 'ciphers' AND c.column_name = "
    "'profile_id')";

StoreResult<std::string> new_instance_id() {
  auto id = crypto::random_uuid_v4();
  if (!id) return std::unexpected(StoreError::db("o gerador aleatório do sistema falhou"));
  return std::move(*id);
}

struct PoolPlan {
  StoreKind kind;
  std::size_t max_connections;
  sql::ConnectionFactory factory;
};

// The one number a COUNT(*) or a 0/1 CASE answers (0 for no row).
StoreResult<std::int64_t> count_of(sql::Executor& conn, std::string_view query) {
  auto rows = conn.fetch_all(query);
  if (!rows) return std::unexpected(rows.error());
  if (!rows->empty() && !rows->front().columns.empty()) {
    if (auto* n = std::get_if<std::int64_t>(&rows->front().columns[0])) return *n;
  }
  return 0;
}

constexpr std::string_view kSqliteVaultTablesQuery =
    "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'profiles'";
// pg_class, not information_schema: a role without rights on the tables
// still sees that they are there.
constexpr std::string_view kPostgresVaultTablesQuery =
    "SELECT COUNT(*) FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
    "WHERE n.nspname = current_schema() AND c.relname = 'profiles'";
constexpr std::string_view kPostgresCanCreateQuery =
    "SELECT (CASE WHEN COALESCE(has_schema_privilege(current_schema(), 'CREATE'), false) THEN 1 ELSE 0 END)::bigint";
constexpr std::string_view kPostgresCanUseQuery =
    "SELECT (CASE WHEN has_table_privilege(quote_ident(current_schema()) || '.profiles', 'SELECT') AND "
    "has_table_privilege(quote_ident(current_schema()) || '.profiles', 'INSERT') THEN 1 ELSE 0 END)::bigint";

StoreResult<PoolPlan> plan_for(const SqliteLocation& loc) {
  std::filesystem::path parent = loc.path.parent_path();
  if (!parent.empty()) {
    // A folder made for the vault is the user's alone, like the file.
    if (auto failed = make_folders(parent, std::filesystem::perms::owner_all))
      return std::unexpected(StoreError::config(system_error_text(*failed)));
  }
  // The file is opened by name (no URI), so no character of the path is special.
  std::string path = loc.path.string();
  return PoolPlan{StoreKind::Sqlite, kSqliteMaxConnections, [path] { return sql::open_sqlite(path); }};
}

StoreResult<PoolPlan> plan_for(const PostgresLocation& loc) {
  if (auto checked = check_postgres_url(loc.url); !checked) return std::unexpected(checked.error());
  std::string url = loc.url;
  return PoolPlan{StoreKind::Postgres, kPostgresMaxConnections, [url] { return sql::open_postgres(url); }};
}

// The same back ends opened only to read: SQLite refuses writes itself, and
// every PostgreSQL transaction of the session is read-only, so nothing on
// the server can be created or changed through it.
StoreResult<PoolPlan> read_only_plan_for(const SqliteLocation& loc) {
  std::string path = loc.path.string();
  return PoolPlan{StoreKind::Sqlite, kSqliteMaxConnections, [path] { return sql::open_sqlite_read_only(path); }};
}

StoreResult<PoolPlan> read_only_plan_for(const PostgresLocation& loc) {
  if (auto checked = check_postgres_url(loc.url); !checked) return std::unexpected(checked.error());
  std::string url = loc.url;
  return PoolPlan{StoreKind::Postgres, 1, [url]() -> StoreResult<std::unique_ptr<sql::Connection>> {
                    auto conn = sql::open_postgres(url);
                    if (!conn) return conn;
                    if (auto set = (*conn)->execute("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"); !set) {
                      return std::unexpected(set.error());
                    }
                    return conn;
                  }};
}

StoreResult<void> prepare_backend(const Store& store) {
  auto conn = detail::pool(store).acquire();
  if (!conn) return std::unexpected(conn.error());
  if (store.kind() == StoreKind::Sqlite) {
    // A new file is laid out in 32 KiB pages: a vault's rows are one to two
    // KiB each, so 4 KiB pages leave a fourth of the file empty, and reading
    // takes a call for each page (a listing of 10,000 items takes a tenth
    // less time than at 4 KiB, their import a seventh less than at 16 KiB;
    // a single edit writes a few more KiB to the journal). The library
    // ignores this for a file already written.
    if (auto paged = conn->execute("PRAGMA page_size = 32768"); !paged) return std::unexpected(paged.error());
    // Switching the journal mode does not wait on the busy handler; another
    // program opening the same new file at this moment makes it answer
    // "database is locked" at once, so it is tried again within the 5 s
    // busy time-out.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (true) {
      auto wal = conn->execute("PRAGMA journal_mode = WAL");
      if (wal) return {};
      bool busy = wal.error().detail.ends_with("(código 5)");
      if (!busy || std::chrono::steady_clock::now() >= deadline) return std::unexpected(wal.error());
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  auto foreign = count_of(*conn, kForeignSchemaQuery);
  if (!foreign) return std::unexpected(foreign.error());
  if (*foreign >= 1) return std::unexpected(foreign_schema_error());
  return {};
}

}  // namespace

SqliteLocation default_sqlite_location(const std::filesystem::path& data_dir) { return {data_dir / "vault.db"}; }

StoreResult<Store> Store::open(const StoreLocation& location, std::shared_ptr<const Clock> clock) {
  return detail::StoreAccess::open_as(location, std::move(clock), false);
}

StoreResult<Store> open_read_only(const StoreLocation& location, std::shared_ptr<const Clock> clock) {
  return detail::StoreAccess::open_as(location, std::move(clock), true);
}

StoreResult<Store> detail::StoreAccess::open_as(const StoreLocation& location, std::shared_ptr<const Clock> clock,
                                                bool read_only) {
  auto plan =
      std::visit([&](const auto& loc) { return read_only ? read_only_plan_for(loc) : plan_for(loc); }, location);
  if (!plan) return std::unexpected(plan.error());
  sql::PoolOptions options;
  options.max_connections = plan->max_connections;
  auto state = std::make_shared<Store::State>();
  state->kind = plan->kind;
  state->clock = clock ? std::move(clock) : system_wall_clock();
  state->pool = sql::Pool::create(options, std::move(plan->factory));
  {
    // The open waits for one working connection and gives it back.
    auto first = state->pool->acquire();
    if (!first) return std::unexpected(first.error());
  }
  auto id = new_instance_id();
  if (!id) return std::unexpected(id.error());
  state->instance_id = std::move(*id);
  Store store(std::move(state));
  if (read_only) return store;
  if (auto ready = prepare_backend(store); !ready) return std::unexpected(ready.error());
  if (auto migrated = run_migrations(store); !migrated) return std::unexpected(migrated.error());
  return store;
}

void Store::close() const { state_->pool->close(); }

StoreError foreign_schema_error() {
  return StoreError::config(
      "este banco já tem tabelas de outro sistema (por exemplo, o banco do servidor Tessary). "
      "Crie um banco dedicado ao Tessary para Linux (ex.: tessary_desktop)");
}

StoreResult<DestinationContents> read_destination_contents(const Store& store) {
  auto conn = detail::pool(store).acquire();
  if (!conn) return std::unexpected(conn.error());
  DestinationContents contents;
  const bool postgres = store.is_postgres();
  auto tables = count_of(*conn, postgres ? kPostgresVaultTablesQuery : kSqliteVaultTablesQuery);
  if (!tables) return std::unexpected(tables.error());
  contents.vault_tables = *tables >= 1;
  if (!postgres) return contents;
  auto foreign = count_of(*conn, kForeignSchemaQuery);
  if (!foreign) return std::unexpected(foreign.error());
  contents.foreign_tables = *foreign >= 1;
  auto create = count_of(*conn, kPostgresCanCreateQuery);
  if (!create) return std::unexpected(create.error());
  contents.can_create_tables = *create == 1;
  if (contents.vault_tables) {
    auto use = count_of(*conn, kPostgresCanUseQuery);
    if (!use) return std::unexpected(use.error());
    contents.can_use_vault_tables = *use == 1;
  }
  return contents;
}

StoreKind Store::kind() const { return state_->kind; }

const std::string& Store::instance_id() const { return state_->instance_id; }

const Clock& Store::clock() const { return *state_->clock; }

sql::Pool& detail::StoreAccess::pool(const Store& store) { return *store.state_->pool; }

std::vector<std::int64_t> Store::pending_migrations() const {
  std::lock_guard lock(state_->pending_mutex);
  return state_->pending;
}

void Store::set_pending_migrations(std::vector<std::int64_t> pending) const {
  std::lock_guard lock(state_->pending_mutex);
  state_->pending = std::move(pending);
}

bool Store::attachments_available() const {
  auto pending = pending_migrations();
  return std::none_of(pending.begin(), pending.end(), [](std::int64_t v) { return v <= 4; });
}

bool Store::org_key_pins_available() const {
  auto pending = pending_migrations();
  return std::none_of(pending.begin(), pending.end(), [](std::int64_t v) { return v <= 5; });
}

bool Store::sent_creates_available() const {
  auto pending = pending_migrations();
  return std::none_of(pending.begin(), pending.end(), [](std::int64_t v) { return v <= 6; });
}

bool Store::sent_folder_creates_available() const {
  auto pending = pending_migrations();
  return std::none_of(pending.begin(), pending.end(), [](std::int64_t v) { return v <= 7; });
}

std::optional<std::filesystem::path> Store::attachments_folder() const {
  std::lock_guard lock(state_->folder_mutex);
  return state_->attachments_folder;
}

void Store::set_attachments_folder(std::optional<std::filesystem::path> folder) const {
  std::lock_guard lock(state_->folder_mutex);
  state_->attachments_folder = std::move(folder);
}

// --- migrations -------------------------------------------------------------

namespace {

StoreResult<std::vector<std::int64_t>> applied_versions(sql::Pool& pool) {
  auto conn = pool.acquire();
  if (!conn) return std::unexpected(conn.error());
  auto rows = conn->fetch_all("SELECT version FROM schema_migrations");
  std::vector<std::int64_t> versions;
  if (!rows) {
    // No record yet (or not readable): create it and start from nothing.
    auto created = conn->execute(kCreateSchemaMigrations);
    if (!created) return std::unexpected(created.error());
    return versions;
  }
  for (const auto& row : *rows) {
    if (row.columns.empty()) continue;
    if (auto* v = std::get_if<std::int64_t>(&row.columns[0])) versions.push_back(*v);
    if (auto* v = std::get_if<std::int32_t>(&row.columns[0])) versions.push_back(*v);
  }
  return versions;
}

enum class Outcome { Applied, Skipped, Refused };

// Applies one migration whole; a privilege refusal of version 4 or later on
// PostgreSQL is reported as Refused after the rollback.
StoreResult<Outcome> apply_one(const Store& store, const Migration& m) {
  auto tx = detail::begin(store);
  if (!tx) return std::unexpected(tx.error());
  // Another program opening the same database may have applied it meanwhile.
  auto recorded_meanwhile =
      tx->fetch_all("SELECT version FROM schema_migrations WHERE version = $1", {sql::int64(m.version)});
  if (!recorded_meanwhile) return std::unexpected(recorded_meanwhile.error());
  if (!recorded_meanwhile->empty()) return Outcome::Skipped;
  for (const std::string& statement : sql::split_sql_statements(m.sql)) {
    auto done = tx->execute(statement);
    if (done) continue;
    const StoreError& err = done.error();
    if (store.is_postgres() && m.version >= 4 && err.kind == StoreErrorKind::Db && err.sqlstate == "42501") {
      if (auto rolled = tx->rollback(); !rolled) return std::unexpected(rolled.error());
      return Outcome::Refused;
    }
    return std::unexpected(err);
  }
  auto recorded = tx->execute("INSERT INTO schema_migrations (version, applied_at) VALUES ($1, $2)",
                              {sql::int64(m.version), sql::text(now_rfc3339(store.clock()))});
  if (!recorded) return std::unexpected(recorded.error());
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  return Outcome::Applied;
}

std::string bracket_list(const std::vector<std::int64_t>& versions) {
  std::string out = "[";
  for (std::size_t i = 0; i < versions.size(); ++i) {
    if (i) out += ", ";
    out += std::to_string(versions[i]);
  }
  return out + "]";
}

}  // namespace

StoreResult<void> run_migrations(const Store& store) {
  auto applied = applied_versions(detail::pool(store));
  if (!applied) return std::unexpected(applied.error());
  auto table = migrations_for(store.kind());
  for (std::size_t i = 0; i < table.size(); ++i) {
    const Migration& m = table[i];
    if (std::find(applied->begin(), applied->end(), m.version) != applied->end()) continue;
    auto outcome = apply_one(store, m);
    if (!outcome) return std::unexpected(outcome.error());
    if (*outcome == Outcome::Refused) {
      std::vector<std::int64_t> pending;
      for (std::size_t j = i; j < table.size(); ++j) pending.push_back(table[j].version);
      store_log()->warn("migrations {} aguardam o administrador do servidor da rede", bracket_list(pending));
      store.set_pending_migrations(std::move(pending));
      return {};
    }
    if (*outcome == Outcome::Applied) {
      store_log()->info("migration {} aplicada ({})", m.version, store_kind_name(store.kind()));
    }
  }
  return {};
}

}  // namespace tessary::store
