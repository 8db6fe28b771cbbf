/*
 * Checks the decisions made while the program starts: whether to start hidden, how large the
 * window may be, which timestamp a startup id carries and where the data folder lies. The flag,
 * size and timestamp tests run tables of inputs and print the failing one. The data folder tests
 * work on temporary directories, and one of them changes the process environment and puts it back.
 */
#include "app/shell/setup.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace tessary::app {
namespace {

TEST(MinimizedFlag, MatchesOnlyTheExactArgument) {
  struct Case {
    std::vector<std::string> args;
    bool hidden;
  };
  // The argument may stand anywhere, even first, but must match whole: another case, a trailing
  // space or an added value does not count.
  for (const auto& c : std::initializer_list<Case>{
           {{"/usr/bin/tessary"}, false},
           {{"/usr/bin/tessary", "--minimized"}, true},
           {{"/usr/bin/tessary", "tessary://unlock", "--minimized"}, true},
           {{"--minimized"}, true},
           {{"/usr/bin/tessary", "--Minimized"}, false},
           {{"/usr/bin/tessary", "--minimized "}, false},
           {{"/usr/bin/tessary", "--minimized=1"}, false},
           {{"/usr/bin/tessary", "-minimized"}, false},
       }) {
    EXPECT_EQ(has_minimized_flag(c.args), c.hidden) << ::testing::PrintToString(c.args);
  }
}

TEST(MinimumRestoredSize, ReplacesOnlySizesStrictlyBelowTheMinimum) {
  struct Case {
    int w, h;
    bool replaced;
  };
  // The minimum is 1180 by 680, and falling short in one dimension is enough: 2000x500 is replaced
  // despite its width, while 1180x680 itself is kept.
  for (const auto& c : std::initializer_list<Case>{{1000, 600, true},
                                                   {1180, 680, false},
                                                   {1179, 680, true},
                                                   {1180, 679, true},
                                                   {1360, 860, false},
                                                   {2000, 500, true}}) {
    EXPECT_EQ(below_minimum_restored_size(c.w, c.h), c.replaced) << c.w << "x" << c.h;
  }
}

TEST(FitWorkArea, ShrinksTheWindowAndItsMinimumToTheWorkAreaLessTheFrame) {
  struct Case {
    WindowSize area;
    FittedWindow fitted;
  };
  // The frame takes 16 from the width and 48 from the height. A 1280x720 area leaves 1264x672, so
  // the minimum keeps its width of 1180 but its height drops from 680 to 672. A 90x60 area would
  // leave 74x12, and the floor of 100 applies to both sides.
  for (const Case& c : {
           Case{{1920, 1048}, {{1360, 860}, {1180, 680}}},  // room to spare: unchanged
           Case{{1376, 908}, {{1360, 860}, {1180, 680}}},   // just room for the window and its frame
           Case{{1280, 720}, {{1264, 672}, {1180, 672}}},   // a small screen: its work area less the frame
           Case{{1280, 696}, {{1264, 648}, {1180, 648}}},   // less a panel: the minimum's height too
           Case{{1024, 600}, {{1008, 552}, {1008, 552}}},   // smaller than the minimum: all of it
           Case{{90, 60}, {{100, 100}, {100, 100}}},        // no room at all: still a window
       }) {
    EXPECT_EQ(fit_work_area({kDefaultWidth, kDefaultHeight}, c.area), c.fitted) << c.area.width << "x" << c.area.height;
  }
}

TEST(StartupIdTime, ReadsTheTimestampAtTheEnd) {
  EXPECT_EQ(startup_id_time("gnome-shell-1234-host-tessary-0_TIME98765"), 98765u);
  // The largest 32-bit value still reads; one more, in the list below, gives 0 instead of wrapping
  // round.
  EXPECT_EQ(startup_id_time("_TIME4294967295"), 4294967295u);
  // Zero stands for no timestamp, and one stray character after the digits discards the whole
  // number.
  for (const char* none : {"", "no-time-here", "x_TIME", "x_TIME12a", "x_TIME4294967296", "x_TIME-5"}) {
    EXPECT_EQ(startup_id_time(none), 0u) << none;
  }
}

TEST(DataDir, IsTheUserDataFolderAndTheIdentifierWhateverTheProgramsOwnVariablesSay) {
  test::TempDir dir;
  const char* before = std::getenv("XDG_DATA_HOME");
  // Copied now, because setenv may invalidate the pointer that getenv returned.
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  ::setenv("TESSARY_DATA_DIR", "/elsewhere", 1);
  const auto resolved = resolve_data_dir();
  ::unsetenv("TESSARY_DATA_DIR");
  // Restored before the assertions, since a failing ASSERT leaves the test at once and later tests
  // would inherit the changed variable.
  if (saved) ::setenv("XDG_DATA_HOME", saved->c_str(), 1);
  else ::unsetenv("XDG_DATA_HOME");
  ASSERT_TRUE(resolved);
  EXPECT_EQ(*resolved, dir.path() / "app.tessary.desktop");
}

TEST(DataDir, IsMadeWithItsParentsForTheOwnerOnly) {
  test::TempDir dir;
  const auto target = dir.path() / "a" / "b" / "app.tessary.desktop";
  ASSERT_TRUE(prepare_data_dir(target));
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The mask strips the file type bits from st_mode; the modes of the parents a and b are not
  // checked.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(prepare_data_dir(target)) << "an existing folder is fine";
}

TEST(DataDir, AFileInTheWayStopsTheStart) {
  test::TempDir dir;
  const auto target = dir.path() / "app.tessary.desktop";
  { std::ofstream(target) << "x"; }
  const auto made = prepare_data_dir(target);
  ASSERT_FALSE(made);
  // The message has to carry the full path, so that the user can find what blocks the folder.
  EXPECT_NE(made.error().find(target.string()), std::string::npos);
}

}  // namespace
}  // namespace tessary::app
