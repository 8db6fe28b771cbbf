#pragma once
// Export and import against the store. Both read or write many rows: run
// them on the blocking pool. No session lock is held across a store call.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/store.h"
#include "vault/session.h"
#include "vault/transfer/import.h"

namespace tessary::vault {

// Reads every item and folder of the profile and builds the plain export document.
[[nodiscard]] std::expected<nlohmann::json, VaultError> build_export_document(const VaultSession& session,
                                                                              const store::Store& store);

// Where imported items go: personal (no organization), or an organization
// and optionally one of its collections.
struct ImportTarget {
  std::optional<std::string> organization_id;
  std::optional<std::string> collection_id;
};

struct ImportSummary {
  std::size_t items = 0;
  std::size_t folders_created = 0;
};

// Saves imported items as new items through the item rules, creating each
// folder the vault does not have yet (by its name). Everything is checked and
// sealed first and then written in one transaction: on any failure nothing of
// the import is stored.
[[nodiscard]] std::expected<ImportSummary, VaultError> import_items(const VaultSession& session,
                                                                    const store::Store& store,
                                                                    std::vector<ImportedItem> items,
                                                                    const ImportTarget& target);

}  // namespace tessary::vault
