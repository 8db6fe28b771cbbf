/*
 * Lists the sync conflicts of the open profile and settles one by the user's choice. A conflict
 * pairs the local item row with the server's recorded data. The list opens both sides leniently
 * and writes them as JSON. Resolving checks arguments, session and store, then branches: "local"
 * marks the row for upload, "both" gives the row the server's version and saves the local one as a
 * new item, and "server" goes to vault::resolve_conflict. The first two save their rows before
 * deleting the conflict record, and each success ends by requesting a sync and notifying LAN
 * peers.
 */
#include "app/commands/conflict_commands.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store/clock.h"
#include "store/models/json_writer.h"
#include "vault/conflicts.h"
#include "vault/ids.h"
#include "vault/item_crypto.h"
#include "vault/items.h"

namespace tessary::app::commands {
namespace {

constexpr std::string_view kLocalCopySuffix = " (cópia local)";
constexpr std::string_view kLocalDoesNotOpen =
    "Este item tem campos que não abrem neste computador e a versão local não pode ser copiada";

CommandAnswer vault_fault(const vault::VaultError& error) { return reject(AppError::from_vault_error(error)); }

CommandAnswer changed(AppState& state) {
  state.sync_coordinator().request_sync();
  state.notify_lan_peers();
  return answer_null();
}

void write_opened(store::JsonWriter& writer, const vault::VaultSession& session, const store::CipherData& data,
                  const std::optional<std::string>& org_id) {
  // The lenient transform never fails.
  const auto opened = vault::open_item(data, vault::lenient_open_transform(session, org_id)).value();
  opened.serialize(writer);
}

// The item row once it holds the server's version as recorded.
store::CipherRecord with_server_version(store::CipherRecord row, store::CipherData server_data) {
  // Only the data, the sync state and the revision date change; the folder and collections stay as
  // the local row had them. Without a base_revision_date the row keeps its present revision date.
  row.data = std::move(server_data);
  row.sync_state = store::SyncState::synced;
  if (row.base_revision_date) row.revision_date = *row.base_revision_date;
  return row;
}

CommandAnswer keep_local(AppState& state, const store::Store& store, const std::string& profile_id,
                         const std::string& id) {
  auto loaded = vault::load_conflict(store, profile_id, id);
  if (!loaded) return vault_fault(loaded.error());
  // The row already holds the local version, so keeping it only takes a new state that marks it as
  // an update still to be sent.
  loaded->item.sync_state = store::SyncState::pending_update;
  // A failed save returns before the conflict record is deleted, so the server's version is not
  // lost with it.
  if (auto saved = store.save_cipher(loaded->item); !saved) return reject(AppError::from_store_error(saved.error()));
  if (auto removed = store.delete_conflict(profile_id, id); !removed) {
    return reject(AppError::from_store_error(removed.error()));
  }
  return changed(state);
}

CommandAnswer keep_both(AppState& state, const vault::VaultSession& session, const store::Store& store,
                        const std::string& profile_id, const std::string& id) {
  auto loaded = vault::load_conflict(store, profile_id, id);
  if (!loaded) return vault_fault(loaded.error());
  const store::CipherRecord& item = loaded->item;
  // A copy holding the placeholder would turn unreadable texts into data
  // and drop the originals: keep the conflict as it is instead.
  auto opened = vault::open_item(item.data, vault::strict_open_transform(session, item.organization_id));
  if (!opened) return reject(AppError::make("INVALID_INPUT", std::string(kLocalDoesNotOpen)));
  // The suffix has to be added while the name is open text, before sealing: "Banco" becomes "Banco
  // (cópia local)".
  opened->name.append(kLocalCopySuffix);

  // The seal uses the same organization id that the copy carries below. The two must agree, or the
  // copy would later be opened with the wrong key.
  auto sealed = vault::seal_item(*opened, vault::seal_transform(session, item.organization_id));
  if (!sealed) return vault_fault(sealed.error());
  auto copy_id = vault::new_uuid_v4();
  if (!copy_id) return vault_fault(copy_id.error());
  const std::string now = store::now_rfc3339(store.clock());

  store::CipherRecord copy;
  copy.profile_id = item.profile_id;
  copy.id = std::move(*copy_id);
  copy.organization_id = item.organization_id;
  copy.folder_id = item.folder_id;
  copy.data = std::move(*sealed);
  copy.collection_ids = item.collection_ids;
  copy.revision_date = now;
  // A copy of an item in the trash stays in the trash.
  copy.deleted_date = item.deleted_date;
  copy.sync_state = store::SyncState::pending_create;
  copy.created_at = now;
  copy.updated_at = now;

  // The copy and the resolved item land together, so a failed write leaves
  // the local version in the conflicted row.
  std::vector<store::CipherRecord> rows;
  // The name item refers to loaded->item, which is moved from here. Whatever the copy needs from
  // it must be read above this line.
  rows.push_back(with_server_version(std::move(loaded->item), std::move(loaded->server_data)));
  rows.push_back(std::move(copy));
  if (auto saved = store.save_folders_and_ciphers({}, rows); !saved) {
    return reject(AppError::from_store_error(saved.error()));
  }
  if (auto removed = store.delete_conflict(profile_id, id); !removed) {
    return reject(AppError::from_store_error(removed.error()));
  }
  return changed(state);
}

}  // namespace

CommandAnswer conflicts_list(AppState* state, CommandArgs& /*args*/) {
  auto session = state->require_session();
  if (!session) return reject(session.error());
  auto store = state->require_store();
  if (!store) return reject(store.error());
  const std::string profile_id = (*session)->profile_id();

  auto conflicts = store->list_conflicts(profile_id);
  if (!conflicts) return reject(AppError::from_store_error(conflicts.error()));
  // An error in the loop returns before this text does, so a half-written array is not handed out.
  std::string out;
  store::JsonWriter writer(out);
  writer.begin_array();
  for (const auto& conflict : *conflicts) {
    auto row = store->get_cipher(profile_id, conflict.cipher_id);
    if (!row) return reject(AppError::from_store_error(row.error()));
    // A conflict whose item is gone opens with the user key alone.
    const std::optional<std::string> org_id = *row ? (*row)->organization_id : std::nullopt;
    writer.begin_object();
    writer.key("cipherId");
    writer.string(conflict.cipher_id);
    writer.key("local");
    write_opened(writer, **session, conflict.local_data, org_id);
    writer.key("server");
    write_opened(writer, **session, conflict.server_data, org_id);
    writer.key("detectedAt");
    writer.string(conflict.detected_at);
    writer.end_object();
  }
  writer.end_array();
  return out;
}

CommandAnswer conflict_resolve(AppState* state, CommandArgs& args) {
  auto id = args.text("cipherId");
  if (!id) return reject(std::move(id.error()));
  auto choice = args.text("choice");
  if (!choice) return reject(std::move(choice.error()));
  auto session = state->require_session();
  if (!session) return reject(session.error());
  auto store = state->require_store();
  if (!store) return reject(store.error());
  const std::string profile_id = (*session)->profile_id();

  if (*choice == "local") return keep_local(*state, *store, profile_id, *id);
  if (*choice == "both") return keep_both(*state, **session, *store, profile_id, *id);
  // The choice is checked after the session and the store, so without a session an unknown choice
  // gets the session error and not this one.
  if (*choice != "server") return reject(AppError::make("INVALID_INPUT", "Escolha inválida"));
  if (auto resolved = vault::resolve_conflict(**session, *store, *id); !resolved) return vault_fault(resolved.error());
  return changed(*state);
}

}  // namespace tessary::app::commands
