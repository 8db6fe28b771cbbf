/*
 * Checks the interface files built into the program by following the page as a browser would. The
 * page is served first, the script and style sheet addresses are read out of its markup, and those
 * are served from the same table. The page's policy is then compared with a hash of the script
 * bytes actually served.
 */
#include "app/embedded_assets.h"

#include <regex>

#include <gtest/gtest.h>

#include "app/manifest.h"
#include "app/tests/sha256_source.h"

namespace tessary::app {
namespace {

TEST(EmbeddedInterface, HoldsThePageItsScriptAndItsStyleSheet) {
  const auto& table = embedded_asset_table();
  ASSERT_EQ(table.assets.size(), 3u);
  const auto page = serve_asset(table, "/index.html");
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->media_type, "text/html");
  std::smatch script;
  std::smatch style;
  // The backslash before the last quote keeps `)"` from ending the raw string early; the regex
  // still matches a plain quote. The match points into `page->bytes`, so `page` must outlive it.
  ASSERT_TRUE(std::regex_search(page->bytes, script, std::regex(R"(src="(/assets/index-[^"]+\.js)\")")));
  ASSERT_TRUE(std::regex_search(page->bytes, style, std::regex(R"(href="(/assets/index-[^"]+\.css)\")")));
  const auto js = serve_asset(table, script[1].str());
  const auto css = serve_asset(table, style[1].str());
  ASSERT_TRUE(js.has_value());
  ASSERT_TRUE(css.has_value());
  EXPECT_EQ(js->media_type, "text/javascript");
  EXPECT_EQ(css->media_type, "text/css");
  // Strictly smaller: an asset that compression does not shrink fails here.
  for (const auto& a : table.assets) EXPECT_LT(a.compressed.size(), a.served_size) << a.path;
}

TEST(EmbeddedInterface, PagePolicyCarriesTheHashOfTheServedScript) {
  const auto& table = embedded_asset_table();
  const auto page = serve_asset(table, "/index.html");
  ASSERT_TRUE(page.has_value());
  std::smatch script;
  ASSERT_TRUE(std::regex_search(page->bytes, script, std::regex(R"(src="(/assets/index-[^"]+\.js)\")")));
  const auto js = serve_asset(table, script[1].str());
  ASSERT_TRUE(js.has_value());
  const auto policy = page_policy(content_security_policy(), table, "/index.html");
  // The hash is taken from the served bytes, after any unpacking, because those are what a browser
  // hashes. A policy with another hash would not match the script.
  EXPECT_TRUE(policy.starts_with("default-src 'self' " + testing::sha256_source(js->bytes) + "; img-src")) << policy;
}

}  // namespace
}  // namespace tessary::app
