#pragma once
// The conflicts screen: every recorded conflict with both versions opened,
// and settling one by keeping the local version, the server's, or both.

#include "app/commands/dispatcher.h"
#include "app/state/app_state.h"

namespace tessary::app::commands {

// [{"cipherId","local","server","detectedAt"}] in the store's order; texts
// that do not open read as the placeholder.
CommandAnswer conflicts_list(AppState* state, CommandArgs& args);
// cipherId, choice ("local", "server" or "both") -> null.
CommandAnswer conflict_resolve(AppState* state, CommandArgs& args);

}  // namespace tessary::app::commands
