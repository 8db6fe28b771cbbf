#pragma once

#include <functional>
#include <memory>

#include "app/background/background_loop.h"
#include "app/bridge/command_call.h"
#include "app/runtime.h"
#include "app/shell/shell_probe.h"

namespace tessary::app {

// Installs the process-wide log: the log file (rotated at start) or the
// console, the filter from TESSARY_LOG, and GLib's records bridged in.
void init_logging();

// The program's start-up: log, shell with its plug-ins and command handler,
// manifest built on an 8 MiB thread, then the event loop. Ends the process.
// `make_dispatcher` builds the command handler over the runtime; the setup
// hands it the state. `check_for_update` is the background loop's six-hourly
// update check. `probe` is the bench variant's; the program runs with none.
using DispatcherFactory = std::function<std::unique_ptr<CommandDispatcher>(Runtime&)>;
[[noreturn]] void run(int argc, char** argv, const DispatcherFactory& make_dispatcher,
                      const background::BackgroundLoop::UpdateCheck& check_for_update, ShellProbe& probe = no_probe());

}  // namespace tessary::app
