#pragma once
// Export and import against the store. Both read or write many rows: run
// them on the blocking pool. No session lock is held across a store call.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "store/store.h"
#include "vault/session.h"
#include "vault/transfer/export.h"
#include "vault/transfer/import.h"

namespace tessary::vault {

// Reads every folder and item of the profile and writes the export file in
// `format`, one item at a time: items in the trash or pending deletion are
// left out, the rest keep the store's order, and each opened item is wiped
// once it is written. Never fails on a text: one that does not open is
// exported as the placeholder.
[[nodiscard]] std::expected<ExportedFile, VaultError> write_export(const VaultSession& session,
                                                                   const store::Store& store, ExportFormat format);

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
