#include "api/product_version.h"

#include <gtest/gtest.h>

#include "api/http_client.h"

namespace tessary::api {
namespace {

// A client without a User-Agent of its own names the build's version.
TEST(ProductVersion, TheDefaultUserAgentNamesTheBuildsVersion) {
  EXPECT_FALSE(product_version().empty());
  EXPECT_EQ(default_user_agent(), "TessaryDesktop/" + std::string(product_version()));
  EXPECT_EQ(HttpClientOptions{}.user_agent, default_user_agent());
}

}  // namespace
}  // namespace tessary::api
