#include "vault/conflicts.h"

namespace tessary::vault {

std::expected<LoadedConflict, VaultError> load_conflict(const store::Store& store, const std::string& profile_id,
                                                        const std::string& item_id) {
  auto row = store.get_cipher(profile_id, item_id);
  if (!row) return std::unexpected(VaultError::store(row.error()));
  if (!*row) return std::unexpected(VaultError::not_found());
  auto conflicts = store.list_conflicts(profile_id);
  if (!conflicts) return std::unexpected(VaultError::store(conflicts.error()));
  for (auto& conflict : *conflicts) {
    if (conflict.cipher_id == item_id) return LoadedConflict{std::move(**row), std::move(conflict.server_data)};
  }
  return std::unexpected(VaultError::not_found());
}

std::expected<void, VaultError> resolve_conflict(const VaultSession& session, const store::Store& store,
                                                 const std::string& item_id) {
  const std::string profile_id = session.profile_id();
  auto loaded = load_conflict(store, profile_id, item_id);
  if (!loaded) return std::unexpected(loaded.error());
  store::CipherRecord row = std::move(loaded->item);
  row.data = std::move(loaded->server_data);
  row.sync_state = store::SyncState::synced;
  if (row.base_revision_date) row.revision_date = *row.base_revision_date;
  if (auto saved = store.save_cipher(row); !saved) return std::unexpected(VaultError::store(saved.error()));
  if (auto removed = store.delete_conflict(profile_id, item_id); !removed) {
    return std::unexpected(VaultError::store(removed.error()));
  }
  return {};
}

}  // namespace tessary::vault
