/*
 * Starts this test program again as a child with a filter for one test, and later kills and reaps
 * it through the process id that the start gave.
 */
#include "tests/support/child_test.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace tessary::test {

pid_t start_child_test(std::string_view test_name, const std::vector<std::string>& env) {
  const std::string filter = "--gtest_filter=" + std::string(test_name);
  const std::string also = "--gtest_also_run_disabled_tests";
  std::string self = "/proc/self/exe";
  // These pointers borrow from the strings above, which must outlive the spawn call.
  std::vector<char*> argv{self.data(), const_cast<char*>(filter.c_str()), const_cast<char*>(also.c_str()), nullptr};
  std::vector<std::string> env_text = env;
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  // The caller's entries stand first, so they win in a lookup that takes the first match.
  for (char** e = environ; *e; ++e) {
    if (!std::string_view(*e).starts_with("GTEST_OUTPUT=")) envp.push_back(*e);
  }
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

bool kill_child(pid_t child) {
  ::kill(child, SIGKILL);
  int status = 0;
  return ::waitpid(child, &status, 0) == child;
}

}  // namespace tessary::test
