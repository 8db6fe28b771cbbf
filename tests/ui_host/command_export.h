#pragma once
// The command table as JSON, for the interface's contract test: every
// command's name, how it runs, and its argument keys as the table names them.

#include <string>
#include <string_view>
#include <vector>

namespace tessary::test_host {

// {"commands":[{"name","synchronous","takesState","args":[{"key","required"}]}…],
//  "shellCommands":[…], "testCommands":[…]}, names sorted.
[[nodiscard]] std::string command_table_json();

// The commands only this host answers.
[[nodiscard]] const std::vector<std::string_view>& test_command_names();

}  // namespace tessary::test_host
