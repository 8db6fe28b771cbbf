#pragma once
// The named lists of the vault listing, names opened and sorted by name.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/records.h"
#include "vault/session.h"

namespace tessary::vault {

struct FolderView {
  std::string id;
  std::string name;
  std::optional<std::string> parent_id;
  std::optional<std::string> collection_id;
  store::SyncState sync_state = store::SyncState::local;
};

struct CollectionSummary {
  std::string id;
  std::string organization_id;
  std::string name;
};

struct OrganizationSummary {
  std::string id;
  std::string name;
  std::int64_t orgType = 0;
  bool usable = false;      // has_org_key
  bool keyChanged = false;  // org_key_changed
};

// Folders not pending deletion, names opened with decrypt_or_placeholder.
[[nodiscard]] std::vector<FolderView> decrypt_folder_names(const VaultSession& session,
                                                           const std::vector<store::FolderRecord>& folders);
[[nodiscard]] std::vector<CollectionSummary> decrypt_collection_names(
    const VaultSession& session, const std::vector<store::CollectionRecord>& collections);
// Names as stored (not sealed), with the key state of each organization.
[[nodiscard]] std::vector<OrganizationSummary> organization_key_states(
    const VaultSession& session, const std::vector<store::OrganizationRecord>& organizations);

}  // namespace tessary::vault
