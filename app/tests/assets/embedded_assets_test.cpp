/*
 * Exercises the asset table built into the program, not a made-up one. Both tests begin at
 * /index.html, pull the script path out of the markup with a regex and hand it to serve_asset, so
 * a page that names a file absent from the table fails. The second test then ties the served bytes
 * to the page policy by hashing them and looking for the result in default-src.
 */
#include "app/assets/embedded_assets.h"

#include <regex>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "app/assets/manifest.h"
#include "app/tests/sha256_source.h"

namespace tessary::app {
namespace {

TEST(EmbeddedInterface, HoldsThePageItsScriptAndItsStyleSheet) {
  const auto& table = embedded_asset_table();
  // The page, its entry script and style sheet, then only lazily loaded chunks.
  ASSERT_GE(table.assets.size(), 3u);
  std::size_t chunks = 0;
  for (const auto& a : table.assets) {
    if (std::string_view(a.path).starts_with("/assets/chunk-")) ++chunks;
  }
  // With five assets, exactly two must be chunks. The size check above also keeps this unsigned
  // subtraction from wrapping.
  EXPECT_EQ(chunks, table.assets.size() - 3);
  const auto page = serve_asset(table, "/index.html");
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->media_type, "text/html");
  std::smatch script;
  std::smatch style;
  ASSERT_TRUE(std::regex_search(page->bytes, script, std::regex(R"(src="(/assets/index-[^"]+\.js)\")")));
  ASSERT_TRUE(std::regex_search(page->bytes, style, std::regex(R"(href="(/assets/index-[^"]+\.css)\")")));
  const auto js = serve_asset(table, script[1].str());
  const auto css = serve_asset(table, style[1].str());
  ASSERT_TRUE(js.has_value());
  ASSERT_TRUE(css.has_value());
  EXPECT_EQ(js->media_type, "text/javascript");
  EXPECT_EQ(css->media_type, "text/css");
  // Strictly smaller: an asset that gains nothing from compression fails here.
  for (const auto& a : table.assets) EXPECT_LT(a.compressed.size(), a.served_size) << a.path;
}

TEST(EmbeddedInterface, PagePolicyCarriesTheHashOfEveryServedScript) {
  const auto& table = embedded_asset_table();
  const auto page = serve_asset(table, "/index.html");
  ASSERT_TRUE(page.has_value());
  std::smatch script;
  ASSERT_TRUE(std::regex_search(page->bytes, script, std::regex(R"(src="(/assets/index-[^"]+\.js)\")")));
  const auto js = serve_asset(table, script[1].str());
  ASSERT_TRUE(js.has_value());
  const auto policy = page_policy(content_security_policy(), table, "/index.html");
  // The entry first, then each chunk the page may load later.
  EXPECT_TRUE(policy.starts_with("default-src 'self' " + testing::sha256_source(js->bytes) + " ")) << policy;
  // Cut at the first semicolon, so a hash that stands in a later directive does not count.
  const auto default_src = policy.substr(0, policy.find(';'));
  for (const auto& a : table.assets) {
    if (!std::string_view(a.path).starts_with("/assets/chunk-")) continue;
    const auto chunk = serve_asset(table, a.path);
    ASSERT_TRUE(chunk.has_value()) << a.path;
    EXPECT_NE(default_src.find(testing::sha256_source(chunk->bytes)), std::string::npos) << a.path;
  }
}

}  // namespace
}  // namespace tessary::app
