#pragma once
// Organizations of the account vault: creating one with keys made on this
// computer, renaming and deleting one on the account server (the local rows
// follow only what the server accepted), and trusting an organization key
// that changed on the server, which is a local decision alone.

#include "app/commands/dispatcher.h"

namespace tessary::app::commands {

// {name} -> {"id","name","orgType","usable","keyChanged"} of the new
// organization, usable here at once; POST, then a sync.
CommandAnswer organization_create(AppState* state, CommandArgs& args);
// {id, name} -> null; PUT, then the LAN change notice (no sync).
CommandAnswer organization_rename(AppState* state, CommandArgs& args);
// {id} -> null; Owner only; DELETE, the organization and its collections
// dropped locally, then a sync.
CommandAnswer organization_delete(AppState* state, CommandArgs& args);
// {id} -> null; the changed key of that organization (exact id) is trusted
// and pinned, then a sync. Sends nothing itself.
CommandAnswer organization_accept_key(AppState* state, CommandArgs& args);

}  // namespace tessary::app::commands
