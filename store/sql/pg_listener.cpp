/*
 * Keeps one PostgreSQL connection and drives libpq's asynchronous calls with poll. open and
 * execute wait in slices under a deadline and a stop flag; receive takes no flag and is bounded by
 * its `wait` alone. The usual order is open, execute with a LISTEN, then receive again and again.
 * When a read fails, is_broken_connection decides whether the caller is told Broken or Failed.
 */
#include "store/sql/pg_listener.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace tessary::store::sql {
namespace {

using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The longest single wait, so the stop flag is seen at least this often.
constexpr milliseconds kStopCheck{1000};

std::string listener_error_text(PGconn* conn) {
  std::string s = PQerrorMessage(conn);
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

void ignore_listener_notice(void*, const char*) {}

enum class Ready { Yes, Timeout, Stopped, Error };

// Waits until the socket is ready for `events`, the deadline passes or
// `stop` answers true.
Ready wait_socket(PGconn* conn, short events, SteadyClock::time_point deadline, const StopFlag& stop) {
  while (true) {
    // Asked before the deadline, so a stop is reported as such even when time has also run out.
    if (stop()) return Ready::Stopped;
    // The cast drops fractions, so less than one millisecond left counts as a time-out.
    auto left = std::chrono::duration_cast<milliseconds>(deadline - SteadyClock::now());
    if (left <= milliseconds::zero()) return Ready::Timeout;
    // The socket is asked for on each round, as libpq may change it while connecting.
    pollfd fd{PQsocket(conn), events, 0};
    if (fd.fd < 0) return Ready::Error;
    // With 2500 ms left this waits 1000, 1000 and then about 500 ms, looking at `stop` between the
    // slices.
    int n = poll(&fd, 1, static_cast<int>(std::min(left, kStopCheck).count()));
    // An error or hang-up on the socket also counts as ready; the libpq call that follows finds
    // and reports it.
    if (n > 0) return Ready::Yes;
    if (n < 0 && errno != EINTR) return Ready::Error;
  }
}

// To be called straight after the wait, before another call can overwrite errno. Seconds are cut,
// not rounded: 1500 ms reads as 1 s.
std::string wait_error(Ready ready, std::chrono::milliseconds timeout) {
  if (ready == Ready::Stopped) return "interrompida";
  if (ready == Ready::Timeout) {
    return "tempo esgotado (" + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(timeout).count()) +
           " s)";
  }
  return std::string("falha ao aguardar o servidor: ") + std::strerror(errno);
}

}  // namespace

struct PgListener::Conn {
  explicit Conn(PGconn* c) : pg(c) {}
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;
  ~Conn() { PQfinish(pg); }
  PGconn* pg;
};

PgListener::PgListener(std::unique_ptr<Conn> conn) : conn_(std::move(conn)) {}
// Defaulted here, where Conn is complete, because the header only declares it and unique_ptr needs
// the full type to delete it.
PgListener::PgListener(PgListener&&) noexcept = default;
PgListener& PgListener::operator=(PgListener&&) noexcept = default;
PgListener::~PgListener() = default;

StoreResult<PgListener> PgListener::open(const std::string& url, milliseconds timeout, const StopFlag& stop) {
  const char* keys[] = {"dbname", nullptr};
  const char* values[] = {url.c_str(), nullptr};
  // Wrapped at once, so that each early return below closes the connection. The 1 lets `url` be a
  // full connection string.
  auto conn = std::make_unique<Conn>(PQconnectStartParams(keys, values, 1));
  if (conn->pg == nullptr) return std::unexpected(StoreError::db("sem memória para a conexão"));
  if (PQstatus(conn->pg) == CONNECTION_BAD) return std::unexpected(StoreError::db(listener_error_text(conn->pg)));
  PQsetNoticeProcessor(conn->pg, ignore_listener_notice, nullptr);
  const auto deadline = SteadyClock::now() + timeout;
  // libpq's asynchronous connect: as if writing had been asked for first.
  PostgresPollingStatusType state = PGRES_POLLING_WRITING;
  while (state != PGRES_POLLING_OK) {
    if (state == PGRES_POLLING_FAILED) return std::unexpected(StoreError::db(listener_error_text(conn->pg)));
    // Waits in the direction libpq last asked for; polling for the other could sit until the
    // deadline.
    Ready ready = wait_socket(conn->pg, state == PGRES_POLLING_READING ? POLLIN : POLLOUT, deadline, stop);
    if (ready != Ready::Yes) return std::unexpected(StoreError::db(wait_error(ready, timeout)));
    state = PQconnectPoll(conn->pg);
  }
  return PgListener(std::move(conn));
}

StoreResult<void> PgListener::execute(std::string_view sql, milliseconds timeout, const StopFlag& stop) {
  PGconn* pg = conn_->pg;
  std::string text(sql);
  if (PQsendQuery(pg, text.c_str()) != 1) return std::unexpected(StoreError::db(listener_error_text(pg)));
  const auto deadline = SteadyClock::now() + timeout;
  // PQgetResult would block while libpq is busy, with no deadline and no stop flag, so the reply
  // is gathered here first.
  while (PQisBusy(pg)) {
    Ready ready = wait_socket(pg, POLLIN, deadline, stop);
    if (ready != Ready::Yes) return std::unexpected(StoreError::db(wait_error(ready, timeout)));
    if (PQconsumeInput(pg) != 1) return std::unexpected(StoreError::db(listener_error_text(pg)));
  }
  std::string failure;
  // Read until null even after an error, since libpq refuses a new query while results remain. The
  // first failure is the one kept.
  while (PGresult* res = PQgetResult(pg)) {
    if (PQresultStatus(res) != PGRES_COMMAND_OK && PQresultStatus(res) != PGRES_TUPLES_OK && failure.empty()) {
      failure = PQresultErrorMessage(res);
      if (failure.empty()) failure = listener_error_text(pg);
    }
    PQclear(res);
  }
  if (!failure.empty()) {
    while (!failure.empty() && failure.back() == '\n') failure.pop_back();
    return std::unexpected(StoreError::db(std::move(failure)));
  }
  return {};
}

Received PgListener::receive(milliseconds wait) {
  PGconn* pg = conn_->pg;
  Received got;
  auto drain = [&] {
    while (PGnotify* n = PQnotifies(pg)) {
      got.payloads.emplace_back(n->extra ? n->extra : "");
      PQfreemem(n);
    }
  };
  drain();  // some may have come in with an earlier reply
  // What is already in hand is returned without waiting; a connection failure then shows on a
  // later call.
  if (!got.payloads.empty()) return got;
  pollfd fd{PQsocket(pg), POLLIN, 0};
  if (fd.fd < 0 || PQstatus(pg) != CONNECTION_OK) {
    got.status = ReceiveStatus::Failed;
    got.error = listener_error_text(pg);
    return got;
  }
  // `wait` must not be negative, which poll takes as no limit.
  int n = poll(&fd, 1, static_cast<int>(wait.count()));
  if (n < 0 && errno != EINTR) {
    got.status = ReceiveStatus::Failed;
    got.error = std::string("falha ao aguardar o servidor: ") + std::strerror(errno);
    return got;
  }
  // A time-out or an interrupting signal is no failure: the status stays Ok with no payloads, and
  // the caller may simply call again.
  if (n <= 0) return got;
  // Cleared so that an old value is not taken for this read's, and saved right after it, before
  // drain can change it.
  errno = 0;
  int consumed = PQconsumeInput(pg);
  int err = errno;
  // Done even when the read failed, so payloads that came before the break are returned along with
  // the error status.
  drain();
  if (consumed != 1 || PQstatus(pg) != CONNECTION_OK) {
    got.error = listener_error_text(pg);
    got.status = is_broken_connection(err, got.error) ? ReceiveStatus::Broken : ReceiveStatus::Failed;
  }
  return got;
}

bool is_broken_connection(int err, std::string_view message) {
  constexpr std::array kBroken = {ECONNABORTED, EPIPE, ETIMEDOUT};
  for (int kind : kBroken) {
    // errno may not survive libpq's clean-up; its text carries strerror's words.
    if (err == kind || message.find(std::strerror(kind)) != std::string_view::npos) return true;
  }
  // libpq's texts for a stream that ended: on TLS a close or a bare EOF (both
  // reported with ECONNRESET), on a plain socket a read of zero bytes.
  if (message.find("SSL connection has been closed unexpectedly") != std::string_view::npos) return true;
  if (message.find("EOF detected") != std::string_view::npos) return true;
  // This sentence alone does not tell an end of stream from a reset. With err 0 it counts as
  // broken; with ECONNRESET it does not.
  return err != ECONNRESET && message.find("server closed the connection unexpectedly") != std::string_view::npos;
}

}  // namespace tessary::store::sql
