/*
 * Checks that files embedded in the program come back from serve_asset byte for byte as they were
 * built, and that page_policy adds the hashes of their scripts. Expected bytes are read from the
 * fixture folders and expected hashes computed from the served scripts, so text inside a fixture
 * can change without touching the tests. One table has a single script, another is split into
 * chunks, and small hand-made tables cover corrupt data and the order of hashes.
 */
#include "app/assets/asset_table.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <ostream>

#include <gtest/gtest.h>

#include "app/assets/manifest.h"
#include "app/tests/sha256_source.h"

namespace tessary::app {
// Declared outside the unnamed namespace on purpose: inside it they would be different functions,
// local to this translation unit, and the link would fail.
const AssetTable& fixture_asset_table();
const AssetTable& split_fixture_asset_table();

namespace {

// Binary mode keeps line ends as they are. A file that cannot be opened reads as empty, so a wrong
// path shows up as a byte mismatch.
std::string fixture(const std::string& rel) {
  std::ifstream in(std::string(TESSARY_FIXTURE_DIST) + rel, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct ServeCase {
  const char* request;
  const char* file;
  const char* media_type;
  bool page;
};
// GoogleTest finds this through the namespace of ServeCase and names a failing case by its request
// instead of dumping raw bytes.
void PrintTo(const ServeCase& c, std::ostream* os) { *os << c.request; }

class ServeAsset : public ::testing::TestWithParam<ServeCase> {};

TEST_P(ServeAsset, DecompressesTheBuiltFileWithItsMediaType) {
  const auto& c = GetParam();
  const auto served = serve_asset(fixture_asset_table(), c.request);
  ASSERT_TRUE(served.has_value()) << c.request;
  EXPECT_EQ(served->bytes, fixture(c.file));
  EXPECT_EQ(served->media_type, c.media_type);
  EXPECT_EQ(served->is_page, c.page);
}

// "/" and "/index.html" must give the same page; scripts and styles are served but do not count as
// pages.
INSTANTIATE_TEST_SUITE_P(
    Fixture, ServeAsset,
    ::testing::Values(ServeCase{"/index.html", "/index.html", "text/html", true},
                      ServeCase{"/", "/index.html", "text/html", true},
                      ServeCase{"/assets/index-Fx1.js", "/assets/index-Fx1.js", "text/javascript", false},
                      ServeCase{"/assets/index-Fx2.css", "/assets/index-Fx2.css", "text/css", false}));

TEST(AssetTable, HoldsExactlyThreeCompressedEntries) {
  const auto& table = fixture_asset_table();
  ASSERT_EQ(table.assets.size(), 3u);
  for (const auto& a : table.assets) {
    // served_size is the length after decompression, so it is compared with the file on disk.
    EXPECT_EQ(a.served_size, fixture(std::string(a.path)).size()) << a.path;
  }
}

TEST(AssetTable, UnknownPathsAreNotFound) {
  // Lookup is by exact text: the leading slash is required, case matters, dot segments are not
  // resolved and a folder is not an entry.
  for (const char* path : {"/missing.js", "/assets/", "index.html", "/../index.html", "/INDEX.HTML"}) {
    const auto served = serve_asset(fixture_asset_table(), path);
    ASSERT_FALSE(served.has_value()) << path;
    EXPECT_EQ(served.error(), AssetError::not_found);
  }
}

TEST(AssetTable, CorruptBytesAreReportedNotServed) {
  // These four bytes do not decompress. The path is found, so the error must be corrupt and not
  // not_found.
  static const std::uint8_t garbage[] = {0xff, 0x00, 0x13, 0x37};
  const EmbeddedAsset assets[] = {{"/index.html", garbage, 100}};
  const AssetTable table{assets, {}, {}};
  const auto served = serve_asset(table, "/index.html");
  ASSERT_FALSE(served.has_value());
  EXPECT_EQ(served.error(), AssetError::corrupt);
}

TEST(AssetTable, TheScriptHashInThePolicyMatchesTheServedScript) {
  const auto& table = fixture_asset_table();
  const auto script = serve_asset(table, "/assets/index-Fx1.js");
  ASSERT_TRUE(script.has_value());
  // Hashes the served bytes because a browser hashes what it receives; a source computed from
  // anything else would block the script.
  const auto expected = testing::sha256_source(script->bytes);
  ASSERT_EQ(table.global_hashes.size(), 1u);
  EXPECT_EQ(table.global_hashes[0], expected);

  const auto policy = page_policy(content_security_policy(), table, "/index.html");
  // The hash goes into default-src, which governs scripts here because the policy has no
  // script-src.
  EXPECT_EQ(policy, "default-src 'self' " + expected +
                        "; img-src 'self' data: blob:; media-src 'self' blob: mediastream:; "
                        "style-src 'self' 'unsafe-inline'; font-src 'self' data:; "
                        "connect-src ipc: http://ipc.localhost");
}

TEST(PagePolicy, AddsPageHashesAfterTheGlobalOnes) {
  const std::string_view global[] = {"'sha256-AAA='"};
  const std::string_view extra[] = {"'sha256-BBB='"};
  // The second page is a decoy: if its list were applied to /index.html too, the AAA hash would
  // appear twice.
  const PageCspHashes pages[] = {{"/index.html", extra}, {"/other.html", global}};
  const AssetTable table{{}, global, pages};
  EXPECT_EQ(page_policy("default-src 'self'; img-src data:", table, "/index.html"),
            "default-src 'self' 'sha256-AAA=' 'sha256-BBB='; img-src data:");
  // With no default-src to extend, the policy comes back unchanged.
  EXPECT_EQ(page_policy("img-src data:", table, "/index.html"), "img-src data:");
}

// The split build's folder has the same name as the first one with "-split" added, before the
// relative path.
std::string split_fixture(const std::string& rel) {
  std::ifstream in(std::string(TESSARY_FIXTURE_DIST) + "-split" + rel, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A build whose later screens are chunks: every emitted file is served, and
// every script's hash source is in the page's policy, entry first.
TEST(SplitAssetTable, ServesEveryChunkAndHashesEveryScript) {
  const auto& table = split_fixture_asset_table();
  ASSERT_EQ(table.assets.size(), 5u);
  for (const auto& a : table.assets) {
    const auto served = serve_asset(table, a.path);
    ASSERT_TRUE(served.has_value()) << a.path;
    EXPECT_EQ(served->bytes, split_fixture(std::string(a.path))) << a.path;
  }
  std::vector<std::string> expected;
  // The order matters: each hash is compared by index with the table's list, entry script first.
  for (const char* script : {"/assets/index-Sp1.js", "/assets/chunk-MainShell-Sp3.js", "/assets/chunk-shared-Sp4.js"}) {
    const auto served = serve_asset(table, script);
    ASSERT_TRUE(served.has_value()) << script;
    EXPECT_EQ(served->media_type, "text/javascript");
    expected.push_back(testing::sha256_source(served->bytes));
  }
  ASSERT_EQ(table.global_hashes.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(table.global_hashes[i], expected[i]);
  // The "; " right after the third hash shows that no other source follows in that directive.
  EXPECT_TRUE(page_policy(content_security_policy(), table, "/index.html")
                  .starts_with("default-src 'self' " + expected[0] + " " + expected[1] + " " + expected[2] + "; "));
}

TEST(SplitAssetTable, ChunksTheBuildDidNotEmitAreNotFound) {
  // Near misses of real entries: a source map, a name without its extension, a path with dot
  // segments and one without its folder.
  for (const char* path :
       {"/assets/chunk-Other-Sp9.js", "/assets/chunk-MainShell-Sp3.js.map", "/assets/chunk-MainShell-Sp3",
        "/assets/../assets/chunk-shared-Sp4.js", "/chunk-shared-Sp4.js"}) {
    const auto served = serve_asset(split_fixture_asset_table(), path);
    ASSERT_FALSE(served.has_value()) << path;
    EXPECT_EQ(served.error(), AssetError::not_found);
  }
}

}  // namespace
}  // namespace tessary::app
