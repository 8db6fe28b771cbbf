#pragma once
// StoreError: the one error of every storage operation.
//
//   Db      - the SQL layer failed (connection, pool time-out, a refused
//             statement with its SQLSTATE, a column of the wrong kind);
//             shown as "banco de dados: {}".
//   Corrupt - stored data that cannot be decoded; "dado corrompido no banco: {}".
//   Config  - a location or setting that cannot be used;
//             "configuração do banco inválida: {}".

#include <expected>
#include <string>

namespace tessary::store {

enum class StoreErrorKind { Db, Corrupt, Config };

struct StoreError {
  StoreErrorKind kind = StoreErrorKind::Db;
  std::string detail;    // the carried text (the SQL layer's message for Db)
  std::string sqlstate;  // PostgreSQL SQLSTATE of a refused statement, else empty

  [[nodiscard]] static StoreError db(std::string detail, std::string sqlstate = {});
  [[nodiscard]] static StoreError corrupt(std::string detail);
  [[nodiscard]] static StoreError config(std::string detail);

  // The display text, e.g. "banco de dados: UNIQUE constraint failed: ...".
  [[nodiscard]] std::string message() const;
  // "Db", "Corrupt" or "Config", for debug output.
  [[nodiscard]] const char* kind_name() const;

  bool operator==(const StoreError&) const = default;
};

template <class T>
using StoreResult = std::expected<T, StoreError>;

}  // namespace tessary::store
