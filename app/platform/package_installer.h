#pragma once
// Handing a verified update package to the system's package installer. The
// updater calls it only with a file whose signature has already been
// checked; the installer itself knows nothing of signatures.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tessary::app::platform {

class PackageInstaller {
 public:
  virtual ~PackageInstaller() = default;
  // Installs the package at `package`; the installer's own text on failure.
  [[nodiscard]] virtual std::expected<void, std::string> install(const std::filesystem::path& package) = 0;
};

// Runs `argv` with the package's path appended as one more argument, with
// no shell in between, and waits for it; an exit status other than 0 is a
// failure.
class CommandPackageInstaller final : public PackageInstaller {
 public:
  explicit CommandPackageInstaller(std::vector<std::string> argv) : argv_(std::move(argv)) {}
  [[nodiscard]] std::expected<void, std::string> install(const std::filesystem::path& package) override;

 private:
  std::vector<std::string> argv_;
};

// The desktop's installer of .deb packages, asking for administrator rights
// through polkit.
[[nodiscard]] std::shared_ptr<PackageInstaller> system_package_installer();

}  // namespace tessary::app::platform
