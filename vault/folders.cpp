/*
 * Creates folders in two steps: one builds a complete row without writing it, the other saves that
 * row and returns a readable summary. The row's collection follows from its parent when there is
 * one, and the organization used for sealing the name follows from the collection. Any failed
 * lookup, sealing or id generation returns before the save.
 */
#include "vault/folders.h"

#include "crypto/unicode.h"
#include "store/clock.h"
#include "vault/collections.h"
#include "vault/ids.h"

namespace tessary::vault {
namespace {

// Callers may pass "" for no parent or no collection; both forms are reduced to an empty optional
// so that later tests need only one check.
std::optional<std::string> non_empty(std::optional<std::string> text) {
  if (!text || text->empty()) return std::nullopt;
  return text;
}

}  // namespace

std::expected<store::FolderRecord, VaultError> prepare_folder_row(const VaultSession& session,
                                                                  const store::Store& store, std::string_view name,
                                                                  std::optional<std::string> parent_id,
                                                                  std::optional<std::string> collection_id,
                                                                  const std::string& now) {
  const std::string trimmed(crypto::trim_white_space(name));
  if (trimmed.empty()) return std::unexpected(VaultError::invalid_input("Dê um nome à pasta"));
  parent_id = non_empty(std::move(parent_id));
  collection_id = non_empty(std::move(collection_id));
  const std::string profile_id = session.profile_id();
  if (parent_id) {
    auto folders = store.list_folders(profile_id);
    if (!folders) return std::unexpected(VaultError::store(folders.error()));
    const store::FolderRecord* parent = nullptr;
    for (const auto& folder : *folders) {
      if (folder.id == *parent_id) parent = &folder;
    }
    // An unknown parent is an error; the folder is not quietly placed at the top level.
    if (parent == nullptr) return std::unexpected(VaultError::not_found());
    // For a parent in collection A, asking for A or for nothing gives A, while asking for B is
    // refused.
    if (collection_id && parent->collection_id != collection_id) {
      return std::unexpected(VaultError::invalid_input("A subpasta precisa ficar na mesma coleção da pasta-mãe"));
    }
    collection_id = parent->collection_id;
  }
  std::optional<std::string> org_id;
  if (collection_id) {
    // Looking the collection up also proves that the profile has it, even when the id was
    // inherited from the parent.
    auto collection = find_collection(store, profile_id, *collection_id);
    if (!collection) return std::unexpected(collection.error());
    org_id = collection->organization_id;
  }
  // From here on the plain name is not used; the row receives the sealed text.
  auto sealed = session.encrypt_text(org_id, trimmed);
  if (!sealed) return std::unexpected(sealed.error());
  auto id = new_uuid_v4();
  if (!id) return std::unexpected(id.error());
  store::FolderRecord row;
  row.profile_id = profile_id;
  row.id = std::move(*id);
  row.name = std::move(*sealed);
  row.revision_date = now;
  row.sync_state = session.sync_enabled() ? store::SyncState::pending_create : store::SyncState::local;
  row.parent_id = std::move(parent_id);
  row.collection_id = std::move(collection_id);
  return row;
}

std::expected<CreatedFolder, VaultError> create_folder(const VaultSession& session, const store::Store& store,
                                                       std::string_view name, std::optional<std::string> parent_id,
                                                       std::optional<std::string> collection_id) {
  // The time comes from the store's own clock, so the revision date follows whatever clock the
  // store was given.
  auto row = prepare_folder_row(session, store, name, std::move(parent_id), std::move(collection_id),
                                store::now_rfc3339(store.clock()));
  if (!row) return std::unexpected(row.error());
  if (auto saved = store.save_folder(*row); !saved) return std::unexpected(VaultError::store(saved.error()));
  return CreatedFolder{row->id, std::string(crypto::trim_white_space(name)), row->parent_id, row->collection_id,
                       row->sync_state};
}

}  // namespace tessary::vault
