#pragma once

#include "app/shell/shell_probe.h"

namespace tessary::app {

// The desktop program's start: the command table's dispatcher and the
// six-hourly update check handed to run(). The program passes no_probe();
// its bench variant, its measuring probe.
[[noreturn]] void run_program(int argc, char** argv, ShellProbe& probe);

}  // namespace tessary::app
