#pragma once
// The item commands: open one item, save it, and move it through its life
// (trash, restore, delete for good, duplicate). Each takes the item's "id"
// (vault_save: an optional "id" and the record "input"), requires the
// unlocked vault and the open store, and after a change asks for a sync and
// tells LAN peers. Bodies block on the store.

#include "app/commands/dispatcher.h"

namespace tessary::app::commands {

// The item as ItemDetail JSON; "NOT_FOUND" "Item não encontrado" without a row.
[[nodiscard]] CommandAnswer vault_get(AppState* state, CommandArgs& args);
// Creates (no "id") or updates an item; answers the stored item's detail.
[[nodiscard]] CommandAnswer vault_save(AppState* state, CommandArgs& args);
// Trash, restore and delete answer null; duplicate the copy's detail.
[[nodiscard]] CommandAnswer vault_trash(AppState* state, CommandArgs& args);
[[nodiscard]] CommandAnswer vault_restore(AppState* state, CommandArgs& args);
[[nodiscard]] CommandAnswer vault_delete(AppState* state, CommandArgs& args);
[[nodiscard]] CommandAnswer vault_duplicate(AppState* state, CommandArgs& args);

}  // namespace tessary::app::commands
