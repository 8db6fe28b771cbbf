#include "app/shell/window_state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "tests/support/temp_dir.h"

namespace tessary::app {
namespace {

using nlohmann::json;

TEST(WindowStateJson, RoundTripsEveryAspect) {
  WindowState s;
  s.width = 1400;
  s.height = 900;
  s.x = 10;
  s.y = -20;
  s.maximized = true;
  s.visible = false;
  s.decorations = false;
  s.fullscreen = true;
  const auto back = window_state_from_json(window_state_to_json(s));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->width, 1400);
  EXPECT_EQ(back->height, 900);
  EXPECT_EQ(back->x, 10);
  EXPECT_EQ(back->y, -20);
  EXPECT_TRUE(back->maximized);
  EXPECT_FALSE(back->visible);
  EXPECT_FALSE(back->decorations);
  EXPECT_TRUE(back->fullscreen);
}

TEST(WindowStateJson, RefusesBrokenOrDegenerateEntries) {
  for (const char* text : {"null", "[]", R"({"width":800})", R"({"width":"800","height":600})",
                           R"({"width":20,"height":600})", R"({"width":800,"height":600,"x":"left"})"}) {
    EXPECT_FALSE(window_state_from_json(json::parse(text)).has_value()) << text;
  }
  const auto minimal = window_state_from_json(json::parse(R"({"width":800,"height":600})"));
  ASSERT_TRUE(minimal.has_value());
  EXPECT_FALSE(minimal->x.has_value());
  EXPECT_TRUE(minimal->visible);
}

mode_t mode_of(const std::filesystem::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Sets the process's umask for one test, as a desktop session's 022 would.
class Umask {
 public:
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }
  Umask(const Umask&) = delete;
  Umask& operator=(const Umask&) = delete;

 private:
  mode_t old_;
};

// The configuration folder and the window state are the user's alone, made
// so under a 022 umask and tightened when an earlier version left them open.
TEST(WindowStateFile, IsWrittenForTheUserAlone) {
  const Umask session(022);
  const tessary::test::TempDir home;
  const auto file = home.path() / "app.tessary.desktop" / ".window-state.json";
  ASSERT_FALSE(write_window_state_file(file, json{{"main", {{"width", 800}, {"height", 600}}}}));
  EXPECT_EQ(mode_of(file.parent_path()), 0700u);
  EXPECT_EQ(mode_of(file), 0600u);
  std::ifstream in(file);
  EXPECT_EQ(json::parse(in)["main"]["width"], 800);

  // An existing file another program made 0644 is replaced by a 0600 one.
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  ASSERT_FALSE(write_window_state_file(file, json::object()));
  EXPECT_EQ(mode_of(file), 0600u);
}

TEST(WindowStateFile, LooserModesFoundAtStartAreTightened) {
  const tessary::test::TempDir home;
  const auto folder = home.path() / "app.tessary.desktop";
  const auto file = folder / ".window-state.json";
  std::filesystem::create_directory(folder);
  std::ofstream(file) << "{}";
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  keep_window_state_private(file);
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(mode_of(file), 0600u);

  // A link in the file's place is not followed: what it points at keeps its mode.
  const auto elsewhere = home.path() / "outro.json";
  std::ofstream(elsewhere) << "{}";
  ASSERT_EQ(::chmod(elsewhere.c_str(), 0644), 0);
  std::filesystem::remove(file);
  std::filesystem::create_symlink(elsewhere, file);
  keep_window_state_private(file);
  EXPECT_EQ(mode_of(elsewhere), 0644u);

  // Nothing there yet (a first start): nothing made, nothing fails.
  keep_window_state_private(home.path() / "ausente" / ".window-state.json");
  EXPECT_FALSE(std::filesystem::exists(home.path() / "ausente"));
}

}  // namespace
}  // namespace tessary::app
