/*
 * Checks when the running program counts as installed and which program a start entry should
 * launch. The first test builds a package layout in a temporary folder and passes its paths
 * explicitly. The second asks about the real test process and sets the launcher note, which is
 * shared by the whole process and must be reset afterwards.
 */
#include "app/platform/install_place.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_dir.h"

namespace tessary::app::install_place_test {
namespace {

TEST(InstallPlace, InstalledOnlyAsThePackagesProgramBesideItsMenuEntry) {
  tessary::test::TempDir dir;
  const auto launcher = dir.path() / "usr" / "bin" / "tessary";
  const auto bin = dir.path() / "usr" / "lib" / "tessary" / "tessary";
  const auto entry = dir.path() / "usr" / "share" / "applications" / "app.tessary.desktop";
  std::filesystem::create_directories(entry.parent_path());
  std::filesystem::create_directories(bin.parent_path());
  std::filesystem::create_directories(launcher.parent_path());
  { std::ofstream(bin) << "x"; }
  { std::ofstream(launcher) << "#!/bin/sh\n"; }
  const platform::InstallPlace place{launcher, bin, entry};
  // Its entry is the `applications` folder, which exists, so mere existence of the path is not
  // enough to count as installed.
  const platform::InstallPlace folder_entry{launcher, bin, entry.parent_path()};

  struct Case {
    const char* name;
    std::filesystem::path running;
    bool entry_there;
    const platform::InstallPlace* place;
    bool installed;
  };
  // Both conditions must hold: the running path is the package's program and the entry is a file.
  // Paths are not compared as text, since `lib/../lib` still matches, and the launcher's own path
  // does not count.
  const Case cases[] = {
      {"the package's program", bin, true, &place, true},
      {"the same path written another way", dir.path() / "usr" / "lib" / ".." / "lib" / "tessary" / "tessary", true,
       &place, true},
      {"a program at the launcher's place", launcher, true, &place, false},
      {"the package's program, its entry removed", bin, false, &place, false},
      {"a build tree's program", dir.path() / "build" / "app" / "tessary", true, &place, false},
      {"an unknown path", {}, true, &place, false},
      {"an entry that is a folder", bin, true, &folder_entry, false},
  };
  for (const auto& c : cases) {
    // Starts each case without an entry, so one left by the previous case cannot count. Removing a
    // file that is not there is no error.
    std::filesystem::remove(entry);
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the check.
    if (c.entry_there) std::ofstream(entry) << "[Desktop Entry]\n";
    EXPECT_EQ(platform::runs_installed(c.running, *c.place), c.installed) << c.name;
  }
}

TEST(InstallPlace, ATestRunIsNotInstalledAndStartsItself) {
  const auto running = platform::running_program();
  ASSERT_FALSE(running.empty());
  // Compares the files themselves, so a different spelling of the path or a link would still pass.
  EXPECT_TRUE(std::filesystem::equivalent(running, "/proc/self/exe"));
  EXPECT_FALSE(platform::runs_installed());
  EXPECT_EQ(platform::program_to_start(), running);
  // Started by a launcher (the build tree's): entries start the launcher.
  platform::note_launcher("/work/build/app/launch-tessary");
  EXPECT_EQ(platform::program_to_start(), "/work/build/app/launch-tessary");
  // An empty path forgets the launcher, and the program to start is again the running one.
  platform::note_launcher({});
  EXPECT_EQ(platform::program_to_start(), running);
  EXPECT_EQ(platform::package_install_place().program.filename(), "tessary");
  EXPECT_EQ(platform::package_install_place().entry.filename(), "app.tessary.desktop");
}

}  // namespace
}  // namespace tessary::app::install_place_test
