// The updater with the Debian package this build makes (scripts/package.sh):
// signed with the test key the program is given, offered by the test feed,
// found by updates_check and handed by updates_install to the installer as
// exactly that verified file, and, as the next version, taken by the root
// helper through to apt-get. Skips where no package was built, unless
// TESSARY_REQUIRE_PACKAGE=1 (CI).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "app/app_identity.h"
#include "app/commands/updates/tests/root_helper_world.h"
#include "tests/support/temp_dir.h"

namespace tessary::app::update_test {
namespace {

// The running version with its last number one higher.
std::string next_version() {
  std::string version(kAppVersion);
  const auto dot = version.rfind('.');
  return version.substr(0, dot + 1) + std::to_string(std::stoi(version.substr(dot + 1)) + 1);
}

// One control field of the Debian package at `path`, as dpkg-deb reads it.
std::string control_field(const std::filesystem::path& path, std::string_view field) {
  return tool_output({"dpkg-deb", "--field", path.string(), std::string(field)});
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
    package = file_text(built);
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

// The built package again under another version (its files as they are).
std::string with_version(const std::filesystem::path& built, const std::string& version) {
  tessary::test::TempDir dir;
  const auto root = dir.path() / "root";
  EXPECT_EQ(tool_output({"dpkg-deb", "-R", built.string(), root.string()}), "");
  const auto control = root / "DEBIAN" / "control";
  std::string text = file_text(control);
  const auto at = text.find("Version: ") + 9;
  text.replace(at, text.find('\n', at) - at, version);
  std::ofstream(control, std::ios::binary | std::ios::trunc) << text;
  return pack_deb(root);
}

TEST_F(BuiltPackage, TheNextVersionGoesThroughTheRootHelperToAptGetAsTheVerifiedBytes) {
  const std::string next = with_version(TESSARY_BUILT_PACKAGE, next_version());
  ASSERT_GT(next.size(), 1000u);
  HelperPlace place;
  place.dpkg.installed = std::string(kAppVersion);
  auto helper = std::make_shared<InProcessHelperInstaller>(place.setup(u.signer));
  u.w.state.services().lock()->update.installer = helper;
  u.server.on("GET", kPackagePath, Reply::text(200, next, "application/octet-stream"));
  u.offer(u.release(next_version(), u.signer.sign(next)));

  const auto installed = u.run(commands::updates_install, "updates_install");
  ASSERT_TRUE(installed) << installed.error().dump();
  ASSERT_EQ(place.dpkg.apt_read.size(), 1u);
  EXPECT_TRUE(place.dpkg.apt_read[0] == next) << "apt-get read other bytes than the verified ones";
  EXPECT_EQ(place.dpkg.installed, next_version());
  EXPECT_EQ(u.w.host.restarts, 1);
  EXPECT_TRUE(place.store_is_empty());

  // The package as built, one version behind what the feed offers, is refused.
  u.w.host.restarts = 0;
  place.dpkg.apt_read.clear();
  u.server.on("GET", kPackagePath, Reply::text(200, package, "application/octet-stream"));
  u.offer(u.release(next_version(), u.signer.sign(package)));
  const auto refused = u.run(commands::updates_install, "updates_install");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error()["message"], "Não foi possível atualizar: a versão do pacote não é a oferecida");
  EXPECT_TRUE(place.dpkg.apt_read.empty());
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
