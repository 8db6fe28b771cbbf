/*
 * Builds errors by kind and turns the kind into the Portuguese prefix of the display text or into
 * a plain name for debug output.
 */
#include "store/store_error.h"

namespace tessary::store {

// Only this kind carries an SQLSTATE; the other two leave it empty.
StoreError StoreError::db(std::string detail, std::string sqlstate) {
  return {StoreErrorKind::Db, std::move(detail), std::move(sqlstate)};
}

StoreError StoreError::corrupt(std::string detail) { return {StoreErrorKind::Corrupt, std::move(detail), {}}; }

StoreError StoreError::config(std::string detail) { return {StoreErrorKind::Config, std::move(detail), {}}; }

std::string StoreError::message() const {
  switch (kind) {
    case StoreErrorKind::Db: return "banco de dados: " + detail;
    case StoreErrorKind::Corrupt: return "dado corrompido no banco: " + detail;
    case StoreErrorKind::Config: return "configuração do banco inválida: " + detail;
  }
  // Reached only when kind holds a value outside the enum; the bare detail is shown.
  return detail;
}

const char* StoreError::kind_name() const {
  switch (kind) {
    case StoreErrorKind::Db: return "Db";
    case StoreErrorKind::Corrupt: return "Corrupt";
    case StoreErrorKind::Config: return "Config";
  }
  return "Db";
}

}  // namespace tessary::store
