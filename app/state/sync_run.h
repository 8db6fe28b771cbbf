#pragma once
// How a failed sync shows in the sync status (AppState::run_sync).

#include <string>
#include <string_view>

namespace tessary::app {

// The state word for an engine failure's code, compared as exact text:
// "NETWORK" → "offline"; "SESSION_EXPIRED", "TENANT_MISMATCH" →
// "needs_login"; "READ_ONLY" → "blocked"; any other → "error".
[[nodiscard]] std::string sync_state_for_code(std::string_view code);

}  // namespace tessary::app
