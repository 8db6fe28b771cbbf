#pragma once
// The privileged half of an update: what the root helper, run through pkexec,
// does with the package the program offers. The program's own copy lies in
// the user's folder, where any process of the user can change it while polkit
// waits for the password, so the helper trusts none of it: it installs only
// bytes it copied to a folder of its own and verified there itself.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/platform/run_program.h"
#include "app/platform/update_helper.h"

namespace tessary::app {

// The protocol with the program's side, which lives below this folder.
using platform::OfferedPackage;
using platform::read_update_helper_arguments;
using platform::RootInstallOutcome;
using platform::update_helper_arguments;
using platform::update_helper_failure_text;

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
