#pragma once
// Folders: a new folder's row (name trimmed and sealed, placed under its parent's
// collection) and its creation.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "store/records.h"
#include "store/store.h"
#include "vault/session.h"

namespace tessary::vault {

struct CreatedFolder {
  std::string id;
  std::string name;  // trimmed, plain
  std::optional<std::string> parent_id;
  std::optional<std::string> collection_id;
  store::SyncState sync_state = store::SyncState::local;
};

// The folder row for a new folder (name trimmed and sealed), not written.
[[nodiscard]] std::expected<store::FolderRecord, VaultError> prepare_folder_row(
    const VaultSession& session, const store::Store& store, std::string_view name, std::optional<std::string> parent_id,
    std::optional<std::string> collection_id, const std::string& now);

[[nodiscard]] std::expected<CreatedFolder, VaultError> create_folder(const VaultSession& session,
                                                                     const store::Store& store, std::string_view name,
                                                                     std::optional<std::string> parent_id,
                                                                     std::optional<std::string> collection_id);

}  // namespace tessary::vault
