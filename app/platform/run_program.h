#pragma once
// Starting another program with its arguments as they are (no shell in
// between) and waiting for it: the updater's installer and its root helper's
// calls of dpkg and apt-get.

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace tessary::app::platform {

struct ProgramRun {
  // The arguments, the program first: a path, or a name looked up on PATH.
  std::vector<std::string> argv;
  // The whole environment of the program; none keeps this process's.
  std::optional<std::vector<std::string>> environment;
  // Read the program's standard output into `ProgramResult::out`.
  bool capture_output = false;
};

struct ProgramResult {
  // The exit status, or -1 when a signal ended the program.
  int exit_code = -1;
  std::string out;
};

// Runs the program to its end. Fails, with the reason in Portuguese, only
// when it cannot be started or followed; any exit status is a result.
[[nodiscard]] std::expected<ProgramResult, std::string> run_program(const ProgramRun& run);

}  // namespace tessary::app::platform
