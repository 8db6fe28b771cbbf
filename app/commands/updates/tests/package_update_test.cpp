// The updater with the Debian package this build makes (scripts/package.sh):
// signed with the test key the program is given, offered by the test feed,
// found by updates_check and handed by updates_install to the installer as
// exactly that verified file. Skips where no package was built, unless
// TESSARY_REQUIRE_PACKAGE=1 (CI).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "app/app_identity.h"
#include "app/commands/updates/tests/update_world.h"
#include "tests/support/temp_dir.h"

namespace tessary::app::update_test {
namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The running version with its last number one higher.
std::string next_version() {
  std::string version(kAppVersion);
  const auto dot = version.rfind('.');
  return version.substr(0, dot + 1) + std::to_string(std::stoi(version.substr(dot + 1)) + 1);
}

// One control field of the Debian package at `path`, as dpkg-deb reads it.
std::string control_field(const std::filesystem::path& path, std::string_view field) {
  const std::string command = "dpkg-deb --field '" + path.string() + "' " + std::string(field);
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  ::pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

class BuiltPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path built = TESSARY_BUILT_PACKAGE;
    if (!std::filesystem::exists(built)) {
      const char* required = std::getenv("TESSARY_REQUIRE_PACKAGE");
      if (required != nullptr && std::string_view(required) == "1") FAIL() << "no package at " << built;
      GTEST_SKIP() << "no package at " << built << " (bash scripts/package.sh)";
    }
    package = read_file(built);
    ASSERT_GT(package.size(), 1000u);
    u.server.on("GET", kPackagePath, Reply::text(200, package, "application/octet-stream"));
  }

  std::string package;
  UpdateWorld u;
};

TEST_F(BuiltPackage, TheSignedPackageIsFoundVerifiedAndHandedToTheInstallerAsItIs) {
  u.offer(u.release(next_version(), u.signer.sign(package)));
  u.w.state.install_session(app::test::unlocked_session("p1"));

  const auto status = u.run(commands::updates_check, "updates_check");
  ASSERT_TRUE(status) << status.error().dump();
  const auto found = json::parse(*status);
  EXPECT_EQ(found["available"], true);
  EXPECT_EQ(found["version"], next_version());

  const auto installed = u.run(commands::updates_install, "updates_install");
  ASSERT_TRUE(installed) << installed.error().dump();
  ASSERT_EQ(u.installer->installed.size(), 1u);
  EXPECT_TRUE(u.installer->installed[0] == package) << "the installer was handed other bytes";
  EXPECT_FALSE(u.installer->unlocked_during_install);
  EXPECT_EQ(u.w.host.restarts, 1);

  // What the installer got is this build's package of the program.
  tessary::test::TempDir dir;
  const auto handed = dir.path() / "handed.deb";
  std::ofstream(handed, std::ios::binary) << u.installer->installed[0];
  EXPECT_EQ(control_field(handed, "Package"), "tessary");
  EXPECT_EQ(control_field(handed, "Version"), std::string(kAppVersion));
  EXPECT_EQ(control_field(handed, "Architecture"), "amd64");
}

TEST_F(BuiltPackage, TheBuiltPackageChangedOnTheWayOrSignedByAnotherKeyIsNeverInstalled) {
  struct Case {
    const char* name;
    std::string served;
    std::string signature;
  };
  std::string changed = package;
  changed[changed.size() / 2] ^= 0x01;
  MinisignSigner stranger;
  const Case cases[] = {
      {"one byte changed", changed, u.signer.sign(package)},
      {"another key", package, stranger.sign(package)},
  };
  for (const auto& c : cases) {
    u.installer->installed.clear();
    u.server.on("GET", kPackagePath, Reply::text(200, c.served, "application/octet-stream"));
    u.offer(u.release(next_version(), c.signature));
    const auto answer = u.run(commands::updates_install, "updates_install");
    ASSERT_FALSE(answer) << c.name;
    EXPECT_EQ(answer.error()["code"], "UPDATE_FAILED") << c.name;
    EXPECT_TRUE(u.installer->installed.empty()) << c.name;
  }
}

}  // namespace
}  // namespace tessary::app::update_test
