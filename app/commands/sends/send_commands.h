#pragma once
// The Sends commands. Sends live on the account server only: each command
// that talks to it runs the Sends guard and asks the server again; nothing
// is stored locally and no event is sent.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands/account/account_guard.h"
#include "app/commands/dispatcher.h"
#include "app/error.h"
#include "clients/sends_client.h"

namespace tessary::app {
class AppState;
}

namespace tessary::app::commands {

// LOCKED for a locked vault, SYNC_DISABLED with the Sends text for a local
// or LAN vault, then the token upkeep's and the client's own errors.
[[nodiscard]] AppResult<AccountContext> require_account_for_sends(AppState& state);

// The policy types of the last sync report (5: no Sends, 6: no file Sends);
// empty when no sync has reported yet.
[[nodiscard]] std::vector<std::int64_t> current_policies(const AppState& state);

CommandAnswer sends_list(AppState* state, CommandArgs& args);
CommandAnswer send_save(AppState* state, CommandArgs& args);
CommandAnswer send_delete(AppState* state, CommandArgs& args);
CommandAnswer send_access_code(AppState* state, CommandArgs& args);
CommandAnswer send_open_link(AppState* state, CommandArgs& args);
CommandAnswer send_file_info(AppState* state, CommandArgs& args);

}  // namespace tessary::app::commands
