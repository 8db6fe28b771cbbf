/*
 * Runs SQL on PostgreSQL through libpq's blocking calls, with statement parameters and fetched
 * rows in binary format. open_postgres makes the session and hands it to a PgConnection, which
 * owns it until destruction. Parameters are laid out by BoundParams, results pass through
 * checked(), which turns a failure into a StoreError, and fetch_all decodes the cells by column
 * OID. A PgStatement keeps a reference to its PgConnection and drops its server-side name when
 * destroyed, so it must go before that connection does.
 */
#include <libpq-fe.h>

#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/pg_address.h"
#include "store/sql/connection.h"
#include "store/sql/failure_text.h"

namespace tessary::store::sql {
namespace {

// Type OIDs of the PostgreSQL catalogue that the layer reads and binds.
constexpr Oid kBoolOid = 16;
constexpr Oid kByteaOid = 17;
constexpr Oid kNameOid = 19;
constexpr Oid kInt8Oid = 20;
constexpr Oid kInt2Oid = 21;
constexpr Oid kInt4Oid = 23;
constexpr Oid kTextOid = 25;
constexpr Oid kFloat4Oid = 700;
constexpr Oid kFloat8Oid = 701;
constexpr Oid kUnknownOid = 705;
constexpr Oid kBpcharOid = 1042;
constexpr Oid kVarcharOid = 1043;

// The format code libpq uses for binary; 0, used in the citext lookup, asks for text.
constexpr int kBinary = 1;

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// libpq ends its messages with a newline, which would break the sentence or log line they are put
// into. Null gives an empty string.
std::string trimmed(const char* text) {
  std::string s = text ? text : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// Binary results carry numbers in network byte order. The bytes are copied out first, since `p`
// need not be aligned for T, and swapped on a little-endian machine: 00 00 01 02 read as int32
// gives 258. T must be an integer, because std::byteswap takes nothing else.
template <class T>
T read_be(const char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::little) v = std::byteswap(v);
  return v;
}

// Types whose binary form is simply their characters, so the bytes can become a string unchanged.
bool is_text_oid(Oid oid) {
  return oid == kTextOid || oid == kVarcharOid || oid == kBpcharOid || oid == kNameOid || oid == kUnknownOid;
}

// Must stay in step with the switch in read_value: a type listed here without a case there would
// have its raw binary bytes returned as a string.
bool is_supported_oid(Oid oid) {
  return is_text_oid(oid) || oid == kBoolOid || oid == kByteaOid || oid == kInt8Oid || oid == kInt2Oid ||
         oid == kInt4Oid || oid == kFloat4Oid || oid == kFloat8Oid;
}

// Expects a column that fetch_all has already accepted; the number cases read a fixed width
// without looking at `len`.
Value read_value(const PGresult* res, int row, int col) {
  // The null test comes first because libpq gives a null cell as a zero-length value, which the
  // number cases would read past.
  if (PQgetisnull(res, row, col)) return std::monostate{};
  const char* p = PQgetvalue(res, row, col);
  auto len = static_cast<std::size_t>(PQgetlength(res, row, col));
  switch (PQftype(res, col)) {
    case kBoolOid: return len == 1 && p[0] != 0;
    case kInt2Oid: return read_be<std::int16_t>(p);
    case kInt4Oid: return read_be<std::int32_t>(p);
    case kInt8Oid: return read_be<std::int64_t>(p);
    // Floats arrive as IEEE 754 bits in network order, so they are swapped as an integer and only
    // then reinterpreted: 3F 80 00 00 gives 1.0.
    case kFloat4Oid: return std::bit_cast<float>(read_be<std::uint32_t>(p));
    case kFloat8Oid: return std::bit_cast<double>(read_be<std::uint64_t>(p));
    case kByteaOid: {
      auto* b = reinterpret_cast<const std::uint8_t*>(p);
      return Bytes(b, b + len);
    }
    default: return std::string(p, len);  // the text kinds, citext included
  }
}

// Binary parameter buffers, alive for one PQexecParams call.
struct BoundParams {
  std::vector<Oid> types;
  // The vectors run in parallel, element 0 belonging to $1. Text and byte pointers lead into the
  // storage behind the Params, which must therefore outlive the libpq call.
  std::vector<const char*> values;
  std::vector<int> lengths;
  std::vector<int> formats;
  std::vector<std::int64_t> ints;  // big-endian copies; reserved so pointers hold

  explicit BoundParams(const Params& params) {
    // One slot per parameter is the most add() can use, so push_back never reallocates and the
    // addresses already stored in `values` stay valid.
    ints.reserve(params.size());
    for (const Param& p : params) add(p);
  }

  void add(const Param& p) {
    // Format and type are pushed before the null test, so a null parameter still declares its type
    // and the four arrays keep equal lengths.
    formats.push_back(kBinary);
    switch (p.type) {
      case ParamType::Text: types.push_back(kTextOid); break;
      case ParamType::Bytes: types.push_back(kByteaOid); break;
      case ParamType::Int64: types.push_back(kInt8Oid); break;
    }
    if (p.is_null) {
      // A null pointer is how libpq is told of an SQL NULL; an empty byte string needs a non-null
      // pointer to stay distinct from it.
      values.push_back(nullptr);
      lengths.push_back(0);
      return;
    }
    switch (p.type) {
      case ParamType::Text:
        values.push_back(p.text.data());
        lengths.push_back(static_cast<int>(p.text.size()));
        break;
      case ParamType::Bytes:
        // libpq reads a zero-length binary value from any non-null pointer.
        values.push_back(p.bytes.empty() ? "" : reinterpret_cast<const char*>(p.bytes.data()));
        lengths.push_back(static_cast<int>(p.bytes.size()));
        break;
      case ParamType::Int64: {
        // The swap is done on the unsigned bits: 1 is sent as seven zero bytes followed by 01.
        std::uint64_t v = std::bit_cast<std::uint64_t>(p.int64);
        if constexpr (std::endian::native == std::endian::little) v = std::byteswap(v);
        ints.push_back(std::bit_cast<std::int64_t>(v));
        values.push_back(reinterpret_cast<const char*>(&ints.back()));
        lengths.push_back(8);
        break;
      }
    }
  }
};

// Replaces libpq's default processor, which prints server notices to stderr.
void ignore_notice(void*, const char*) {}

class PgConnection final : public Connection {
 public:
  explicit PgConnection(PGconn* conn) : conn_(conn) { PQsetNoticeProcessor(conn_, ignore_notice, nullptr); }
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;
  ~PgConnection() override { PQfinish(conn_); }

  StoreKind kind() const override { return StoreKind::Postgres; }

  // The count comes from the command tag: "UPDATE 3" gives 3, while a command without a count,
  // such as CREATE TABLE, leaves an empty string and gives 0.
  StoreResult<std::uint64_t> execute(std::string_view sql, const Params& params) override {
    auto res = run(sql, params);
    if (!res) return std::unexpected(res.error());
    const char* n = PQcmdTuples(res->get());
    return n && *n ? std::stoull(n) : 0;
  }

  StoreResult<Rows> fetch_all(std::string_view sql, const Params& params) override {
    auto res = run(sql, params);
    if (!res) return std::unexpected(res.error());
    const PGresult* r = res->get();
    int columns = PQnfields(r);
    for (int c = 0; c < columns; ++c) {
      // Columns are checked before a row is read, so an unsupported type fails the call even when
      // the result is empty. The fixed list is tried first, which spares the built-in types a
      // catalogue query.
      if (!is_supported_oid(PQftype(r, c)) && !is_extension_text(PQftype(r, c))) {
        return std::unexpected(StoreError::db("tipo de coluna não suportado (oid " + std::to_string(PQftype(r, c)) +
                                              ") na coluna \"" + PQfname(r, c) + "\""));
      }
    }
    Rows rows(static_cast<std::size_t>(PQntuples(r)));
    for (int i = 0; i < PQntuples(r); ++i) {
      auto& cols = rows[static_cast<std::size_t>(i)].columns;
      cols.reserve(static_cast<std::size_t>(columns));
      for (int c = 0; c < columns; ++c) cols.push_back(read_value(r, i, c));
    }
    return rows;
  }

  // citext has no fixed OID: it is looked up by name the first time it is met.
  bool is_extension_text(Oid oid) {
    // Both answers are kept, so an OID met again on this connection costs no further query.
    if (auto it = extra_types_.find(oid); it != extra_types_.end()) return it->second;
    Oid oid_type = 26;  // oid
    std::uint32_t be = oid;
    if constexpr (std::endian::native == std::endian::little) be = std::byteswap(be);
    const char* values[] = {reinterpret_cast<const char*>(&be)};
    int lengths[] = {4};
    int formats[] = {kBinary};
    // The final 0 asks for a text result to compare with the name. fetch_all's own result is
    // already complete in memory, so the connection is free for this second query.
    Result r(PQexecParams(conn_, "SELECT typname::text FROM pg_type WHERE oid = $1", 1, &oid_type, values, lengths,
                          formats, 0));
    bool text = r && PQresultStatus(r.get()) == PGRES_TUPLES_OK && PQntuples(r.get()) == 1 &&
                std::string_view(PQgetvalue(r.get(), 0, 0)) == "citext";
    extra_types_.emplace(oid, text);
    return text;
  }

  bool ping() override {
    if (PQstatus(conn_) != CONNECTION_OK) return false;
    // PQstatus only tells what libpq last saw. The empty query makes a round trip, so a server
    // that has gone away since is noticed.
    Result r(PQexec(conn_, ""));
    return r && PQresultStatus(r.get()) == PGRES_EMPTY_QUERY;
  }

  // Anything but idle counts, including a failed transaction and the unknown state of a lost
  // connection. The pool then tries a ROLLBACK, which fails on a lost connection, and discards it.
  bool in_transaction() const override { return PQtransactionStatus(conn_) != PQTRANS_IDLE; }

  // Defined below PgStatement, whose full definition it needs.
  StoreResult<std::unique_ptr<Statement>> prepare(std::string_view sql) override;

  // Prepares `sql` under `name` with the parameter types of `bound`.
  StoreResult<void> prepare_named(const std::string& name, const std::string& sql, const BoundParams& bound) {
    drop_stale();
    Result res(PQprepare(conn_, name.c_str(), sql.c_str(), static_cast<int>(bound.types.size()), bound.types.data()));
    if (auto done = checked(std::move(res)); !done) return std::unexpected(done.error());
    return {};
  }

  // No types are sent here, so `bound` must have the types the statement was prepared with;
  // PgStatement::execute checks that.
  StoreResult<std::uint64_t> execute_named(const std::string& name, const BoundParams& bound) {
    Result res(PQexecPrepared(conn_, name.c_str(), static_cast<int>(bound.values.size()), bound.values.data(),
                              bound.lengths.data(), bound.formats.data(), kBinary));
    auto done = checked(std::move(res));
    if (!done) return std::unexpected(done.error());
    const char* n = PQcmdTuples(done->get());
    return n && *n ? std::stoull(n) : 0;
  }

  // A prepared statement lives as long as the server session, whatever its
  // transaction does: each is dropped when its holder goes, or (inside a
  // failed transaction, which refuses it) before the next one is made.
  void deallocate(const std::string& name) {
    // Queued before the attempt, so a name the server refuses to drop stays listed for the next
    // one.
    stale_.push_back(name);
    drop_stale();
  }

  // The counter only grows, so a new name cannot clash with one still waiting in stale_. The first
  // is tessary_batch_1.
  std::string next_statement_name() { return "tessary_batch_" + std::to_string(++statements_); }

 private:
  void drop_stale() {
    std::vector<std::string> kept;
    for (const auto& name : stale_) {
      // The names come from next_statement_name and hold only lower-case letters, digits and
      // underscores, so they need no quoting.
      Result r(PQexec(conn_, ("DEALLOCATE " + name).c_str()));
      if (!r || PQresultStatus(r.get()) != PGRES_COMMAND_OK) kept.push_back(name);
    }
    stale_ = std::move(kept);
  }

  StoreResult<Result> run(std::string_view sql, const Params& params) {
    BoundParams bound(params);
    // libpq wants a terminated string, which a string_view does not promise.
    std::string text(sql);
    return checked(Result(PQexecParams(conn_, text.c_str(), static_cast<int>(params.size()), bound.types.data(),
                                       bound.values.data(), bound.lengths.data(), bound.formats.data(), kBinary)));
  }

  StoreResult<Result> checked(Result res) {
    // No result at all means libpq ran out of memory or could not send the command; the reason is
    // then on the connection.
    if (!res) return std::unexpected(StoreError::db(postgres_failure_text(trimmed(PQerrorMessage(conn_)))));
    auto status = PQresultStatus(res.get());
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return res;
    const char* state = PQresultErrorField(res.get(), PG_DIAG_SQLSTATE);
    const char* primary = PQresultErrorField(res.get(), PG_DIAG_MESSAGE_PRIMARY);
    std::string code = state ? state : "";
    // Without an SQLSTATE the failure arose in libpq rather than in a server reply, as when the
    // connection is lost, so it is worded as a connection failure.
    if (code.empty())
      return std::unexpected(StoreError::db(postgres_failure_text(trimmed(PQresultErrorMessage(res.get())))));
    std::string message = postgres_statement_text(code, primary ? primary : trimmed(PQresultErrorMessage(res.get())));
    // `code` may be moved only now, after the sentence that reads it has been built.
    return std::unexpected(StoreError::db(std::move(message), std::move(code)));
  }

  PGconn* conn_;
  std::unordered_map<Oid, bool> extra_types_;
  std::vector<std::string> stale_;  // prepared statements still to drop
  std::uint64_t statements_ = 0;
};

// Prepared on the server at its first run, with that run's parameter types
// (the layer's parameters carry their type even when null); a later run of
// other types goes as a text statement of its own.
class PgStatement final : public Statement {
 public:
  PgStatement(PgConnection& conn, std::string sql) : conn_(conn), sql_(std::move(sql)) {}
  PgStatement(const PgStatement&) = delete;
  PgStatement& operator=(const PgStatement&) = delete;
  ~PgStatement() override {
    if (!name_.empty()) conn_.deallocate(name_);
  }

  StoreResult<std::uint64_t> execute(const Params& params) override {
    BoundParams bound(params);
    if (name_.empty()) {
      std::string name = conn_.next_statement_name();
      if (auto prepared = conn_.prepare_named(name, sql_, bound); !prepared) return std::unexpected(prepared.error());
      // Set only after success: a failed preparation leaves the name empty, so the destructor
      // drops nothing and the next run tries again under a new name.
      name_ = std::move(name);
      types_ = bound.types;
    }
    // Prepared with int8 and text, a later run with text and text takes this path and leaves the
    // prepared statement as it is.
    if (bound.types != types_) return conn_.execute(sql_, params);
    return conn_.execute_named(name_, bound);
  }

 private:
  PgConnection& conn_;
  std::string sql_;
  std::string name_;  // empty until prepared
  std::vector<Oid> types_;
};

// Nothing is sent yet, so an error in the SQL shows at the first execute.
StoreResult<std::unique_ptr<Statement>> PgConnection::prepare(std::string_view sql) {
  return std::make_unique<PgStatement>(*this, std::string(sql));
}

}  // namespace

StoreResult<std::unique_ptr<Connection>> open_postgres(const std::string& url) {
  // The address comes after the default time-out, so one it carries wins.
  const char* keys[] = {"connect_timeout", "dbname", nullptr};
  const char* values[] = {"10", url.c_str(), nullptr};
  // The final 1 lets libpq expand `dbname` as a whole connection string instead of taking it for a
  // database name.
  PGconn* conn = PQconnectdbParams(keys, values, 1);
  if (conn == nullptr) return std::unexpected(StoreError::db("sem memória para a conexão"));
  if (PQstatus(conn) != CONNECTION_OK) {
    // A failed PGconn still has to be finished, but only after its message is read, since PQfinish
    // frees it. The password is removed before the text goes to postgres_failure_text, which logs
    // it.
    std::string message = postgres_failure_text(redact_postgres_password(trimmed(PQerrorMessage(conn)), url));
    PQfinish(conn);
    return std::unexpected(StoreError::db(std::move(message)));
  }
  return std::unique_ptr<Connection>(std::make_unique<PgConnection>(conn));
}

}  // namespace tessary::store::sql
