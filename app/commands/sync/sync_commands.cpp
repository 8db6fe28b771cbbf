/*
 * Both handlers end in the status's own JSON. One takes it from the coordinator as it stands, the
 * other from the sync it has just run, whose error becomes a rejection.
 */
#include "app/commands/sync/sync_commands.h"

#include "app/state/app_state.h"

namespace tessary::app::commands {

std::string sync_status_json(const SyncStatus& status) { return status.to_json(); }

CommandAnswer sync_status_answer(const AppResult<SyncStatus>& status) {
  if (!status) return reject(status.error());
  return sync_status_json(*status);
}

CommandAnswer sync_status(AppState* state, CommandArgs&) {
  return sync_status_json(state->sync_coordinator().sync_status());
}

CommandAnswer sync_now(AppState* state, CommandArgs&) { return sync_status_answer(state->run_sync()); }

}  // namespace tessary::app::commands
