#pragma once
// The program's command line: the one list of its options, which --help
// prints and the manual page's OPTIONS section names (a test holds the two
// together), and the answers given before anything of the program starts.
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessary::app {

struct ProgramOption {
  std::string_view long_name;  // without its "--"
  char short_name;             // '\0' when it has none
  std::string_view help;       // what --help says of it
};

// Every option, in the order --help lists them.
[[nodiscard]] std::span<const ProgramOption> program_options();

// The one argument that is not an option, as --help and the manual page name it.
inline constexpr std::string_view kLinkArgument = "link";

// What --help prints: the usage line, each option and the link argument.
[[nodiscard]] std::string program_usage();

// Reads the command line as GLib's option parser does (clustered short
// options, "--", "--name=value"). --help and --version print to `out` and
// give 0; an unknown option, or a value given to one that takes none, is
// said on `err` and gives 2. Every other command line gives nullopt: the
// program starts. Touches neither the display, nor the data folder, nor a
// running instance.
[[nodiscard]] std::optional<int> answer_program_options(int argc, char** argv, std::FILE* out, std::FILE* err);

}  // namespace tessary::app
