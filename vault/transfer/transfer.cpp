/*
 * Moves whole vaults out to an export file and back in. Export decrypts the folder names, then
 * streams the item rows through one writer. Import works in two phases: it resolves folders and
 * seals every item in memory, then hands all new rows to the store in a single call. Errors of the
 * store are wrapped as VaultError, while those of the item and folder rules pass through
 * unchanged.
 */
#include "vault/transfer/transfer.h"

#include <map>

#include "crypto/unicode.h"
#include "store/cipher_views.h"
#include "store/clock.h"
#include "vault/folders.h"
#include "vault/item_crypto.h"
#include "vault/items.h"
#include "vault/session_lists.h"

namespace tessary::vault {
namespace {

VaultError store_error(store::StoreError error) { return VaultError::store(std::move(error)); }

// Sealed rows waiting for the single save; `folders` holds just the ones to create, not those
// found in the vault.
struct PreparedImport {
  std::vector<store::FolderRecord> folders;
  std::vector<store::CipherRecord> items;
};

// Existing folders by opened name (the first of equal names wins); new ones
// are prepared for the names not found.
class FolderResolver {
 public:
  // Keeps references to the session and the store, so both must outlive the resolver.
  FolderResolver(const VaultSession& session, const store::Store& store, std::string now)
      : session_(session), store_(store), now_(std::move(now)) {}

  // Must run before the first id_for: with an empty map every existing folder would look missing
  // and be created again.
  std::expected<void, VaultError> load() {
    auto rows = store_.list_folders(session_.profile_id());
    if (!rows) return std::unexpected(store_error(rows.error()));
    for (const auto& view : decrypt_folder_names(session_, *rows)) ids_.emplace(view.name, view.id);
    return {};
  }

  // Gives no id for an absent or blank name, which leaves the item outside any folder. Names are
  // trimmed before the lookup, so " Trabalho " and "Trabalho" lead to the same folder.
  std::expected<std::optional<std::string>, VaultError> id_for(const std::optional<std::string>& name,
                                                               std::vector<store::FolderRecord>& created) {
    if (!name) return std::optional<std::string>();
    const std::string trimmed(crypto::trim_white_space(*name));
    if (trimmed.empty()) return std::optional<std::string>();
    if (const auto it = ids_.find(trimmed); it != ids_.end()) return std::optional(it->second);
    auto row = prepare_folder_row(session_, store_, trimmed, std::nullopt, std::nullopt, now_);
    if (!row) return std::unexpected(row.error());
    // Remembering the new id makes later items with this name share the folder. It has to be read
    // before the row is moved into `created`, which is also why the return below takes it from
    // there.
    ids_.emplace(trimmed, row->id);
    created.push_back(std::move(*row));
    return std::optional(created.back().id);
  }

 private:
  const VaultSession& session_;
  const store::Store& store_;
  std::string now_;
  std::map<std::string, std::string> ids_;
};

std::expected<PreparedImport, VaultError> prepare_import(const VaultSession& session, const store::Store& store,
                                                         std::vector<ImportedItem> items, const ImportTarget& target) {
  std::vector<std::string> collection_ids;
  std::vector<store::CollectionRecord> collections;
  if (target.organization_id) {
    // Checked ahead of the items, so an import without a usable organization key fails at once,
    // even when the list is empty.
    if (auto key = session.ensure_org_key(*target.organization_id); !key) return std::unexpected(key.error());
    auto listed = store.list_collections(session.profile_id());
    if (!listed) return std::unexpected(store_error(listed.error()));
    collections = std::move(*listed);
    // An empty collection id counts as none. A collection given without an organization is
    // ignored, as this block is then not entered.
    if (target.collection_id && !target.collection_id->empty()) collection_ids.push_back(*target.collection_id);
  }
  // One timestamp is taken for the whole import, so its folders and items carry the same time.
  const std::string now = store::now_rfc3339(store.clock());
  FolderResolver folders(session, store, now);
  if (auto loaded = folders.load(); !loaded) return std::unexpected(loaded.error());

  PreparedImport prepared;
  prepared.items.reserve(items.size());
  // One cipher and MAC set-up for every field of every item.
  ItemSealer sealer(session);
  for (auto& item : items) {
    // Runs before the item is prepared because the row needs the folder id; a new folder's id is
    // already known though nothing is saved yet.
    auto folder_id = folders.id_for(item.folder, prepared.folders);
    if (!folder_id) return std::unexpected(folder_id.error());
    ItemInput input{std::move(item.data), std::move(*folder_id), target.organization_id, collection_ids, false};
    auto row = prepare_item_row(session, store, std::nullopt, std::move(input), now, &collections, &sealer);
    // Returning here drops the rows prepared so far, and the store has not been touched.
    if (!row) return std::unexpected(row.error());
    prepared.items.push_back(std::move(*row));
  }
  return prepared;
}

}  // namespace

std::expected<ExportedFile, VaultError> write_export(const VaultSession& session, const store::Store& store,
                                                     ExportFormat format) {
  const std::string profile_id = session.profile_id();
  auto folders = store.list_folders(profile_id);
  if (!folders) return std::unexpected(store_error(folders.error()));
  // The writer takes the folder names up front, so they are decrypted before the first item is
  // visited.
  ExportWriter writer(format, decrypt_folder_names(session, *folders));
  // One opener for every field of every item, as the listing opens its rows,
  // and one store of opened texts, wiped when each item is written.
  ListingOpener opener(session);
  OpenedTexts texts;
  auto visited = store::visit_cipher_views(store, profile_id, [&](const store::CipherViewRecord& row) {
    // Skips this row alone; the visit goes on with the next one.
    if (row.deleted_date || row.sync_state == store::SyncState::pending_delete) return;
    const store::CipherDataView item = open_item_view(opener, row.organization_id, row.data, texts);
    writer.add(item, ExportPlace{row.id, row.organization_id, row.folder_id});
    // Must follow writer.add, which still reads the opened texts through `item`.
    texts.clear();
  });
  // A store failure during the visit discards the partly filled writer instead of returning a
  // short file.
  if (!visited) return std::unexpected(store_error(visited.error()));
  return writer.finish();
}

std::expected<ImportSummary, VaultError> import_items(const VaultSession& session, const store::Store& store,
                                                      std::vector<ImportedItem> items, const ImportTarget& target) {
  auto prepared = prepare_import(session, store, std::move(items), target);
  if (!prepared) return std::unexpected(prepared.error());
  if (auto written = store.save_folders_and_ciphers(prepared->folders, prepared->items); !written) {
    return std::unexpected(store_error(written.error()));
  }
  // Counts come from the saved rows: four items naming one unknown folder give 4 and 1, and 4 and
  // 0 if the folder already existed.
  return ImportSummary{prepared->items.size(), prepared->folders.size()};
}

}  // namespace tessary::vault
