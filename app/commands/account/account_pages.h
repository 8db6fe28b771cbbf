#pragma once
// The account's pages on its server (the web vault, settings, help), opened
// in the user's browser.

#include "app/commands/dispatcher.h"

namespace tessary::app {
class AppState;
}

namespace tessary::app::commands {

// {page: "vault" | "account" | "passkeys" | "emergency" | "notifications" |
// "help"} -> null, once the desktop has handed the address to the browser.
CommandAnswer open_web(AppState* state, CommandArgs& args);

}  // namespace tessary::app::commands
