#pragma once
// Collections of an organization, managed by its Owner or Admin: each change
// goes to the account server first and reaches the local rows only once the
// server accepted it. Names travel and are stored as plain text.

#include "app/commands/dispatcher.h"

namespace tessary::app::commands {

// {organizationId, name} -> {"id","organizationId","name"}; POST, then a sync.
CommandAnswer collection_create(AppState* state, CommandArgs& args);
// {id, name} -> null; PUT, then the LAN change notice (no sync).
CommandAnswer collection_rename(AppState* state, CommandArgs& args);
// {id} -> null; DELETE, then a sync. The collection's items are left to it.
CommandAnswer collection_delete(AppState* state, CommandArgs& args);

}  // namespace tessary::app::commands
