#include <memory>

#include "app/commands/dispatcher.h"
#include "app/commands/updates/update_commands.h"
#include "app/shell/run.h"

int main(int argc, char** argv) {
  namespace app = tessary::app;
  app::run(
      argc, argv, [](app::Runtime& runtime) { return std::make_unique<app::commands::Dispatcher>(runtime); },
      [](app::AppState& state) -> app::AppResult<void> {
        // The status reaches the page through the check's own event.
        auto status = app::commands::check_for_update(state);
        if (!status) return std::unexpected(std::move(status.error()));
        return {};
      });
}
