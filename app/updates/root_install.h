#pragma once
// The privileged half of an update: what the root helper, run through pkexec,
// does with the package the program offers. The program's own copy lies in
// the user's folder, where any process of the user can change it while polkit
// waits for the password, so the helper trusts none of it: it installs only
// bytes it copied to a folder of its own and verified there itself.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/platform/run_program.h"

namespace tessary::app {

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

using ProgramRunner =
    std::function<std::expected<platform::ProgramResult, std::string>(const platform::ProgramRun& run)>;

struct RootInstallSetup {
  // A folder that only this process's user owns and can enter, in a folder
  // of that user's that no one else can write.
  std::filesystem::path store;
  // Base64 of the minisign public key file packages are signed with.
  std::string public_key;
  // Runs dpkg-deb, dpkg, dpkg-query and apt-get (by absolute paths).
  ProgramRunner run = platform::run_program;
};

// Copies the offered file into a new folder of `store` (never following a
// link, a plain file only), verifies the copy's signature and its control
// fields (Package "tessary", this machine's Architecture, a Version equal to
// the offered one and newer than the installed one by dpkg's rules), has
// apt-get install that copy by a path it cannot read as a package name, and
// checks that dpkg then holds that version. The folder goes in every case.
[[nodiscard]] RootInstallOutcome install_offered_package(const RootInstallSetup& setup, const OfferedPackage& offered);

}  // namespace tessary::app
