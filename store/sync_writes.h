#pragma once
// The sync engine's writes besides a plain apply_sync: the id replacements
// of the push, the pull's plan written in one transaction that first checks
// the rows it touches have not changed since they were read, a conflict
// recorded by the push, and the last-sync stamp of a run that succeeded.

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>

#include "store/records.h"
#include "store/store.h"

namespace tessary::store {

// In one transaction: the folder row under its old id is replaced by the new
// row, and every item and subfolder that pointed at the old id points at the
// new one.
[[nodiscard]] StoreResult<void> replace_folder_id(const Store& store, const std::string& profile_id,
                                                  const std::string& old_id, const FolderRecord& row);
// In one transaction: the item row under its old id is replaced by the new
// row, and its attachment rows follow it to the new id.
[[nodiscard]] StoreResult<void> replace_cipher_id(const Store& store, const std::string& profile_id,
                                                  const std::string& old_id, const CipherRecord& row);

// How a local item row stood when the pull read it.
struct CipherSeen {
  SyncState state = SyncState::local;
  std::string updated_at;
  bool operator==(const CipherSeen&) const = default;
};

// A pull's plan with what it was decided from: for every item and folder id
// the plan touches, the local row as read (nothing when there was none).
struct PullPlan {
  SyncPlan plan;
  std::unordered_map<std::string, std::optional<CipherSeen>> ciphers_seen;
  std::unordered_map<std::string, std::optional<SyncState>> folders_seen;
};

// What apply_pull left out because the user changed the rows meanwhile.
struct PullApplied {
  std::size_t skipped_ciphers = 0;
  std::size_t skipped_folders = 0;
};

// Writes the plan in one transaction. Inside it the touched rows are read
// again (locked on PostgreSQL); every write for an item or folder whose row
// changed since the pull read it (an edit, a new pending change, a delete)
// is dropped, so a change made while the pull ran is never overwritten and
// the next sync deals with it. Attachment files of removed items go after
// the commit. Does not stamp last_sync_at (see mark_synced).
[[nodiscard]] StoreResult<PullApplied> apply_pull(const Store& store, const std::string& profile_id, PullPlan plan);

// Writes an item row and its conflict record in one transaction.
[[nodiscard]] StoreResult<void> record_conflict(const Store& store, const std::string& profile_id,
                                                const CipherRecord& row, const ConflictRecord& record);

// Sets the profile's last_sync_at and updated_at to now.
[[nodiscard]] StoreResult<void> mark_synced(const Store& store, const std::string& profile_id);

}  // namespace tessary::store
