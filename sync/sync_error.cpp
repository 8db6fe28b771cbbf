#include "sync/sync_error.h"

namespace tessary::sync {

std::string SyncError::text() const {
  if (const auto* e = api_error()) return e->text();
  if (const auto* e = store_error()) return e->message();
  return "perfil não encontrado";
}

}  // namespace tessary::sync
