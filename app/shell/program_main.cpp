#include "app/shell/program_main.h"

#include <memory>

#include "app/commands/dispatcher.h"
#include "app/commands/updates/update_commands.h"
#include "app/shell/run.h"

namespace tessary::app {

void run_program(int argc, char** argv, ShellProbe& probe) {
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
