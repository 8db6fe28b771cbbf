#include "api/response_body.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>

#include "api/request.h"

namespace tessary::api {
namespace {

// Feeds `limit`-bounded bodies chunk by chunk, as libcurl does, and checks
// that the buffer never holds more than the limit, that no growth copies more
// than half of it, and that the bytes arrive whole and in order.
TEST(ResponseBody, GrowsUpToTheLimitAndNeverPastIt) {
  struct Case {
    std::size_t limit;
    std::size_t chunk;
  };
  const Case cases[] = {{1000, 7},
                        {1000, 1000},
                        {1'000'000, 16'384},
                        {small_answer_max_bytes, 16'384},
                        {small_answer_max_bytes, 1},
                        {3 * small_answer_max_bytes + 5, 102'400}};
  for (const Case& c : cases) {
    SCOPED_TRACE("limit " + std::to_string(c.limit) + ", chunk " + std::to_string(c.chunk));
    std::string body;
    std::size_t largest_copy = 0;
    std::size_t sent = 0;
    for (;;) {
      std::string chunk(c.chunk, '\0');
      for (std::size_t i = 0; i < c.chunk; ++i) chunk[i] = static_cast<char>('a' + (sent + i) % 26);
      const char* before = body.data();
      const std::size_t size_before = body.size();
      if (!append_within_limit(body, chunk, c.limit)) {
        EXPECT_EQ(body.size(), size_before);
        EXPECT_GT(size_before + c.chunk, c.limit);
        break;
      }
      if (body.data() != before) largest_copy = std::max(largest_copy, size_before);
      sent += c.chunk;
      ASSERT_LE(body.capacity(), std::max<std::size_t>(c.limit, 15));
    }
    EXPECT_EQ(body.size(), sent);
    EXPECT_EQ(sent, c.limit / c.chunk * c.chunk);
    EXPECT_LE(largest_copy, c.limit / 2);
    for (std::size_t i = 0; i < body.size(); ++i) {
      ASSERT_EQ(body[i], static_cast<char>('a' + i % 26)) << "byte " << i;
    }
  }
}

TEST(ResponseBody, SmallAnswerCapCoversTheSignInAndAccountEndpointsOnly) {
  for (const char* path : {"/identity/connect/token", "/api/accounts/prelogin", "/api/accounts/profile",
                           "/api/two-factor", "/api/two-factor/get-authenticator", "/api/accounts/profile?x=1"}) {
    EXPECT_EQ(answer_limit_for(path), small_answer_max_bytes) << path;
  }
  for (const char* path : {"/api/sync", "/api/accounts/profiles", "/api/two-factor-other", "/identity/connect",
                           "/api/ciphers/1/attachment/2"}) {
    EXPECT_EQ(answer_limit_for(path), std::nullopt) << path;
  }
}

}  // namespace
}  // namespace tessary::api
