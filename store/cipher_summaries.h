#pragma once
// The item rows as the vault list reads them: only the columns its lines
// show, and only the listed members of each row's data.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store/models/cipher_summary.h"
#include "store/store.h"
#include "store/sync_state.h"

namespace tessary::store {

struct CipherSummaryRecord {
  std::string id;
  std::optional<std::string> organization_id;
  std::optional<std::string> folder_id;
  CipherSummaryData data;
  std::vector<std::string> collection_ids;
  std::string revision_date;
  std::optional<std::string> deleted_date;
  SyncState sync_state = SyncState::local;
};

// The rows of Store::visit_ciphers, in the same order and with the same
// rule for a row that does not decode, as summary records; `count`, when
// given, learns how many rows there are before the first is visited. Rows
// are read one at a time, a connection of the store held during the visit.
[[nodiscard]] StoreResult<void> visit_cipher_summaries(const Store& store, const std::string& profile_id,
                                                       const std::function<void(CipherSummaryRecord&&)>& visit,
                                                       const std::function<void(std::size_t)>& count = {});

}  // namespace tessary::store
