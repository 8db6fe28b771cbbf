#pragma once
// The sync engine's writes besides a plain apply_sync: the id replacements
// of the push, the pull's plan written in one transaction that first checks
// the rows it touches have not changed since they were read, a conflict
// recorded by the push, and the last-sync stamp of a run that succeeded.

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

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

// --- creates whose answer may be lost ---------------------------------------
// A create is marked on its row with the sealed name it is sent with, before
// it is sent; the row's replacement by the server's copy takes the mark with
// it. A kill in between leaves the mark, so the next sync looks for that
// copy on the server before sending the item again. Each does nothing (and
// succeeds) while the store lacks the mark (!sent_creates_available()).

// Marks the row `id` as sent with `sealed_name` (over an earlier mark).
[[nodiscard]] StoreResult<void> mark_create_sent(const Store& store, const std::string& profile_id,
                                                 const std::string& id, const std::string& sealed_name);
// Drops the mark: the server refused the create, so it holds no copy.
[[nodiscard]] StoreResult<void> clear_create_sent(const Store& store, const std::string& profile_id,
                                                  const std::string& id);
// The marked rows, pending_create or deleted since (pending_delete): local
// id to the sealed name sent.
[[nodiscard]] StoreResult<std::unordered_map<std::string, std::string>> list_sent_creates(
    const Store& store, const std::string& profile_id);

// A marked row found on the server: `row` (under the server's id) replaces
// the local row `local_id`, which stood as `seen` with the mark `sent_name`.
struct AdoptedCreate {
  std::string local_id;
  CipherSeen seen;
  std::string sent_name;
  CipherRecord row;
};
// In one transaction, for each adoption whose local row still stands as
// seen with the same mark: the row is replaced and its attachment rows
// follow it, as replace_cipher_id does. A row changed meanwhile is left for
// the next sync. Gives the local ids replaced.
[[nodiscard]] StoreResult<std::vector<std::string>> adopt_sent_creates(const Store& store,
                                                                       const std::string& profile_id,
                                                                       const std::vector<AdoptedCreate>& adopted);

// Folders carry the same mark, with the same rules.
[[nodiscard]] StoreResult<void> mark_folder_create_sent(const Store& store, const std::string& profile_id,
                                                        const std::string& id, const std::string& sealed_name);
[[nodiscard]] StoreResult<void> clear_folder_create_sent(const Store& store, const std::string& profile_id,
                                                         const std::string& id);
[[nodiscard]] StoreResult<std::unordered_map<std::string, std::string>> list_sent_folder_creates(
    const Store& store, const std::string& profile_id);

// How a local folder row stood when its adoption was decided.
struct FolderSeen {
  SyncState state = SyncState::local;
  std::string name;
  bool operator==(const FolderSeen&) const = default;
};
// A marked folder found on the server: the row `local_id` takes the id,
// name, revision and state of `row`; its parent and collection stay as they
// stand, and its items and subfolders follow it to the new id.
struct AdoptedFolderCreate {
  std::string local_id;
  FolderSeen seen;
  std::string sent_name;
  FolderRecord row;
};
// In one transaction, for each adoption whose row still stands as seen with
// the same mark. Gives the local ids replaced.
[[nodiscard]] StoreResult<std::vector<std::string>> adopt_sent_folder_creates(
    const Store& store, const std::string& profile_id, const std::vector<AdoptedFolderCreate>& adopted);

// Writes an item row and its conflict record in one transaction.
[[nodiscard]] StoreResult<void> record_conflict(const Store& store, const std::string& profile_id,
                                                const CipherRecord& row, const ConflictRecord& record);

// Sets the profile's last_sync_at and updated_at to now.
[[nodiscard]] StoreResult<void> mark_synced(const Store& store, const std::string& profile_id);

}  // namespace tessary::store
