#include "api/url_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tessary::api {
namespace {

TEST(NormalizeServerUrl, CleansAcceptedAddressesAndKeepsTheirSpelling) {
  struct Case {
    std::string input;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"https://conta.example.com", "https://conta.example.com"},
      {"  https://conta.example.com \t\n", "https://conta.example.com"},
      {"\u00a0\u2003https://conta.example.com\u3000", "https://conta.example.com"},  // Unicode White_Space
      {"https://conta.example.com/", "https://conta.example.com"},
      {"https://conta.example.com///", "https://conta.example.com"},
      {" https://conta.example.com// ", "https://conta.example.com"},
      {"HTTPS://Conta.Example.com", "HTTPS://Conta.Example.com"},
      {"https://conta.example.com:8443/base/", "https://conta.example.com:8443/base"},
      {"https://conta.example.com/a?b=c#d", "https://conta.example.com/a?b=c#d"},
      {"https://@conta.example.com", "https://@conta.example.com"},  // empty user info carries nothing
      {"http://localhost", "http://localhost"},
      {"http://localhost:8080/", "http://localhost:8080"},
      {"http://127.0.0.1:5000", "http://127.0.0.1:5000"},
      {"http://[::1]:5000/", "http://[::1]:5000"},
      {"HTTP://LOCALHOST", "HTTP://LOCALHOST"},
      // Refused.
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"///", std::nullopt},
      {" / / ", std::nullopt},
      {"conta.example.com", std::nullopt},
      {"http://conta.example.com", std::nullopt},
      {"http://127.0.0.2", std::nullopt},
      {"http://localhost.example.com", std::nullopt},
      {"ftp://conta.example.com", std::nullopt},
      {"wss://conta.example.com", std::nullopt},
      {"https://ana@conta.example.com", std::nullopt},
      {"https://ana:segredo@conta.example.com", std::nullopt},
      {"https://:segredo@conta.example.com", std::nullopt},
      {"https://", std::nullopt},
      {"https:conta.example.com", std::nullopt},
      {"https://:443", std::nullopt},
      {"https://conta.example.com:65536", std::nullopt},
      {"https://exa mple.com", std::nullopt},
      {"https://\u200bconta.example.com", std::nullopt},  // zero-width space is not White_Space
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_server_url(c.input), c.expected) << c.input;
}

TEST(NormalizeServerUrl, PortAtTheLimitPasses) {
  EXPECT_TRUE(normalize_server_url("https://h:65535"));
  EXPECT_TRUE(normalize_server_url("https://h:000443"));
}

TEST(IsLoopbackHttp, ComparesTheParsedHost) {
  struct Case {
    std::string url;
    bool loopback_http;
  };
  const Case cases[] = {
      {"http://localhost", true},
      {"http://LocalHost:1234/x", true},
      {"http://127.0.0.1", true},
      {"http://127.0.0.1:80", true},
      {"http://[::1]", true},
      {"http://[0:0:0:0:0:0:0:1]:9", true},
      {"Http://localhost", true},
      {"https://localhost", false},
      {"ws://localhost", false},
      {"http://127.0.0.2", false},
      {"http://[::2]", false},
      {"http://%6cocalhost", false},
      {"http://localhost.", false},
      {"http://localhost.example.org", false},
      {"http://127.0.0.1.example.org", false},
      {"http://127.0.0.1.example.org/x", false},
      {"http://example.com", false},
      {"localhost", false},
      {"http:localhost", false},
      {"", false},
      {"http://user@localhost", true},  // the address rule, not this one, refuses user info
  };
  for (const auto& c : cases) EXPECT_EQ(is_loopback_http(c.url), c.loopback_http) << c.url;
}

TEST(CheckServerUrl, PlainHttpOnlyToLoopbackAndOnlyWhenAllowed) {
  EXPECT_EQ(check_server_url("https://conta.example.com/api", false), "https");
  EXPECT_EQ(check_server_url("http://LOCALHOST:8080/api", true), "http");
  EXPECT_EQ(check_server_url("http://[0::1]:8080/api", true), "http");
  EXPECT_EQ(check_server_url("http://localhost:8080/api", false).error(), "o endereço do servidor precisa usar https");
  EXPECT_EQ(check_server_url("http://example.com/api", true).error(), "o endereço do servidor precisa usar https");
  EXPECT_EQ(check_server_url("https:///api", true).error(), "endereço do servidor inválido");
  EXPECT_EQ(check_server_url("not a url", true).error(), "endereço do servidor inválido");
}

TEST(IsLoopbackUrl, AnySchemeWithALoopbackHost) {
  EXPECT_TRUE(is_loopback_url("https://localhost:8443"));
  EXPECT_TRUE(is_loopback_url("http://127.0.0.1"));
  EXPECT_FALSE(is_loopback_url("https://example.com"));
  EXPECT_FALSE(is_loopback_url("mailto:localhost"));
}

}  // namespace
}  // namespace tessary::api
