#pragma once
// Connection: one live database connection of either back end.

#include <memory>
#include <string>

#include "store/sql/executor.h"

namespace tessary::store::sql {

class Connection : public Executor {
 public:
  // Cheap liveness check made before the pool hands the connection out.
  [[nodiscard]] virtual bool ping() = 0;
  // True while a transaction is open on the connection.
  [[nodiscard]] virtual bool in_transaction() const = 0;
};

// Opens an SQLite file read-write, creating it when missing. The path is a
// plain file name: no URI interpretation, so "#", "?" and "%" mean nothing.
// Foreign keys on, 5 s busy time-out, a cache of up to 100 prepared statements.
[[nodiscard]] StoreResult<std::unique_ptr<Connection>> open_sqlite(const std::string& path);
// Opens an existing SQLite file only to read it: nothing is created, no
// permission is changed and every write is refused by SQLite itself.
[[nodiscard]] StoreResult<std::unique_ptr<Connection>> open_sqlite_read_only(const std::string& path);

// Connects to PostgreSQL with a libpq connection address (URL), used as given;
// the connect itself is bounded by 10 s unless the address says otherwise.
[[nodiscard]] StoreResult<std::unique_ptr<Connection>> open_postgres(const std::string& url);

}  // namespace tessary::store::sql
