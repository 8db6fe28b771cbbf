/*
 * Opens, saves, trashes, restores, deletes and duplicates single items of the unlocked vault. Each
 * command reads its arguments, then obtains the vault, then runs one operation on the session and
 * store, turning any failure into a refusal. The changing commands all finish through
 * item_changed, which asks for a sync and tells the LAN peers; a refused change returns earlier
 * and triggers neither.
 */
#include "app/commands/items/item_commands.h"

#include <optional>
#include <utility>

#include "app/commands/items/item_input.h"
#include "app/commands/items/item_views.h"
#include "app/commands/session/unlocked_vault.h"
#include "app/state/app_state.h"
#include "vault/items.h"

namespace tessary::app::commands {
namespace {

using vault::VaultError;

// After a successful change only, in this order.
CommandAnswer item_changed(AppState& state, std::string answer) {
  // The answer is already built when this runs, and the change is already made in the store, so
  // the sync and the peers are told of a finished change.
  state.sync_coordinator().request_sync();
  state.notify_lan_peers();
  return answer;
}

CommandAnswer item_refused(const VaultError& error) { return reject(AppError::from_vault_error(error)); }

std::expected<vault::ItemDetail, VaultError> save_checked(const UnlockedVault& v,
                                                          const std::optional<std::string>& item_id,
                                                          vault::ItemInput input) {
  // The absence of an id alone decides between creating and updating. An id that is present but
  // empty still goes to update_item.
  if (!item_id) return vault::create_item(*v.session, v.store, std::move(input));
  return vault::update_item(*v.session, v.store, *item_id, std::move(input));
}

std::expected<vault::ItemDetail, VaultError> duplicate_item(const UnlockedVault& v, const std::string& item_id) {
  // The copy is made in two steps: the source item is turned into an ordinary input, which then
  // takes the same creation path as a new item. If the first step fails, nothing is created.
  auto input = vault::duplicate_input(*v.session, v.store, item_id);
  if (!input) return std::unexpected(input.error());
  return vault::create_item(*v.session, v.store, std::move(*input));
}

// Trash and restore share their frame.
CommandAnswer move_to_trash(AppState* state, CommandArgs& args, bool deleted) {
  // `deleted` is the target state, true for trash and false for restore; it is the only difference
  // between the two commands.
  auto id = args.text("id");
  if (!id) return reject(std::move(id.error()));
  auto v = unlocked_vault(*state);
  if (!v) return reject(v.error());
  if (auto done = vault::set_item_deleted(*v->session, v->store, *id, deleted); !done)
    return item_refused(done.error());
  return item_changed(*state, "null");
}

}  // namespace

CommandAnswer vault_get(AppState* state, CommandArgs& args) {
  auto id = args.text("id");
  if (!id) return reject(std::move(id.error()));
  auto v = unlocked_vault(*state);
  if (!v) return reject(v.error());
  auto row = unlocked_item(*v, *id);
  if (!row) return reject(row.error());
  // Reading changes nothing, so the answer is returned directly and not through item_changed.
  return item_detail_to_json(vault::decrypt_item(*v->session, *row));
}

CommandAnswer vault_save(AppState* state, CommandArgs& args) {
  auto id = args.opt_text("id");
  if (!id) return reject(std::move(id.error()));
  // The whole input is parsed before the vault is requested, so malformed input is refused with
  // the reader's error even while the vault is locked.
  auto input = args.record("input", read_item_input);
  if (!input) return reject(std::move(input.error()));
  auto v = unlocked_vault(*state);
  if (!v) return reject(v.error());
  auto saved = save_checked(*v, *id, std::move(*input));
  if (!saved) return item_refused(saved.error());
  // The detail comes from what the save returned, not from the input that was sent.
  return item_changed(*state, item_detail_to_json(*saved));
}

CommandAnswer vault_trash(AppState* state, CommandArgs& args) { return move_to_trash(state, args, true); }
CommandAnswer vault_restore(AppState* state, CommandArgs& args) { return move_to_trash(state, args, false); }

CommandAnswer vault_delete(AppState* state, CommandArgs& args) {
  auto id = args.text("id");
  if (!id) return reject(std::move(id.error()));
  auto v = unlocked_vault(*state);
  if (!v) return reject(v.error());
  if (auto done = vault::delete_item(*v->session, v->store, *id); !done) return item_refused(done.error());
  return item_changed(*state, "null");
}

CommandAnswer vault_duplicate(AppState* state, CommandArgs& args) {
  auto id = args.text("id");
  if (!id) return reject(std::move(id.error()));
  auto v = unlocked_vault(*state);
  if (!v) return reject(v.error());
  auto copy = duplicate_item(*v, *id);
  if (!copy) return item_refused(copy.error());
  return item_changed(*state, item_detail_to_json(*copy));
}

}  // namespace tessary::app::commands
