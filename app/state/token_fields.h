#pragma once
// Saving a session's token fields without setting back the rest of the row.

#include "store/records.h"
#include "store/store.h"

namespace tessary::app {

// Writes the token fields of `current` (refresh token, tenant, updated_at)
// over the stored row, so that columns other writers changed since the
// session read it (the last-sync stamp) are kept. A row no longer stored is
// written whole from `current`.
store::StoreResult<void> save_token_fields(const store::Store& store, const store::Profile& current);

}  // namespace tessary::app
