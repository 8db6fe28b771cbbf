#pragma once
// What a database holds for a vault about to move into it, read through a
// store opened with Store::open_read_only, so that looking creates nothing.

#include "store/store.h"

namespace tessary::store {

// Opens an existing database only to read what is there: SQLite read-only
// (no file or folder made, no journal mode switched, no permission
// changed), PostgreSQL with every transaction read-only; no migration runs
// and the pending list stays empty. A table that is not there fails the
// query that reads it. The same address checks and errors as Store::open.
[[nodiscard]] StoreResult<Store> open_read_only(const StoreLocation& location,
                                                std::shared_ptr<const Clock> clock = system_wall_clock());

struct DestinationContents {
  bool vault_tables = false;         // the vault's tables are there
  bool foreign_tables = false;       // PostgreSQL: another system's table "ciphers" is in the way
  bool can_create_tables = true;     // PostgreSQL: the role may create tables in its schema
  bool can_use_vault_tables = true;  // PostgreSQL: the role may read and write the profiles there
};

// SQLite: whether the profiles table is there (a file of another program has
// none; the move adds the vault's tables beside its own). PostgreSQL: the
// same in the connection's current schema, whether another system's tables
// hold the names, and the role's rights there.
[[nodiscard]] StoreResult<DestinationContents> read_destination_contents(const Store& store);

// Config "este banco já tem tabelas de outro sistema ...": what Store::open
// refuses a PostgreSQL database with when foreign_tables holds.
[[nodiscard]] StoreError foreign_schema_error();

}  // namespace tessary::store
