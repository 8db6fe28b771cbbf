#pragma once
// The updater's root helper in a test: its core in process with the test key,
// over a root-only folder of the test's own. dpkg-deb and dpkg run as they
// are (they only read); dpkg-query and apt-get are stood in for by a package
// database of one line that apt-get fills from the file it is given.

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/commands/updates/tests/update_world.h"
#include "app/platform/package_installer.h"
#include "app/platform/run_program.h"
#include "app/updates/root_install.h"
#include "tests/support/temp_dir.h"

namespace tessary::app::update_test {

inline std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a real tool prints, or nothing when it fails.
inline std::string tool_output(std::vector<std::string> argv) {
  auto ran = platform::run_program({.argv = std::move(argv), .environment = std::nullopt, .capture_output = true});
  if (!ran || ran->exit_code != 0) return {};
  while (!ran->out.empty() && ran->out.back() == '\n') ran->out.pop_back();
  return std::move(ran->out);
}

inline std::string machine_architecture() { return tool_output({"dpkg", "--print-architecture"}); }

// The package dpkg-deb builds from the tree at `root` (DEBIAN/control and the files).
inline std::string pack_deb(const std::filesystem::path& root) {
  const auto out = root.parent_path() / (root.filename().string() + ".deb");
  auto built = platform::run_program(
      {.argv = {"dpkg-deb", "--root-owner-group", "-Zgzip", "-z1", "-b", root.string(), out.string()},
       .environment = std::nullopt,
       .capture_output = true});
  EXPECT_TRUE(built && built->exit_code == 0) << "dpkg-deb -b " << root;
  return file_text(out);
}

struct DebFields {
  std::string package = "tessary";
  std::string version = "1.0.5";
  std::string architecture = machine_architecture();
};

// A small Debian package with these control fields (and a file that tells
// packages of the same fields apart).
inline std::string make_deb(const DebFields& fields, std::string_view marker = "original") {
  tessary::test::TempDir dir;
  const auto root = dir.path() / "root";
  std::filesystem::create_directories(root / "DEBIAN");
  std::filesystem::create_directories(root / "usr/share/doc/tessary");
  std::ofstream(root / "DEBIAN/control") << "Package: " << fields.package << "\nVersion: " << fields.version
                                         << "\nArchitecture: " << fields.architecture
                                         << "\nMaintainer: Tessary <suporte@tessary.app>\nDescription: teste\n";
  std::ofstream(root / "usr/share/doc/tessary/marker") << marker;
  return pack_deb(root);
}

// dpkg's database for the one package, and apt-get's part in it.
class FakeDpkg {
 public:
  std::optional<std::string> installed = std::string("1.0.4");
  int apt_exit = 0;
  bool apt_installs = true;
  std::function<void()> while_apt_runs;
  std::vector<std::string> apt_arguments;  // the package argument of each apt-get
  std::vector<std::string> apt_read;       // what lay at that path while apt-get ran

  ProgramRunner runner() {
    return [this](const platform::ProgramRun& run) -> std::expected<platform::ProgramResult, std::string> {
      if (run.argv.at(0) == "/usr/bin/dpkg-query") {
        if (!installed) return platform::ProgramResult{.exit_code = 1, .out = {}};
        return platform::ProgramResult{.exit_code = 0, .out = "ii |" + *installed};
      }
      if (run.argv.at(0) == "/usr/bin/apt-get") return apt_get(run.argv.back());
      return platform::run_program(run);
    };
  }

 private:
  platform::ProgramResult apt_get(const std::string& argument) {
    if (while_apt_runs) while_apt_runs();
    apt_arguments.push_back(argument);
    apt_read.push_back(file_text(argument));
    if (apt_installs && apt_exit == 0) installed = tool_output({"dpkg-deb", "--field", argument, "Version"});
    return {.exit_code = apt_exit, .out = {}};
  }
};

// The helper's store: a folder of the test's user that nobody else may enter.
struct HelperPlace {
  tessary::test::TempDir dir;
  std::filesystem::path store = dir.path() / "helper";
  FakeDpkg dpkg;
  HelperPlace() {
    std::filesystem::create_directory(store);
    std::filesystem::permissions(store, std::filesystem::perms::owner_all);
  }
  RootInstallSetup setup(const MinisignSigner& signer) {
    return {.store = store, .public_key = base64_text(signer.public_key_text()), .run = dpkg.runner()};
  }
  // Nothing of a copy is left once the helper is done.
  bool store_is_empty() const { return std::filesystem::is_empty(store); }
};

// The installer the program uses, with the helper's core in place of pkexec
// and the installed helper; `while_waiting` runs where polkit waits for the
// administrator's password.
class InProcessHelperInstaller final : public platform::PackageInstaller {
 public:
  InProcessHelperInstaller(RootInstallSetup setup) : setup_(std::move(setup)) {}
  std::expected<void, std::string> install(const OfferedPackage& offered) override {
    if (while_waiting) while_waiting(offered);
    const auto outcome = install_offered_package(setup_, offered);
    if (outcome == RootInstallOutcome::installed) return {};
    return std::unexpected(update_helper_failure_text(static_cast<int>(outcome)));
  }
  std::function<void(const OfferedPackage&)> while_waiting;

 private:
  RootInstallSetup setup_;
};

}  // namespace tessary::app::update_test
