#pragma once
// The wizard's last page: the global shortcut, the auto-lock delay and the
// start with the desktop session, then the setup marked complete.
#include "app/commands/dispatcher.h"

namespace tessary::app {
class AppState;
}

namespace tessary::app::commands {

// {input: {startWithWindows, autoLockMinutes, globalShortcut?}} -> AppStatus.
// A shortcut that cannot be registered ends the call with SHORTCUT_IN_USE
// and changes nothing: the shortcut in use stays active and stored.
CommandAnswer setup_finish(AppState* state, CommandArgs& args);

}  // namespace tessary::app::commands
