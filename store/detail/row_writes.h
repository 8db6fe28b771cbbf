#pragma once
// Row writes on a caller's connection or transaction, the steps the store's
// one-transaction operations are built from.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/records.h"
#include "store/sql/executor.h"
#include "store/store.h"

namespace tessary::store {

// The statements of upsert_folder and upsert_cipher and their parameters for
// one row, for a batch that prepares each statement once.
[[nodiscard]] std::string_view folder_upsert_sql();
[[nodiscard]] sql::Params folder_upsert_params(const FolderRecord& folder);
[[nodiscard]] const std::string& cipher_upsert_sql();
[[nodiscard]] sql::Params cipher_upsert_params(const CipherRecord& cipher);

// Writes a folder row on any connection or transaction (insert or overwrite).
[[nodiscard]] StoreResult<void> upsert_folder(sql::Executor& db, const FolderRecord& folder);
// Writes an item row on any connection or transaction (insert or overwrite,
// keeping created_at).
[[nodiscard]] StoreResult<void> upsert_cipher(sql::Executor& db, const CipherRecord& cipher);

// Writes the folders, then the items, on a caller's transaction, each
// statement prepared once for all of its rows.
[[nodiscard]] StoreResult<void> write_folders_and_ciphers(sql::Executor& tx, const std::vector<FolderRecord>& folders,
                                                          const std::vector<CipherRecord>& ciphers);
// Writes a profile row (insert, or overwrite every column but id and created_at).
[[nodiscard]] StoreResult<void> upsert_profile(sql::Executor& db, const Profile& profile);
// Writes a key pin, stamped with the store clock's time; nothing while the
// store lacks org_key_pins.
[[nodiscard]] StoreResult<void> upsert_org_key_pin(const Store& store, sql::Executor& db, const std::string& profile_id,
                                                   const OrgKeyPin& pin);
// Puts `blob` in place of the attachment row with its id, holding `stored`
// in its data column (empty when the bytes live in the folder).
[[nodiscard]] StoreResult<void> replace_attachment_row(const Store& store, sql::Executor& db,
                                                       const AttachmentBlob& blob,
                                                       std::span<const std::uint8_t> stored);

// The create marks of a profile's rows (see store/sync_writes.h): local id to
// the sealed name its create was sent with.
struct CreateMarks {
  std::unordered_map<std::string, std::string> items;
  std::unordered_map<std::string, std::string> folders;
};
// Sets the marks on rows already written, on a caller's transaction; the
// marks of a table the store lacks the column for are left out.
[[nodiscard]] StoreResult<void> write_create_marks(const Store& store, sql::Executor& db, const std::string& profile_id,
                                                   const CreateMarks& marks);

// The row writes of apply_sync on a caller's transaction, in its order:
// removed items with their attachment rows, items, removed folders, folders,
// organizations and collections when present, conflicts. Neither stamps
// last_sync_at nor commits. Gives the attachment rows of the removed items:
// pass them to remove_attachment_files after the commit.
[[nodiscard]] StoreResult<std::vector<AttachmentBlob>> write_sync_plan(const Store& store, sql::Executor& tx,
                                                                       const std::string& profile_id,
                                                                       const SyncPlan& plan);
// Sets the profile's last_sync_at and updated_at to the store clock's time.
[[nodiscard]] StoreResult<void> stamp_last_sync(const Store& store, sql::Executor& tx, const std::string& profile_id);
// Deletes the folder files of attachment rows that are gone (failures ignored).
void remove_attachment_files(const Store& store, const std::vector<AttachmentBlob>& blobs);

}  // namespace tessary::store
