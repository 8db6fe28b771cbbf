/*
 * Settles an item whose local and server versions disagree. Loading pairs the item's row with the
 * server data of its conflict record, deciding turns that pair and the user's choice into one or
 * two rows, and resolving saves those rows before it deletes the record. Deciding takes the pair
 * by value and moves out of it, so the order of steps inside it matters. Errors travel up
 * unchanged or wrapped as store errors.
 */
#include "vault/conflicts.h"

#include <string_view>
#include <utility>

#include "store/clock.h"
#include "vault/ids.h"
#include "vault/item_crypto.h"

namespace tessary::vault {
namespace {

constexpr std::string_view kLocalCopySuffix = " (cópia local)";
constexpr std::string_view kLocalDoesNotOpen =
    "Este item tem campos que não abrem neste computador e a versão local não pode ser copiada";

// The item row once it holds the server's version as recorded.
store::CipherRecord with_server_version(store::CipherRecord row, store::CipherData server_data) {
  // Only the data, sync state and revision date change: the folder, organization and collection
  // ids stay those of the local row. Without a base revision the row's own revision date is kept.
  row.data = std::move(server_data);
  row.sync_state = store::SyncState::synced;
  if (row.base_revision_date) row.revision_date = *row.base_revision_date;
  return row;
}

// The local version as a new item beside the resolved one.
std::expected<store::CipherRecord, VaultError> local_copy(const VaultSession& session, const store::CipherRecord& item,
                                                          const std::string& now) {
  // A copy holding the placeholder would turn unreadable texts into data
  // and drop the originals: keep the conflict as it is instead.
  auto opened = open_item(item.data, strict_open_transform(session, item.organization_id));
  if (!opened) return std::unexpected(VaultError::invalid_input(std::string(kLocalDoesNotOpen)));
  opened->name.append(kLocalCopySuffix);
  auto sealed = seal_item(*opened, seal_transform(session, item.organization_id));
  if (!sealed) return std::unexpected(sealed.error());
  auto copy_id = new_uuid_v4();
  if (!copy_id) return std::unexpected(copy_id.error());

  // The copy gets a fresh id and starts as a pending create. It stays in the item's folder and
  // collections, and a deleted item yields a deleted copy.
  store::CipherRecord copy;
  copy.profile_id = item.profile_id;
  copy.id = std::move(*copy_id);
  copy.organization_id = item.organization_id;
  copy.folder_id = item.folder_id;
  copy.data = std::move(*sealed);
  copy.collection_ids = item.collection_ids;
  copy.revision_date = now;
  copy.deleted_date = item.deleted_date;
  copy.sync_state = store::SyncState::pending_create;
  copy.created_at = now;
  copy.updated_at = now;
  return copy;
}

}  // namespace

std::expected<LoadedConflict, VaultError> load_conflict(const store::Store& store, const std::string& profile_id,
                                                        const std::string& item_id) {
  // Two layers are tested: the outer one is a failed read, the inner one an item that does not
  // exist.
  auto row = store.get_cipher(profile_id, item_id);
  if (!row) return std::unexpected(VaultError::store(row.error()));
  if (!*row) return std::unexpected(VaultError::not_found());
  auto conflicts = store.list_conflicts(profile_id);
  if (!conflicts) return std::unexpected(VaultError::store(conflicts.error()));
  for (auto& conflict : *conflicts) {
    if (conflict.cipher_id == item_id) return LoadedConflict{std::move(**row), std::move(conflict.server_data)};
  }
  // An item without a conflict record gives the same not-found error as a missing item.
  return std::unexpected(VaultError::not_found());
}

std::expected<std::vector<store::CipherRecord>, VaultError> decide_conflict(const VaultSession& session,
                                                                            LoadedConflict conflict,
                                                                            ConflictChoice choice,
                                                                            const std::string& now) {
  std::vector<store::CipherRecord> rows;
  switch (choice) {
    case ConflictChoice::local:
      // The row's data is left as it is and the server data is dropped; the new sync state is what
      // marks the local version for pushing.
      conflict.item.sync_state = store::SyncState::pending_update;
      rows.push_back(std::move(conflict.item));
      break;
    case ConflictChoice::server:
      rows.push_back(with_server_version(std::move(conflict.item), std::move(conflict.server_data)));
      break;
    case ConflictChoice::both: {
      // The copy must be built before the next line moves the item away. If it fails, the function
      // returns with no rows, so the caller saves nothing.
      auto copy = local_copy(session, conflict.item, now);
      if (!copy) return std::unexpected(copy.error());
      rows.push_back(with_server_version(std::move(conflict.item), std::move(conflict.server_data)));
      rows.push_back(std::move(*copy));
      break;
    }
  }
  return rows;
}

std::expected<void, VaultError> resolve_conflict(const VaultSession& session, const store::Store& store,
                                                 const std::string& item_id, ConflictChoice choice) {
  const std::string profile_id = session.profile_id();
  auto loaded = load_conflict(store, profile_id, item_id);
  if (!loaded) return std::unexpected(loaded.error());
  auto rows = decide_conflict(session, std::move(*loaded), choice, store::now_rfc3339(store.clock()));
  if (!rows) return std::unexpected(rows.error());
  // Saving comes before deleting the record: in the other order, a failed save would already have
  // lost the recorded server data.
  if (auto saved = store.save_folders_and_ciphers({}, *rows); !saved) {
    return std::unexpected(VaultError::store(saved.error()));
  }
  if (auto removed = store.delete_conflict(profile_id, item_id); !removed) {
    return std::unexpected(VaultError::store(removed.error()));
  }
  return {};
}

}  // namespace tessary::vault
