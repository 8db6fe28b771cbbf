#pragma once
// A real child process to kill at a random point: this test program again,
// running only one disabled test, which finds what to do in its environment.

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace tessary::test {

// Starts /proc/self/exe running only `test_name` ("Suite.DISABLED_Name"),
// with `env` ("NAME=value") before this program's environment, less the
// test report's path so that the child writes no report over this one's.
// Gives the child's id, or -1 when it could not be started.
[[nodiscard]] pid_t start_child_test(std::string_view test_name, const std::vector<std::string>& env);

// Kills the child at once (SIGKILL) and reaps it; false when it was not
// this program's child.
[[nodiscard]] bool kill_child(pid_t child);

}  // namespace tessary::test
