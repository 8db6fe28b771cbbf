/*
 * Holds the rules for placing a new folder, checking collections, settling a conflict and
 * duplicating an item. Folder creation validates the name, finds the parent, settles the
 * collection, derives the organization from it and then seals the name before saving. Conflict
 * settling here takes the server's version without asking for a choice. Duplication writes
 * nothing: it returns an input filled from the opened item. The functions keep no state between
 * calls and take the profile id from the session or from the caller.
 */
#include "crypto/unicode.h"
#include "store/time.h"
#include "vault/ids.h"
#include "vault/items.h"

namespace tessary::vault {
namespace {

// Makes an empty string equal to no value, so a parent id of "" means a folder without a parent
// rather than a lookup that would fail as not found.
std::optional<std::string> non_empty(std::optional<std::string> text) {
  if (!text || text->empty()) return std::nullopt;
  return text;
}

}  // namespace

// Compares ids within the given profile's list, so a collection of another profile is reported as
// not found.
std::expected<store::CollectionRecord, VaultError> find_collection(const store::Store& store,
                                                                 const std::string& profile_id,
                                                                 const std::string& collection_id) {
  auto collections = store.list_collections(profile_id);
  if (!collections) return std::unexpected(VaultError::store(collections.error()));
  for (auto& collection : *collections) {
    if (collection.id == collection_id) return std::move(collection);
  }
  return std::unexpected(VaultError::invalid_input("Coleção não encontrada"));
}

// Reads the list once for all the ids. The read happens even when `collection_ids` is empty, so a
// store failure is still reported then.
std::expected<void, VaultError> check_collection_in_org(const store::Store& store, const std::string& profile_id,
                                                        const std::string& org_id,
                                                        const std::vector<std::string>& collection_ids) {
  auto collections = store.list_collections(profile_id);
  if (!collections) return std::unexpected(VaultError::store(collections.error()));
  return check_collection_in_org(*collections, org_id, collection_ids);
}

std::expected<void, VaultError> check_collection_in_org(const std::vector<store::CollectionRecord>& collections,
                                                        const std::string& org_id,
                                                        const std::vector<std::string>& collection_ids) {
  for (const auto& id : collection_ids) {
    bool found = false;
    for (const auto& collection : collections) {
      // Both the id and the organization must match on the same record. With ids {a, b}, where a
      // is in the organization and b in another, a passes and b ends the check with the error.
      if (collection.id == id && collection.organization_id == org_id) {
        found = true;
        break;
      }
    }
    if (!found) return std::unexpected(VaultError::invalid_input("Coleção não pertence à organização"));
  }
  return {};
}

std::expected<store::FolderRecord, VaultError> prepare_folder_row(const VaultSession& session,
                                                                  const store::Store& store, std::string_view name,
                                                                  std::optional<std::string> parent_id,
                                                                  std::optional<std::string> collection_id,
                                                                  const std::string& now) {
  // Trimming comes before the emptiness test, so a name made of white space alone is refused too.
  const std::string trimmed(crypto::trim_white_space(name));
  if (trimmed.empty()) return std::unexpected(VaultError::invalid_input("Dê um nome à pasta"));
  parent_id = non_empty(std::move(parent_id));
  collection_id = non_empty(std::move(collection_id));
  const std::string profile_id = session.profile_id();
  if (parent_id) {
    auto folders = store.list_folders(profile_id);
    if (!folders) return std::unexpected(VaultError::store(folders.error()));
    // Points into `folders`, so it may be used only inside this block, while that list is alive.
    const store::FolderRecord* parent = nullptr;
    for (const auto& folder : *folders) {
      if (folder.id == *parent_id) parent = &folder;
    }
    if (parent == nullptr) return std::unexpected(VaultError::not_found());
    // A requested collection must equal the parent's. Parent in A with B requested is refused, and
    // so is a parent without a collection when A is requested, because an empty optional differs
    // from a set one.
    if (collection_id && parent->collection_id != collection_id) {
      return std::unexpected(VaultError::invalid_input("A subpasta precisa ficar na mesma coleção da pasta-mãe"));
    }
    // Reached when the two agree or none was requested. In the second case the subfolder inherits
    // the parent's collection, or stays without one if the parent has none.
    collection_id = parent->collection_id;
  }
  // Stays empty for a folder outside any collection; the name is then sealed with no organization
  // given. Otherwise the collection's organization decides, so the collection has to be settled
  // before this point.
  std::optional<std::string> org_id;
  if (collection_id) {
    auto collection = find_collection(store, profile_id, *collection_id);
    if (!collection) return std::unexpected(collection.error());
    org_id = collection->organization_id;
  }
  auto sealed = session.encrypt_text(org_id, trimmed);
  if (!sealed) return std::unexpected(sealed.error());
  auto id = new_uuid_v4();
  if (!id) return std::unexpected(id.error());
  store::FolderRecord row;
  row.profile_id = profile_id;
  row.id = std::move(*id);
  row.name = std::move(*sealed);
  row.revision_date = now;
  // With sync enabled the folder waits to be created on the server; without it, the row is marked
  // as local.
  row.sync_state = session.sync_enabled() ? store::SyncState::pending_create : store::SyncState::local;
  row.parent_id = std::move(parent_id);
  row.collection_id = std::move(collection_id);
  return row;
}

std::expected<CreatedFolder, VaultError> create_folder(const VaultSession& session, const store::Store& store,
                                                       std::string_view name, std::optional<std::string> parent_id,
                                                       std::optional<std::string> collection_id) {
  auto row = prepare_folder_row(session, store, name, std::move(parent_id), std::move(collection_id),
                                store::now_rfc3339());
  if (!row) return std::unexpected(row.error());
  if (auto saved = store.save_folder(*row); !saved) return std::unexpected(VaultError::store(saved.error()));
  // The row holds the sealed name, so the plain one is taken from the argument again, with the
  // same trimming that was applied before sealing.
  return CreatedFolder{row->id, std::string(crypto::trim_white_space(name)), row->parent_id, row->collection_id,
                       row->sync_state};
}

// Needs both an item row and a conflict record for the id; lacking either gives not found. The
// server data is moved out of the local conflict list.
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

// Replaces the item's data with the server's, marks it synced and removes the conflict record. The
// local data is not kept anywhere by this function.
std::expected<void, VaultError> resolve_conflict(const VaultSession& session, const store::Store& store,
                                                 const std::string& item_id) {
  const std::string profile_id = session.profile_id();
  auto loaded = load_conflict(store, profile_id, item_id);
  if (!loaded) return std::unexpected(loaded.error());
  store::CipherRecord row = std::move(loaded->item);
  row.data = std::move(loaded->server_data);
  row.sync_state = store::SyncState::synced;
  // Dates the row by the revision recorded as its base, when there is one, so that the date no
  // longer reflects the local change.
  if (row.base_revision_date) row.revision_date = *row.base_revision_date;
  // The row is saved first; if that fails, the conflict record is still there and the server data
  // can be loaded again.
  if (auto saved = store.save_cipher(row); !saved) return std::unexpected(VaultError::store(saved.error()));
  if (auto removed = store.delete_conflict(profile_id, item_id); !removed) {
    return std::unexpected(VaultError::store(removed.error()));
  }
  return {};
}

// Builds the input for a second item from a stored one. The refusals for read-only and deleted
// items come before any text is opened.
std::expected<ItemInput, VaultError> duplicate_input(const VaultSession& session, const store::Store& store,
                                                     const std::string& item_id) {
  auto row = store.get_cipher(session.profile_id(), item_id);
  if (!row) return std::unexpected(VaultError::store(row.error()));
  if (!*row) return std::unexpected(VaultError::not_found());
  const store::CipherRecord& item = **row;
  // A missing edit flag counts as editable; only an explicit false refuses the duplicate.
  if (!item.data.edit.value_or(true)) {
    return std::unexpected(VaultError::invalid_input(
        "Este item está numa coleção somente leitura para você: não pode ser alterado, movido nem excluído"));
  }
  if (item.deleted_date) return std::unexpected(VaultError::invalid_input("Restaure o item da lixeira antes de duplicar"));
  // The strings are opened with the strict transform, and an error from this step ends the call,
  // so no partly opened input is returned.
  auto opened = duplicate_refused_error(map_item_strings(item.data, strict_open_transform(session, item.organization_id)));
  if (!opened) return std::unexpected(opened.error());
  ItemInput input;
  input.data = std::move(*opened);
  input.data.name += " (cópia)";
  // The flag describes the source item's access, so it is cleared rather than carried into the new
  // input.
  input.data.edit.reset();
  input.folderId = item.folder_id;
  input.organizationId = item.organization_id;
  input.collectionIds = item.collection_ids;
  return input;
}

}  // namespace tessary::vault
