#pragma once
// The command table as JSON, for the interface's contract test: every
// command's name, how it runs, and the argument keys its body reads.

#include <string>
#include <string_view>
#include <vector>

namespace tessary::test_host {

struct ArgKey {
  std::string_view key;
  bool required = true;  // read with a required reader (text, boolean, record…)
};

struct CommandKeys {
  std::string_view command;
  bool body_found = false;  // the scan found the command's function
  std::vector<ArgKey> args;
};

// Generated at build time from the command sources (command_keys_scan).
const std::vector<CommandKeys>& scanned_command_keys();

// {"commands":[{"name","synchronous","takesState","args":[{"key","required"}]}…],
//  "shellCommands":[…], "testCommands":[…]}, names sorted.
[[nodiscard]] std::string command_table_json();

// The commands only this host answers.
[[nodiscard]] const std::vector<std::string_view>& test_command_names();

}  // namespace tessary::test_host
