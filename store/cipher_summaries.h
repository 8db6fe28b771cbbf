#pragma once
// The item rows as the vault list reads them: only the columns its lines
// show, and only the listed members of each row's data.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/models/cipher_summary.h"
#include "store/store.h"
#include "store/sync_state.h"

namespace tessary::store {

// A row as the listing reads it: its texts are views into the fetched row
// and into `decoded` (the strings of the data that hold an escape), valid
// during the visit of that row only. One record serves every row of a visit.
struct CipherSummaryRecord {
  std::string_view id;
  std::optional<std::string_view> organization_id;
  std::optional<std::string_view> folder_id;
  CipherSummaryData data;
  std::vector<std::string_view> collection_ids;
  std::string_view revision_date;
  std::optional<std::string_view> deleted_date;
  SyncState sync_state = SyncState::local;
  std::string decoded;
};

// The rows of Store::list_ciphers, in the same order, as summary records;
// a row that does not decode ends the visit with its error (earlier rows
// were already visited); `count`, when given, learns how many rows there
// are before the first is visited. Rows are read one at a time into one
// record, a connection of the store held during the visit.
[[nodiscard]] StoreResult<void> visit_cipher_summaries(const Store& store, const std::string& profile_id,
                                                       const std::function<void(const CipherSummaryRecord&)>& visit,
                                                       const std::function<void(std::size_t)>& count = {});

}  // namespace tessary::store
