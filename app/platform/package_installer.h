#pragma once
// Handing an update package to the system's installer. The updater has
// checked the signature of its download already; the installer is given the
// file with that signature and the offered version, since the privileged side
// trusts nothing the user's processes could have changed and checks again.

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "app/platform/update_helper.h"

namespace tessary::app::platform {

class PackageInstaller {
 public:
  virtual ~PackageInstaller() = default;
  // Installs the offered package; the reason in Portuguese on failure.
  [[nodiscard]] virtual std::expected<void, std::string> install(const OfferedPackage& offered) = 0;
};

// Runs `argv` with the root helper's three arguments appended (the file, the
// signature, the version), with no shell in between, and waits for it; an
// exit status other than 0 is a failure, read as the helper's.
class CommandPackageInstaller final : public PackageInstaller {
 public:
  explicit CommandPackageInstaller(std::vector<std::string> argv) : argv_(std::move(argv)) {}
  [[nodiscard]] std::expected<void, std::string> install(const OfferedPackage& offered) override;

 private:
  std::vector<std::string> argv_;
};

// The package's root helper, run with administrator rights through pkexec
// under its own polkit action.
[[nodiscard]] std::shared_ptr<PackageInstaller> system_package_installer();

}  // namespace tessary::app::platform
