#pragma once
// Conflicts: an item whose local change met a newer server version, and keeping
// the server's side.

#include <expected>
#include <string>

#include "store/records.h"
#include "store/store.h"
#include "vault/session.h"

namespace tessary::vault {

struct LoadedConflict {
  store::CipherRecord item;
  store::CipherData server_data;
};
[[nodiscard]] std::expected<LoadedConflict, VaultError> load_conflict(const store::Store& store,
                                                                      const std::string& profile_id,
                                                                      const std::string& item_id);

}  // namespace tessary::vault
