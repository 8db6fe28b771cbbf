#include "app/shell/program_main.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "app/commands/dispatcher.h"
#include "app/commands/updates/update_commands.h"
#include "app/platform/install_place.h"
#include "app/shell/run.h"

namespace tessary::app {
namespace {

// The launcher (shell/launcher.in) starts the program with glibc's tunables
// and WebKit's allocator switch set; both have been read as the process was
// loaded (WebKit's allocator starts with WebKit's library), and they are for
// this process alone. Taken out here, before any other thread or process
// starts: WebKit's web and network processes, the browser and pkexec get the
// user's environment as it was before the launcher changed it. Started
// without the launcher, nothing here is the launcher's and all stays.
void take_launcher_settings() {
  const char* launcher = std::getenv("TESSARY_LAUNCHER");
  if (launcher == nullptr) return;
  platform::note_launcher(launcher);
  unsetenv("TESSARY_LAUNCHER");
  if (const char* tunables = std::getenv("GLIBC_TUNABLES"); tunables != nullptr) {
    std::string users(tunables);
    // What the launcher appended (TESSARY_FREED_FILL, from shell/shell.cmake).
    const std::string_view fill = TESSARY_FREED_FILL;
    if (users == fill) {
      users.clear();
    } else if (users.ends_with(":" + std::string(fill))) {
      users.resize(users.size() - fill.size() - 1);
    }
    if (users.empty()) {
      unsetenv("GLIBC_TUNABLES");
    } else {
      setenv("GLIBC_TUNABLES", users.c_str(), 1);
    }
  }
  unsetenv("Malloc");
}

}  // namespace

void run_program(int argc, char** argv, ShellProbe& probe) {
  take_launcher_settings();
  run(
      argc, argv, [](Runtime& runtime) { return std::make_unique<commands::Dispatcher>(runtime); },
      [](AppState& state) -> AppResult<void> {
        // The status reaches the page through the check's own event.
        auto status = commands::check_for_update(state);
        if (!status) return std::unexpected(std::move(status.error()));
        return {};
      },
      probe);
}

}  // namespace tessary::app
