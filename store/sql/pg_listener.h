#pragma once
// PgListener: one dedicated PostgreSQL connection, outside any pool, that
// subscribes to notification channels and waits for their payloads. Every
// wait is bounded and checks a stop flag, so a thread that owns one can be
// ended within about a second. Not safe for concurrent use.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/store_error.h"

namespace tessary::store::sql {

using StopFlag = std::function<bool()>;

// How a wait for notifications ended.
enum class ReceiveStatus {
  Ok,      // nothing wrong (payloads may be empty)
  Broken,  // the connection broke in one of the ways that call for an immediate reconnect
  Failed,  // any other failure: the connection is unusable
};

struct Received {
  ReceiveStatus status = ReceiveStatus::Ok;
  std::vector<std::string> payloads;  // in the order the server sent them
  std::string error;                  // libpq's text when not Ok
};

class PgListener {
 public:
  PgListener(PgListener&&) noexcept;
  PgListener& operator=(PgListener&&) noexcept;
  ~PgListener();

  // Connects with the libpq address `url` (used as given), giving up after
  // `timeout` (connecting, TLS and authentication together) or as soon as
  // `stop` answers true (checked about every second). Errors are Db.
  [[nodiscard]] static StoreResult<PgListener> open(const std::string& url, std::chrono::milliseconds timeout,
                                                    const StopFlag& stop);

  // Runs one statement without parameters (LISTEN), bounded like open.
  [[nodiscard]] StoreResult<void> execute(std::string_view sql, std::chrono::milliseconds timeout,
                                          const StopFlag& stop);

  // Waits at most `wait` for notifications and gives those that arrived.
  [[nodiscard]] Received receive(std::chrono::milliseconds wait);

 private:
  struct Conn;
  explicit PgListener(std::unique_ptr<Conn> conn);
  std::unique_ptr<Conn> conn_;
};

// True when a failed read is one of the four broken-connection kinds that are
// worth an immediate reconnect: connection aborted, broken pipe, timed out,
// or the stream ended unexpectedly (libpq's texts for a plain or TLS end of
// stream). A reset connection is not one of them. `err` is errno right after
// the failing call; `message` libpq's error text.
[[nodiscard]] bool is_broken_connection(int err, std::string_view message);

}  // namespace tessary::store::sql
