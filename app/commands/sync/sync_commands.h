#pragma once
// The sync status the interface shows, and the sync it starts by hand.

#include <string>

#include "app/commands/dispatcher.h"
#include "app/error.h"
#include "app/state/sync_status.h"

namespace tessary::app {
class AppState;
}

namespace tessary::app::commands {

[[nodiscard]] std::string sync_status_json(const SyncStatus& status);
// The status a sync left as a command's answer, or its refusal.
[[nodiscard]] CommandAnswer sync_status_answer(const AppResult<SyncStatus>& status);

CommandAnswer sync_status(AppState* state, CommandArgs& args);
CommandAnswer sync_now(AppState* state, CommandArgs& args);

}  // namespace tessary::app::commands
