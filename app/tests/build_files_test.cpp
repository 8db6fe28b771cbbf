#include "app/tools/build_files.h"

#include <ostream>

#include <gtest/gtest.h>

namespace tessary::app::tools {
namespace {

const std::string kPage =
    R"(<script type="module" src="/assets/index-Ab1.js"></script><link rel="stylesheet" href="/assets/index-Cd2.css">)";

std::vector<BuildFile> build(std::vector<BuildFile> extra) {
  std::vector<BuildFile> files{{"/assets/index-Ab1.js", "x"}, {"/assets/index-Cd2.css", "y"}, {"/index.html", kPage}};
  files.insert(files.end(), extra.begin(), extra.end());
  return files;
}

TEST(BuildFiles, TakesThePageItsStyleSheetItsEntryAndItsChunks) {
  const auto files = build({{"/assets/chunk-MainShell-Ef3.js", "m"}, {"/assets/chunk-dialogs-Gh_4.js", "d"}});
  const auto layout = check_build_files(files);
  ASSERT_TRUE(layout.has_value()) << layout.error();
  EXPECT_EQ(files[layout->entry].path, "/assets/index-Ab1.js");
  EXPECT_EQ(files[layout->style].path, "/assets/index-Cd2.css");
  EXPECT_EQ(files[layout->page].path, "/index.html");
  ASSERT_EQ(layout->chunks.size(), 2u);
  EXPECT_EQ(files[layout->chunks[0]].path, "/assets/chunk-MainShell-Ef3.js");
  EXPECT_EQ(files[layout->chunks[1]].path, "/assets/chunk-dialogs-Gh_4.js");
}

struct RefusedCase {
  const char* what;
  std::vector<BuildFile> files;
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.what; }

class RefusedBuild : public ::testing::TestWithParam<RefusedCase> {};

// Whatever the build did not emit as page, style sheet, entry or chunk is
// refused, so it never reaches the program and is never served.
TEST_P(RefusedBuild, IsRefusedWithAReason) {
  const auto layout = check_build_files(GetParam().files);
  ASSERT_FALSE(layout.has_value());
  EXPECT_FALSE(layout.error().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedBuild,
    ::testing::Values(RefusedCase{"a loose file", build({{"/robots.txt", ""}})},
                      RefusedCase{"a source map", build({{"/assets/index-Ab1.js.map", ""}})},
                      RefusedCase{"a chunk without a hash", build({{"/assets/chunk-.js", ""}})},
                      RefusedCase{"a chunk outside assets", build({{"/chunk-MainShell-Ef3.js", ""}})},
                      RefusedCase{"a chunk in a subfolder", build({{"/assets/x/chunk-MainShell-Ef3.js", ""}})},
                      RefusedCase{"a chunk name with a dot", build({{"/assets/chunk-a.b-Ef3.js", ""}})},
                      RefusedCase{"a second entry script", build({{"/assets/index-Zz9.js", ""}})},
                      RefusedCase{"a second style sheet", build({{"/assets/index-Zz9.css", ""}})},
                      RefusedCase{"an image", build({{"/assets/index-Zz9.png", ""}})},
                      RefusedCase{"no entry script", {{"/assets/index-Cd2.css", "y"}, {"/index.html", kPage}}},
                      RefusedCase{"no page", {{"/assets/index-Ab1.js", "x"}, {"/assets/index-Cd2.css", "y"}}},
                      RefusedCase{
                          "a page that loads another script",
                          {{"/assets/index-Ab9.js", "x"}, {"/assets/index-Cd2.css", "y"}, {"/index.html", kPage}}}));

}  // namespace
}  // namespace tessary::app::tools
