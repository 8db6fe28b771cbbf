#pragma once
// The status view: AppStatus built from the state, the store and the
// configuration, answered by app_status and by the commands that change what
// it shows (setup, storage, settings, unlock, LAN workspace).

#include "app/commands/dispatcher.h"
#include "app/commands/status/app_status.h"
#include "app/error.h"
#include "app/state/app_state.h"

namespace tessary::app::commands {

// The status the interface draws its shell from. Blocking (the profile list).
[[nodiscard]] AppResult<AppStatus> build_app_status(AppState& state);
// The status as a command's answer.
[[nodiscard]] CommandAnswer app_status_answer(AppState& state);

CommandAnswer app_status(AppState* state, CommandArgs& args);

// -> the notices kept for a page whose lock reloaded it, oldest first
// ([{"kind", ...}]); each is answered once. Their kinds: "update-failed"
// {error, update} and "storage-changed".
CommandAnswer page_notices(AppState* state, CommandArgs& args);

}  // namespace tessary::app::commands
