#pragma once
// What the program and its root helper say to each other: the package offered,
// the helper's arguments that carry it, and the exit statuses it answers with.
// Both sides include this and nothing else of the other.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessary::app::platform {

// The helper's exit statuses (pkexec's own are 126, authorization refused,
// and 127, pkexec failed).
enum class RootInstallOutcome : int {
  installed = 0,
  bad_request = 10,
  unsafe_store = 11,
  unreadable_package = 12,
  bad_signature = 13,
  unreadable_control = 14,
  other_package = 15,
  other_architecture = 16,
  other_version = 17,
  not_newer = 18,
  unknown_installed = 19,
  apt_failed = 20,
  not_installed = 21,
};

// Why the helper, or pkexec before it, ended with `exit_code` (not 0): a
// Portuguese reason, lower case.
[[nodiscard]] std::string update_helper_failure_text(int exit_code);

struct OfferedPackage {
  std::filesystem::path file;  // the program's copy of the download
  std::string signature;       // its minisign signature text
  std::string version;         // the release's version as the feed offered it
};

// The helper's arguments, FILE SIGNATURE-IN-BASE64 VERSION, and their reading.
[[nodiscard]] std::vector<std::string> update_helper_arguments(const OfferedPackage& offered);
[[nodiscard]] std::optional<OfferedPackage> read_update_helper_arguments(std::span<char* const> args);

}  // namespace tessary::app::platform
