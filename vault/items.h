#pragma once
// Item rules: what every change of an item or a folder passes before it
// reaches the store. The operations call the store (blocking); callers on the
// async runtime run them on the blocking pool. No session lock is held
// across a store call.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "store/records.h"
#include "store/store.h"
#include "vault/item_crypto.h"
#include "vault/session.h"

namespace tessary::vault {

inline constexpr std::size_t kPasswordHistoryLimit = 5;

struct ItemInput {
  store::CipherData data;                     // plain text
  std::optional<std::string> folderId;        // empty counts as absent
  std::optional<std::string> organizationId;  // empty counts as absent
  std::vector<std::string> collectionIds;
  bool relocate = false;  // existing item: apply organizationId and collectionIds
};

// The state of a row after a save, a trash or a restore.
[[nodiscard]] store::SyncState sync_state_after_change(bool sync_enabled, std::optional<store::SyncState> before);

// Validates, normalises and seals `input` and gives the row to write, without
// writing it. `existing` is the stored row of an update (none: a new item).
// Reads the store only to check collections, unless the profile's
// collections are given.
[[nodiscard]] std::expected<store::CipherRecord, VaultError> prepare_item_row(
    const VaultSession& session, const store::Store& store, const std::optional<store::CipherRecord>& existing,
    ItemInput input, const std::string& now, const std::vector<store::CollectionRecord>* collections = nullptr);

// Creates (no id) or updates an item and gives it as stored, decrypted.
[[nodiscard]] std::expected<ItemDetail, VaultError> save_item(const VaultSession& session, const store::Store& store,
                                                              const std::optional<std::string>& item_id,
                                                              ItemInput input);

// Moves an item to the trash (true) or back (false).
[[nodiscard]] std::expected<void, VaultError> set_item_deleted(const VaultSession& session, const store::Store& store,
                                                               const std::string& item_id, bool deleted);

struct CreatedFolder {
  std::string id;
  std::string name;  // trimmed, plain
  std::optional<std::string> parent_id;
  std::optional<std::string> collection_id;
  store::SyncState sync_state = store::SyncState::local;
};

// The folder row for a new folder (name trimmed and sealed), not written.
[[nodiscard]] std::expected<store::FolderRecord, VaultError> prepare_folder_row(
    const VaultSession& session, const store::Store& store, std::string_view name,
    std::optional<std::string> parent_id, std::optional<std::string> collection_id, const std::string& now);

[[nodiscard]] std::expected<CreatedFolder, VaultError> create_folder(const VaultSession& session,
                                                                     const store::Store& store, std::string_view name,
                                                                     std::optional<std::string> parent_id,
                                                                     std::optional<std::string> collection_id);

[[nodiscard]] std::expected<store::CollectionRecord, VaultError> find_collection(const store::Store& store,
                                                                               const std::string& profile_id,
                                                                               const std::string& collection_id);
[[nodiscard]] std::expected<void, VaultError> check_collection_in_org(const store::Store& store,
                                                                      const std::string& profile_id,
                                                                      const std::string& org_id,
                                                                      const std::vector<std::string>& collection_ids);
// The same check against collections already read.
[[nodiscard]] std::expected<void, VaultError> check_collection_in_org(
    const std::vector<store::CollectionRecord>& collections, const std::string& org_id,
    const std::vector<std::string>& collection_ids);

struct LoadedConflict {
  store::CipherRecord item;
  store::CipherData server_data;
};
[[nodiscard]] std::expected<LoadedConflict, VaultError> load_conflict(const store::Store& store,
                                                                      const std::string& profile_id,
                                                                      const std::string& item_id);
// Keeps the server's version of a conflicted item.
[[nodiscard]] std::expected<void, VaultError> resolve_conflict(const VaultSession& session, const store::Store& store,
                                                               const std::string& item_id);

// Duplication: a failure to open the item becomes the user's refusal text.
template <typename T>
[[nodiscard]] std::expected<T, VaultError> duplicate_refused_error(std::expected<T, VaultError> opened) {
  if (opened) return opened;
  return std::unexpected(
      VaultError::invalid_input("Este item tem campos que não abrem neste computador e não pode ser duplicado"));
}
// Checks the duplication rules and gives the plain copy to save as a new item.
[[nodiscard]] std::expected<ItemInput, VaultError> duplicate_input(const VaultSession& session,
                                                                   const store::Store& store,
                                                                   const std::string& item_id);

// The attachment commands' refusal for an item that cannot be edited.
[[nodiscard]] std::expected<void, VaultError> read_only_error(bool can_edit);

struct AttachmentMeta {
  std::string id;
  std::string file_name;
  std::int64_t size = 0;
  std::optional<std::string> key;
};
[[nodiscard]] std::vector<AttachmentMeta> parse_item_attachments(const store::CipherRecord& row);
[[nodiscard]] bool item_has_attachment(const store::CipherRecord& row, const std::string& attachment_id);

// "1023 Bytes", "1.50 KB", "2.00 MB".
[[nodiscard]] std::string format_size(std::int64_t bytes);

}  // namespace tessary::vault
