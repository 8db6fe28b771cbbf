/*
 * Spawns a program directly from an argument list, optionally collects its standard output through
 * a pipe, and waits for it to end. The order matters: the parent closes its write end right after
 * the spawn, reads until end of file, and only then waits for the exit status.
 */
#include "app/platform/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "store/system_text.h"

extern char** environ;

namespace tessary::app::platform {
namespace {

// The pointers refer into texts, which must outlive the result and stay unmodified. The closing
// null is what the spawn call expects, so an empty list gives just a null, meaning an empty
// environment.
std::vector<char*> raw_list(std::vector<std::string>& texts) {
  std::vector<char*> raw;
  raw.reserve(texts.size() + 1);
  for (auto& text : texts) raw.push_back(text.data());
  raw.push_back(nullptr);
  return raw;
}

// The spawn's file actions, destroyed with the holder.
class SpawnActions {
 public:
  SpawnActions() { ::posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  // A copy would destroy the same file actions twice.
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

std::string read_all(int fd) {
  std::string out;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // Zero means that every write end is closed, including copies inherited by the program's own
    // children. A read error also ends the loop and keeps what was read so far.
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

std::expected<int, std::string> wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected("o programa não pôde ser acompanhado: " + store::errno_text(errno));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::expected<ProgramResult, std::string> run_program(const ProgramRun& run) {
  if (run.argv.empty()) return std::unexpected("nenhum programa indicado");
  // Copied because the spawn call takes pointers to non-const characters while run is const.
  std::vector<std::string> args = run.argv;
  std::vector<std::string> environment = run.environment.value_or(std::vector<std::string>{});
  auto raw_args = raw_list(args);
  auto raw_environment = raw_list(environment);

  SpawnActions actions;
  int pipe_fds[2] = {-1, -1};
  if (run.capture_output) {
    // Close-on-exec keeps both pipe ends out of the program; the dup2 action gives it the write
    // end as its standard output, without that flag.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::unexpected(store::errno_text(errno));
    ::posix_spawn_file_actions_adddup2(actions.get(), pipe_fds[1], STDOUT_FILENO);
  }
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, raw_args[0], actions.get(), nullptr, raw_args.data(),
                                     run.environment ? raw_environment.data() : environ);
  // With this copy left open, read_all would never see the end of the output.
  if (run.capture_output) ::close(pipe_fds[1]);
  // posix_spawnp returns the error number itself instead of setting errno.
  if (spawned != 0) {
    if (run.capture_output) ::close(pipe_fds[0]);
    return std::unexpected("não foi possível iniciar " + run.argv[0] + ": " + store::errno_text(spawned));
  }
  ProgramResult result;
  if (run.capture_output) {
    // Read before waiting: a program that fills the pipe blocks until someone reads, so waiting
    // first could hang both sides.
    result.out = read_all(pipe_fds[0]);
    ::close(pipe_fds[0]);
  }
  auto code = wait_for(pid);
  if (!code) return std::unexpected(std::move(code.error()));
  result.exit_code = *code;
  return result;
}

}  // namespace tessary::app::platform
