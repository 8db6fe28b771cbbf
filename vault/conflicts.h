#pragma once
// Conflicts: an item whose local change met a newer server version, and
// settling one by the user's choice. The rows a choice leaves are decided
// first, then written together.

#include <expected>
#include <string>
#include <vector>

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

// Which version the user keeps.
enum class ConflictChoice {
  local,   // the local version, pushed again as an update
  server,  // the server's version as recorded
  both,    // the server's version, and the local one as a new item
};

// The rows `choice` leaves, without writing them: the item first, then for
// `both` the local copy. `now` stamps the copy.
[[nodiscard]] std::expected<std::vector<store::CipherRecord>, VaultError> decide_conflict(const VaultSession& session,
                                                                                          LoadedConflict conflict,
                                                                                          ConflictChoice choice,
                                                                                          const std::string& now);

// Settles the item's conflict: the rows of `choice` land together (a failed
// write leaves the conflict as it was), then the conflict record goes.
[[nodiscard]] std::expected<void, VaultError> resolve_conflict(const VaultSession& session, const store::Store& store,
                                                               const std::string& item_id, ConflictChoice choice);

}  // namespace tessary::vault
