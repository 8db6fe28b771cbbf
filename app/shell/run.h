#pragma once

namespace tessary::app {

// Installs the process-wide log: the log file (rotated at start) or the
// console, the filter from TESSARY_LOG, and GLib's records bridged in.
void init_logging();

// The program's start-up: log, shell with its plug-ins and command handler,
// manifest built on an 8 MiB thread, then the event loop. Ends the process.
[[noreturn]] void run(int argc, char** argv);

}  // namespace tessary::app
