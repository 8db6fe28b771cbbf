/*
 * Pins which request paths may be sent, and shows that the part before the question mark is held
 * to stricter rules than the query.
 */
#include "api/path_screen.h"

#include <gtest/gtest.h>

namespace tessary::api {
namespace {

TEST(PathScreen, AcceptedPaths) {
  // Escapes and dot segments are harmless to the verdict inside a query. Names such as a..b and
  // .well-known merely contain dots.
  for (std::string_view path :
       {"/api/sync", "/", "/api/sends?x=%2e", "/api//x", "/api/x/", "/api/.well-known", "/api/a..b", "/api/x?q=a/../b",
        "/api/x?y=%2F%5C%00", "/api/ciphers/3f2504e0-4f89-11d3-9a0c-0305e82c3301"}) {
    EXPECT_TRUE(is_api_path_allowed(path)) << path;
  }
}

TEST(PathScreen, RefusedPaths) {
  // Blanks, # and backslash are refused in the query too. The NUL case passes its length, as the
  // view would otherwise end there.
  const std::string_view refused[] = {
      "api/sync",
      "",
      "//host/api",
      "?x=1",
      "/api/ciphers/%2E%2E/x",
      "/api/%2Fx",
      "/api/%00",
      "/api/%2e",
      "/api/%5C",
      "/api/%5c",
      "/api/./x",
      "/api/../x",
      "/api/x/..",
      "/..",
      "/.",
      "/api/x y",
      "/api/x?q=a b",
      "/api/x\t",
      "/api/x\xC2\xA0y",
      "/api/x?q=\xE3\x80\x80",
      "/api/x#frag",
      "/api/x?q=#",
      "/api\\x",
      "/api/x?q=\\",
      "/api/x\n",
      "/api/x\r\nHost: evil",
      std::string_view("/api/\0x", 7),
      "/api/\x7F",
      "/api/\xC2\x85",
      "/api/\xFF\xFE",
  };
  for (auto path : refused) {
    EXPECT_FALSE(is_api_path_allowed(path)) << path;
  }
}

}  // namespace
}  // namespace tessary::api
