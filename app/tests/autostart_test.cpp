/*
 * Switches autostart on and off in a temporary folder and reads the resulting desktop entry back
 * as text. The checks cover the quoting of the Exec line, removal of the entry and the error for a
 * folder that cannot be made.
 */
#include "app/platform/autostart.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/app_identity.h"
#include "app/platform/install_place.h"
#include "tests/support/temp_dir.h"

namespace tessary::app::autostart_test {
namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  // The empty braces are the end iterator; a file that cannot be opened reads as an empty string.
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Autostart, EntryStartsThisProgramWithItsArgumentsQuoted) {
  tessary::test::TempDir dir;
  const auto folder = dir.path() / "config" / "autostart";
  // The second argument holds the four characters that need a backslash inside Exec quotes: quote,
  // dollar, backslash and backtick.
  const std::vector<std::string> args = {"--minimized", R"(a "b" $c \d `e`)"};
  ASSERT_TRUE(platform::set_autostart(folder, true, args));
  EXPECT_TRUE(platform::autostart_enabled(folder));
  EXPECT_EQ(platform::autostart_entry_path(folder).filename(), std::string(kAppIdentifier) + ".desktop");
  const auto text = read_file(platform::autostart_entry_path(folder));
  EXPECT_TRUE(text.starts_with("[Desktop Entry]\nType=Application\nName=Tessary\nExec=\"")) << text;
  EXPECT_NE(text.find(R"( "--minimized" "a \"b\" \$c \\d \`e\`")"), std::string::npos) << text;
  // The session starts nothing once the program it names is gone.
  EXPECT_NE(text.find("\nTryExec=" + platform::program_to_start().string() + "\n"), std::string::npos) << text;

  ASSERT_TRUE(platform::set_autostart(folder, false, args));
  EXPECT_FALSE(platform::autostart_enabled(folder));
  EXPECT_TRUE(platform::set_autostart(folder, false, args)) << "removing a missing entry is no failure";
}

TEST(Autostart, UnwritableFolderIsReported) {
  tessary::test::TempDir dir;
  // A plain file stands where a parent folder is needed, so creating the folder fails whatever
  // rights the user has.
  std::ofstream(dir.path() / "arquivo") << "x";
  auto written = platform::set_autostart(dir.path() / "arquivo" / "autostart", true, {});
  ASSERT_FALSE(written);
  EXPECT_FALSE(written.error().empty());
}

}  // namespace
}  // namespace tessary::app::autostart_test
