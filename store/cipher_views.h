#pragma once
// The item rows as a pass over the whole vault reads them (the export): the
// columns that say where an item is and whether it is still in the vault,
// and every member of each row's data, its texts sealed as stored.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "store/models/cipher_data.h"
#include "store/store.h"
#include "store/sync_state.h"

namespace tessary::store {

// A row whose texts are views into the fetched row and into `decoded` (the
// strings of the data that hold an escape), valid during the visit of that
// row only.
struct CipherViewRecord {
  std::string_view id;
  std::optional<std::string_view> organization_id;
  std::optional<std::string_view> folder_id;
  CipherDataView data;
  std::optional<std::string_view> deleted_date;
  SyncState sync_state = SyncState::local;
  std::string decoded;
};

// The rows of Store::list_ciphers, in the same order, as view records;
// a row whose data does not decode ends the visit with its error (Corrupt).
// Rows are read one at a time into one record, a connection of the store
// held during the visit.
[[nodiscard]] StoreResult<void> visit_cipher_views(const Store& store, const std::string& profile_id,
                                                   const std::function<void(const CipherViewRecord&)>& visit);

}  // namespace tessary::store
