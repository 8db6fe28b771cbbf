/*
 * Creates, renames and deletes folders in the unlocked vault on behalf of the interface. Each
 * command reads its arguments first, then asks for the unlocked vault, and only then works on the
 * store, so a bad argument is reported even while the vault is locked. Successful changes leave
 * through folder_changed, which requests a sync and tells the LAN peers; refusals return earlier
 * and do neither. Deletion has two routes: the row is removed at once, or it stays marked
 * pending_delete when the server may hold a copy.
 */
#include "app/commands/folders/folder_commands.h"

#include <algorithm>

#include "app/commands/items/item_views.h"
#include "app/commands/session/unlocked_vault.h"
#include "app/state/app_state.h"
#include "crypto/unicode.h"
#include "store/clock.h"
#include "store/sync_writes.h"
#include "vault/collections.h"
#include "vault/folders.h"
#include "vault/items.h"

namespace tessary::app::commands {
namespace {

CommandAnswer folder_vault_error(const vault::VaultError& error) { return reject(AppError::from_vault_error(error)); }
CommandAnswer folder_store_error(const store::StoreError& error) { return reject(AppError::from_store_error(error)); }

// The folder `id` among all of the profile's rows, whatever their state.
std::expected<store::FolderRecord, vault::VaultError> find_profile_folder(const store::Store& store,
                                                                          const std::string& profile_id,
                                                                          const std::string& id) {
  // A row already marked pending_delete is found as well, so deleting it a second time succeeds
  // and renaming it is possible.
  auto folders = store.list_folders(profile_id);
  if (!folders) return std::unexpected(vault::VaultError::store(folders.error()));
  const auto found = std::ranges::find(*folders, id, &store::FolderRecord::id);
  if (found == folders->end()) return std::unexpected(vault::VaultError::not_found());
  return std::move(*found);
}

// A row the server has seen must stay until the push tells the server; so
// must a new one whose create went out (marked) with its answer lost, since
// the server may hold it: the next sync looks it up and deletes that copy.
std::expected<bool, vault::VaultError> folder_known_to_server(const store::Store& store,
                                                              const store::FolderRecord& folder) {
  // Only pending_create needs the query for sent creates: local is answered false and every other
  // state true without touching the store again.
  if (folder.sync_state == store::SyncState::local) return false;
  if (folder.sync_state != store::SyncState::pending_create) return true;
  auto sent = store::list_sent_folder_creates(store, folder.profile_id);
  if (!sent) return std::unexpected(vault::VaultError::store(sent.error()));
  return sent->contains(folder.id);
}

// Clears the folder from its items and lifts its subfolders to its parent,
// row by row, then marks it for the next push. A failure part-way leaves
// the rows already written; running it again finishes the job.
std::expected<void, vault::VaultError> keep_folder_for_push(const store::Store& store, store::FolderRecord folder) {
  auto items = store.list_ciphers(folder.profile_id);
  if (!items) return std::unexpected(vault::VaultError::store(items.error()));
  for (auto& item : *items) {
    // Only folder_id changes. The item keeps its sync state and revision date, so losing the
    // folder does not by itself queue the item for a push.
    if (item.folder_id != folder.id) continue;
    item.folder_id.reset();
    if (auto saved = store.save_cipher(item); !saved) return std::unexpected(vault::VaultError::store(saved.error()));
  }
  auto folders = store.list_folders(folder.profile_id);
  if (!folders) return std::unexpected(vault::VaultError::store(folders.error()));
  for (auto& child : *folders) {
    // For avo > f1 > filha, deleting f1 puts filha under avo; with f1 at the root, filha moves to
    // the root. The folder's own row is skipped because it is saved below from `folder`, and a
    // second copy written here would be redundant.
    if (child.id == folder.id || child.parent_id != folder.id) continue;
    child.parent_id = folder.parent_id;
    if (auto saved = store.save_folder(child); !saved) return std::unexpected(vault::VaultError::store(saved.error()));
  }
  // Marked last, so pending_delete reaches the store only after every item and subfolder has been
  // moved off the folder.
  folder.sync_state = store::SyncState::pending_delete;
  if (auto saved = store.save_folder(folder); !saved) return std::unexpected(vault::VaultError::store(saved.error()));
  return {};
}

// Call it only once the store write has succeeded; the answer passes through unchanged.
CommandAnswer folder_changed(AppState& state, CommandAnswer answer) {
  state.sync_coordinator().request_sync();
  state.notify_lan_peers();
  return answer;
}

}  // namespace

CommandAnswer folder_create(AppState* state, CommandArgs& args) {
  auto name = args.text("name");
  if (!name) return reject(std::move(name.error()));
  auto parent_id = args.opt_text("parentId");
  if (!parent_id) return reject(std::move(parent_id.error()));
  auto collection_id = args.opt_text("collectionId");
  if (!collection_id) return reject(std::move(collection_id.error()));
  auto v = unlocked_vault(*state);
  if (!v) return reject(v.error());

  // Unlike folder_rename, nothing is checked here: the refusals for a blank name, an unknown
  // parent or a mismatched collection come back as create_folder's error.
  auto created = vault::create_folder(*v->session, v->store, *name, std::move(*parent_id), std::move(*collection_id));
  if (!created) return folder_vault_error(created.error());
  std::string out;
  store::JsonWriter writer(out);
  write_folder_view(writer, vault::FolderView{created->id, created->name, created->parent_id, created->collection_id,
                                              created->sync_state});
  return folder_changed(*state, std::move(out));
}

CommandAnswer folder_rename(AppState* state, CommandArgs& args) {
  auto id = args.text("id");
  if (!id) return reject(std::move(id.error()));
  auto name = args.text("name");
  if (!name) return reject(std::move(name.error()));
  auto v = unlocked_vault(*state);
  if (!v) return reject(v.error());

  // A view into *name, so `name` has to stay alive and unchanged until encrypt_text has run.
  const std::string_view trimmed = crypto::trim_white_space(*name);
  // Checked before the lookup: a blank name with an unknown id answers INVALID_INPUT, not
  // NOT_FOUND.
  if (trimmed.empty()) return folder_vault_error(vault::VaultError::invalid_input("Dê um nome à pasta"));
  auto folder = find_profile_folder(v->store, v->session->profile_id(), *id);
  if (!folder) return folder_vault_error(folder.error());
  std::optional<std::string> org_id;
  // A folder in a collection is sealed for the collection's organization; outside one, org_id
  // stays empty. If the collection cannot be found the rename stops here, with nothing written.
  if (folder->collection_id) {
    auto collection = vault::find_collection(v->store, folder->profile_id, *folder->collection_id);
    if (!collection) return folder_vault_error(collection.error());
    org_id = collection->organization_id;
  }
  auto sealed = v->session->encrypt_text(org_id, trimmed);
  if (!sealed) return folder_vault_error(sealed.error());
  folder->name = std::move(*sealed);
  folder->revision_date = store::now_rfc3339(v->store.clock());
  // With sync on, synced becomes pending_update and pending_delete does too, so a rename calls off
  // a waiting delete. With sync off, synced becomes local.
  folder->sync_state = vault::sync_state_after_change(v->session->sync_enabled(), folder->sync_state);
  if (auto saved = v->store.save_folder(*folder); !saved) return folder_store_error(saved.error());
  return folder_changed(*state, answer_null());
}

CommandAnswer folder_delete(AppState* state, CommandArgs& args) {
  auto id = args.text("id");
  if (!id) return reject(std::move(id.error()));
  auto v = unlocked_vault(*state);
  if (!v) return reject(v.error());

  auto folder = find_profile_folder(v->store, v->session->profile_id(), *id);
  if (!folder) return folder_vault_error(folder.error());
  // An expected<bool>: `!known` tests for a store failure, `*known` is the answer. With sync off
  // the question is not asked and the row goes at once, whatever its state.
  auto known = v->session->sync_enabled() ? folder_known_to_server(v->store, *folder) : false;
  if (!known) return folder_vault_error(known.error());
  if (*known) {
    if (auto kept = keep_folder_for_push(v->store, std::move(*folder)); !kept) return folder_vault_error(kept.error());
  } else if (auto deleted = v->store.delete_folder(folder->profile_id, folder->id); !deleted) {
    return folder_store_error(deleted.error());
  }
  return folder_changed(*state, answer_null());
}

}  // namespace tessary::app::commands
