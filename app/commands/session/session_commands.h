#pragma once
// The session's end and return: locking the vault, signing out of the
// account, and the relogin that brings an account session back and syncs.

#include "app/commands/dispatcher.h"

namespace tessary::app {
class AppState;
}

namespace tessary::app::commands {

CommandAnswer vault_lock(AppState* state, CommandArgs& args);
CommandAnswer vault_sign_out(AppState* state, CommandArgs& args);
CommandAnswer account_relogin(AppState* state, CommandArgs& args);

}  // namespace tessary::app::commands
