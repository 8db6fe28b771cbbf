#include "app/shell/program_main.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "app/commands/dispatcher.h"
#include "app/commands/updates/update_commands.h"
#include "app/shell/run.h"

namespace tessary::app {
namespace {

// WebKit's end of the page's message channel, in this process, keeps the
// messages and answers it carried (an unlock's master password, an opened
// item) as strings of its own script context until it drops that context,
// some seconds after the last message, and then frees them unwiped into its
// own allocator, which nothing here can reach. So the program runs with
// WebKit's allocations routed to the C library's (WebKit's allocator's
// "Malloc" switch), every freed block filled by free() (glibc's perturb
// tunable, what mallopt(M_PERTURB) sets), and without glibc's per-thread
// cache, whose blocks free() keeps unfilled. glibc reads its tunables only
// when a process starts, hence the one new start with them set.
constexpr std::string_view kFreedFill = "glibc.malloc.perturb=165:glibc.malloc.tcache_count=0";

void start_with_filled_frees(char** argv) {
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  const char* system_malloc = std::getenv("Malloc");
  const std::string_view set = tunables != nullptr ? tunables : "";
  if (set.find(kFreedFill) != std::string_view::npos && system_malloc != nullptr &&
      std::string_view(system_malloc) == "1") {
    return;
  }
  const std::string wanted = set.empty() ? std::string(kFreedFill) : std::string(set) + ":" + std::string(kFreedFill);
  setenv("GLIBC_TUNABLES", wanted.c_str(), 1);
  setenv("Malloc", "1", 1);
  // By the program's own path, so the process keeps its name (ps -C tessary);
  // exec through /proc/self/exe would name it "exe".
  std::string self(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", self.data(), self.size());
  if (length > 0 && static_cast<std::size_t>(length) < self.size()) {
    self.resize(static_cast<std::size_t>(length));
    execv(self.c_str(), argv);
  }
  // Not started again (no /proc, or the file gone): the program runs on, as before.
}

}  // namespace

void run_program(int argc, char** argv, ShellProbe& probe) {
  start_with_filled_frees(argv);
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
