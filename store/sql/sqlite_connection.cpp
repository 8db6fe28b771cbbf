#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <list>
#include <memory>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "store/log.h"
#include "store/sql/connection.h"
#include "store/sql/failure_text.h"

namespace tessary::store::sql {
namespace {

constexpr std::size_t kStatementCacheSize = 100;
constexpr int kBusyTimeoutMs = 5000;

StoreError sqlite_error(sqlite3* db, int code) {
  return StoreError::db(sqlite_failure_text(code, db ? sqlite3_errmsg(db) : sqlite3_errstr(code)));
}

bool only_blank(const char* tail) {
  for (; tail && *tail; ++tail) {
    if (*tail != ' ' && *tail != '\t' && *tail != '\n' && *tail != '\r') return false;
  }
  return true;
}

// One statement of `sql`, or the reason it is refused (the text's ending
// zero is where the check for a second statement stops).
StoreResult<sqlite3_stmt*> compile(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, &tail);
  if (rc != SQLITE_OK) return std::unexpected(sqlite_error(db, rc));
  if (stmt == nullptr) return std::unexpected(StoreError::db("comando SQL vazio"));
  if (!only_blank(tail)) {
    sqlite3_finalize(stmt);
    return std::unexpected(StoreError::db("mais de um comando SQL no mesmo texto"));
  }
  return stmt;
}

// Prepared statements by SQL text, least recently used evicted first.
class StatementCache {
 public:
  explicit StatementCache(sqlite3* db) : db_(db) {}
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;
  ~StatementCache() {
    for (auto& entry : lru_) sqlite3_finalize(entry.second);
  }

  StoreResult<sqlite3_stmt*> get(std::string_view sql) {
    std::string key(sql);
    if (auto it = index_.find(key); it != index_.end()) {
      lru_.splice(lru_.begin(), lru_, it->second);
      return it->second->second;
    }
    auto compiled = compile(db_, key);
    if (!compiled) return std::unexpected(compiled.error());
    sqlite3_stmt* stmt = *compiled;
    lru_.emplace_front(key, stmt);
    index_.emplace(std::move(key), lru_.begin());
    if (lru_.size() > kStatementCacheSize) {
      sqlite3_finalize(lru_.back().second);
      index_.erase(lru_.back().first);
      lru_.pop_back();
    }
    return stmt;
  }

 private:
  sqlite3* db_;
  std::list<std::pair<std::string, sqlite3_stmt*>> lru_;
  std::unordered_map<std::string, std::list<std::pair<std::string, sqlite3_stmt*>>::iterator> index_;
};

// Resets a statement and drops its bindings when a call is done with it.
struct StatementReset {
  sqlite3_stmt* stmt;
  ~StatementReset() {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
  }
};

int bind_one(sqlite3_stmt* stmt, int index, const Param& p) {
  if (p.is_null) return sqlite3_bind_null(stmt, index);
  switch (p.type) {
    case ParamType::Text:
      return sqlite3_bind_text64(stmt, index, p.text.data(), p.text.size(), SQLITE_STATIC, SQLITE_UTF8);
    case ParamType::Int64: return sqlite3_bind_int64(stmt, index, p.int64);
    case ParamType::Bytes:
      // A null pointer would bind NULL; an empty byte string is a zero-length blob.
      if (p.bytes.empty()) return sqlite3_bind_zeroblob(stmt, index, 0);
      return sqlite3_bind_blob64(stmt, index, p.bytes.data(), p.bytes.size(), SQLITE_STATIC);
  }
  return SQLITE_MISUSE;
}

// SQLite numbers "$N" parameters by first appearance, so each one is bound
// through its name: "$2" always takes params[1], whatever its position. Gives
// the params index of each of the statement's parameters, in SQLite's order.
StoreResult<std::vector<std::size_t>> parameter_numbers(sqlite3_stmt* stmt) {
  const int count = sqlite3_bind_parameter_count(stmt);
  std::vector<std::size_t> numbers;
  numbers.reserve(static_cast<std::size_t>(count));
  for (int i = 1; i <= count; ++i) {
    const char* name = sqlite3_bind_parameter_name(stmt, i);
    std::size_t number = 0;
    if (name == nullptr || name[0] != '$') {
      return std::unexpected(StoreError::db("parâmetro SQL sem número $N"));
    }
    std::string_view digits(name + 1);
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (ec != std::errc{} || end != digits.data() + digits.size() || number == 0) {
      return std::unexpected(StoreError::db(std::string("parâmetro SQL inválido: ") + name));
    }
    numbers.push_back(number);
  }
  return numbers;
}

StoreResult<void> bind_numbered(sqlite3* db, sqlite3_stmt* stmt, const std::vector<std::size_t>& numbers,
                                const Params& params) {
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (numbers[i] > params.size()) {
      return std::unexpected(StoreError::db(std::string("parâmetro SQL sem valor: ") +
                                            sqlite3_bind_parameter_name(stmt, static_cast<int>(i + 1))));
    }
    int rc = bind_one(stmt, static_cast<int>(i + 1), params[numbers[i] - 1]);
    if (rc != SQLITE_OK) return std::unexpected(sqlite_error(db, rc));
  }
  return {};
}

StoreResult<void> bind_all(sqlite3* db, sqlite3_stmt* stmt, const Params& params) {
  auto numbers = parameter_numbers(stmt);
  if (!numbers) return std::unexpected(numbers.error());
  return bind_numbered(db, stmt, *numbers, params);
}

// Runs a bound statement to its end; gives the rows it changed.
StoreResult<std::uint64_t> run_to_end(sqlite3* db, sqlite3_stmt* stmt) {
  StatementReset reset{stmt};
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) return std::unexpected(sqlite_error(db, rc));
  return static_cast<std::uint64_t>(sqlite3_changes64(db));
}

// A statement of its own, outside the cache, with its parameters' numbers
// read once.
class SqliteStatement final : public Statement {
 public:
  SqliteStatement(sqlite3* db, sqlite3_stmt* stmt, std::vector<std::size_t> numbers)
      : db_(db), stmt_(stmt), numbers_(std::move(numbers)) {}
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;
  ~SqliteStatement() override { sqlite3_finalize(stmt_); }

  StoreResult<std::uint64_t> execute(const Params& params) override {
    if (auto bound = bind_numbered(db_, stmt_, numbers_, params); !bound) {
      sqlite3_clear_bindings(stmt_);
      return std::unexpected(bound.error());
    }
    return run_to_end(db_, stmt_);
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_;
  std::vector<std::size_t> numbers_;
};

Value read_column(sqlite3_stmt* stmt, int col) {
  switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_INTEGER: return static_cast<std::int64_t>(sqlite3_column_int64(stmt, col));
    case SQLITE_FLOAT: return sqlite3_column_double(stmt, col);
    case SQLITE_TEXT: {
      auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
      return std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, col)));
    }
    case SQLITE_BLOB: {
      auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, col));
      auto n = static_cast<std::size_t>(sqlite3_column_bytes(stmt, col));
      return p ? Bytes(p, p + n) : Bytes{};
    }
    default: return std::monostate{};
  }
}

// The same as read_column, a text written into the text the value holds,
// or (`lend`) left where it stands in the statement, valid until its next step.
template <bool lend>
void read_column_into(sqlite3_stmt* stmt, int col, Value& value) {
  if (sqlite3_column_type(stmt, col) != SQLITE_TEXT) {
    value = read_column(stmt, col);
    return;
  }
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
  const auto n = static_cast<std::size_t>(sqlite3_column_bytes(stmt, col));
  if constexpr (lend) {
    value.emplace<LentText>(LentText{p ? std::string_view(p, n) : std::string_view()});
  } else {
    if (!std::holds_alternative<std::string>(value)) value.emplace<std::string>();
    std::get<std::string>(value).assign(p ? p : "", n);
  }
}

class SqliteConnection final : public Connection {
 public:
  explicit SqliteConnection(sqlite3* db) : db_(db), cache_(db) {}
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;
  // sqlite3_close_v2 defers the close until the cache, destroyed right after
  // this body, has finalized its statements.
  ~SqliteConnection() override { sqlite3_close_v2(db_); }

  StoreKind kind() const override { return StoreKind::Sqlite; }

  StoreResult<std::uint64_t> execute(std::string_view sql, const Params& params) override {
    auto stmt = prepare(sql, params);
    if (!stmt) return std::unexpected(stmt.error());
    return run_to_end(db_, *stmt);
  }

  StoreResult<std::unique_ptr<Statement>> prepare(std::string_view sql) override {
    auto stmt = compile(db_, std::string(sql));
    if (!stmt) return std::unexpected(stmt.error());
    auto numbers = parameter_numbers(*stmt);
    if (!numbers) {
      sqlite3_finalize(*stmt);
      return std::unexpected(numbers.error());
    }
    return std::make_unique<SqliteStatement>(db_, *stmt, std::move(*numbers));
  }

  StoreResult<Rows> fetch_all(std::string_view sql, const Params& params) override {
    auto stmt = prepare(sql, params);
    if (!stmt) return std::unexpected(stmt.error());
    StatementReset reset{*stmt};
    Rows rows;
    int columns = sqlite3_column_count(*stmt);
    int rc;
    while ((rc = sqlite3_step(*stmt)) == SQLITE_ROW) {
      Row row;
      row.columns.reserve(static_cast<std::size_t>(columns));
      for (int c = 0; c < columns; ++c) row.columns.push_back(read_column(*stmt, c));
      rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) return std::unexpected(sqlite_error(db_, rc));
    return rows;
  }

  // Row at a time: one row's values, their texts' capacity reused from row
  // to row, instead of every row of the answer held at once.
  StoreResult<void> for_each_row(std::string_view sql, const Params& params,
                                 const std::function<StoreResult<void>(const Row&)>& visit) override {
    return visit_rows(sql, params, visit, read_column_into<false>);
  }

  StoreResult<void> for_each_row_lent(std::string_view sql, const Params& params,
                                      const std::function<StoreResult<void>(const Row&)>& visit) override {
    return visit_rows(sql, params, visit, read_column_into<true>);
  }

  bool ping() override { return true; }
  bool in_transaction() const override { return sqlite3_get_autocommit(db_) == 0; }

 private:
  StoreResult<void> visit_rows(std::string_view sql, const Params& params,
                               const std::function<StoreResult<void>(const Row&)>& visit,
                               void (*read)(sqlite3_stmt*, int, Value&)) {
    auto stmt = prepare(sql, params);
    if (!stmt) return std::unexpected(stmt.error());
    StatementReset reset{*stmt};
    Row row;
    row.columns.resize(static_cast<std::size_t>(sqlite3_column_count(*stmt)));
    int rc;
    while ((rc = sqlite3_step(*stmt)) == SQLITE_ROW) {
      for (std::size_t c = 0; c < row.columns.size(); ++c) read(*stmt, static_cast<int>(c), row.columns[c]);
      if (auto visited = visit(row); !visited) return visited;
    }
    if (rc != SQLITE_DONE) return std::unexpected(sqlite_error(db_, rc));
    return {};
  }

  StoreResult<sqlite3_stmt*> prepare(std::string_view sql, const Params& params) {
    auto stmt = cache_.get(sql);
    if (!stmt) return stmt;
    if (auto bound = bind_all(db_, *stmt, params); !bound) {
      sqlite3_clear_bindings(*stmt);
      return std::unexpected(bound.error());
    }
    return stmt;
  }

  sqlite3* db_;
  StatementCache cache_;
};

// Makes sure the database and its companion files are the user's alone.
// Under the usual umask SQLite creates a new database 0644, and it gives the
// journal, -wal and -shm files it makes later the main file's mode: so a new
// main file is made 0600 before SQLite opens it, and an existing one (with
// the companions already there) loses its group and other bits. A vault
// another account can read holds all an offline guess of the master
// password needs.
void keep_database_private(const std::string& name) {
  if (name.empty() || name == ":memory:") return;
  const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) {
    ::close(fd);
    return;
  }
  // Any other refusal is SQLite's to report when it opens the file.
  if (errno != EEXIST) return;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    const std::string file = name + suffix;
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 077) == 0) continue;
    if (::chmod(file.c_str(), st.st_mode & 07700) == 0) {
      store_log()->warn(
          "o arquivo {} podia ser lido por outras contas: as permissões de grupo e de outros foram retiradas", file);
    } else {
      store_log()->warn("não foi possível restringir o arquivo {} ao usuário: {}", file,
                        std::error_code(errno, std::generic_category()).message());
    }
  }
}

}  // namespace

namespace {

StoreResult<std::unique_ptr<Connection>> open_sqlite_with(const std::string& path, int flags) {
  // A name beginning with "file:" could still be read as a URI when URI
  // handling is switched on process-wide; "./" keeps it a plain file name.
  std::string name = path.starts_with("file:") ? "./" + path : path;
  sqlite3* db = nullptr;
  if ((flags & SQLITE_OPEN_READWRITE) != 0) keep_database_private(name);
  int rc = sqlite3_open_v2(name.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    StoreError err = sqlite_error(db, rc);
    sqlite3_close_v2(db);
    return std::unexpected(err);
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  auto conn = std::make_unique<SqliteConnection>(db);
  if (auto fk = conn->execute("PRAGMA foreign_keys = ON", {}); !fk) {
    return std::unexpected(fk.error());
  }
  // The file's pages are read where the system keeps them instead of copied
  // into the library's own cache page by page: a listing reads every row of
  // the vault, and the calls to read and their copies took near a tenth of it.
  if (auto mapped = conn->execute("PRAGMA mmap_size = 268435456", {}); !mapped) {
    return std::unexpected(mapped.error());
  }
  return std::unique_ptr<Connection>(std::move(conn));
}

}  // namespace

StoreResult<std::unique_ptr<Connection>> open_sqlite(const std::string& path) {
  return open_sqlite_with(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

StoreResult<std::unique_ptr<Connection>> open_sqlite_read_only(const std::string& path) {
  return open_sqlite_with(path, SQLITE_OPEN_READONLY);
}

}  // namespace tessary::store::sql
