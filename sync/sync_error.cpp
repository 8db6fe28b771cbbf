/*
 * Asks for each carried error in turn; the fixed text remains when both are null.
 */
#include "sync/sync_error.h"

namespace tessary::sync {

std::string SyncError::message() const {
  if (const auto* e = api_error()) return e->message();
  if (const auto* e = store_error()) return e->message();
  return "perfil não encontrado";
}

}  // namespace tessary::sync
