#pragma once
// The application-wide commands: the status view, locking and signing out,
// the account's web pages, and the sync status, sync now and relogin.

#include "app/commands/app/app_status.h"
#include "app/commands/dispatcher.h"
#include "app/error.h"
#include "app/state/app_state.h"

namespace tessary::app::commands {

// The status the interface draws its shell from. Blocking (the profile list).
[[nodiscard]] AppResult<AppStatus> build_app_status(AppState& state);
// The status as a command's answer.
[[nodiscard]] CommandAnswer app_status_answer(AppState& state);
[[nodiscard]] std::string sync_status_json(const SyncStatus& status);

CommandAnswer app_status(AppState* state, CommandArgs& args);
CommandAnswer vault_lock(AppState* state, CommandArgs& args);
CommandAnswer vault_sign_out(AppState* state, CommandArgs& args);
CommandAnswer open_web(AppState* state, CommandArgs& args);
CommandAnswer sync_status(AppState* state, CommandArgs& args);
CommandAnswer sync_now(AppState* state, CommandArgs& args);
CommandAnswer account_relogin(AppState* state, CommandArgs& args);

}  // namespace tessary::app::commands
