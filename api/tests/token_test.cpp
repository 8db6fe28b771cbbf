#include "api/token.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "api/tests/api_fixture.h"

namespace tessary::api {
namespace {

// An answer holds both tokens: it is copied only through clone(), which copies
// into wiping texts.
static_assert(!std::is_copy_constructible_v<TokenResponse> && !std::is_copy_assignable_v<TokenResponse>);

using test::Reply;
using testing::ApiFixture;

constexpr const char* token_path = "/identity/connect/token";

class RefreshTest : public ApiFixture {
 protected:
  void SetUp() override {
    server.on("POST", token_path,
              Reply::text(200, R"({"access_token":"new-at","expires_in":3600,"refresh_token":"new-rt"})",
                          "application/json"));
  }
};

TEST_F(RefreshTest, RequestIsTheFormInOrderWithoutAuthorization) {
  auto answer = refresh_access_token(client, "r t+/=&é", std::nullopt);
  ASSERT_TRUE(answer.has_value()) << answer.error().message();
  EXPECT_EQ(answer->access_token, "new-at");
  EXPECT_EQ(answer->refresh_token, "new-rt");
  EXPECT_EQ(answer->expires_in, 3600);

  auto recorded = server.requests();
  ASSERT_EQ(recorded.size(), 1u);
  const auto& req = recorded[0];
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.target, token_path);
  EXPECT_EQ(req.body, "grant_type=refresh_token&refresh_token=r+t%2B%2F%3D%26%C3%A9&client_id=desktop");
  EXPECT_EQ(req.header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_FALSE(req.has_header("Authorization"));
  EXPECT_FALSE(req.has_header("X-Tenant-ID"));
  EXPECT_FALSE(req.has_header("X-Tenant-Slug"));
}

TEST_F(RefreshTest, TenantHeaderOnlyForANonEmptyTenant) {
  struct Case {
    std::optional<std::string_view> tenant;
    const char* header;  // nullptr: none
  };
  const Case cases[] = {
      {std::nullopt, nullptr},
      {"", nullptr},
      {"3F2504E0-4F89-11D3-9A0C-0305E82C3301", "X-Tenant-ID"},
      {"3f2504e0-4f89-11d3-9a0c-0305e82c3301", "X-Tenant-ID"},
      {"acme", "X-Tenant-Slug"},
      {"3f2504e0-4f89-11d3-9a0c-0305e82c330", "X-Tenant-Slug"},
  };
  for (const auto& c : cases) {
    server.clear_requests();
    ASSERT_TRUE(refresh_access_token(client, "rt", c.tenant).has_value());
    const auto req = server.requests().at(0);
    if (c.header == nullptr) {
      EXPECT_FALSE(req.has_header("X-Tenant-ID"));
      EXPECT_FALSE(req.has_header("X-Tenant-Slug"));
    } else {
      EXPECT_EQ(req.header(c.header), std::string(*c.tenant));
      EXPECT_FALSE(req.has_header(std::string_view(c.header) == "X-Tenant-ID" ? "X-Tenant-Slug" : "X-Tenant-ID"));
    }
  }
}

TEST_F(RefreshTest, RefusalsHaveTheirOwnMapping) {
  const std::string rate_text = "Muitas tentativas seguidas. Aguarde alguns minutos e tente de novo.";
  struct Case {
    unsigned status;
    std::string body;
    ApiError expected;
  };
  const Case cases[] = {
      {400, R"({"error":"invalid_grant"})", ApiError::unauthorized()},
      {401, R"({"error":"invalid_grant","error_description":"x"})", ApiError::unauthorized()},
      {500, R"({"error":"invalid_grant"})", ApiError::unauthorized()},
      {400, R"({"error":"invalid_client","error_description":"cliente desconhecido"})",
       ApiError::status(400, "invalid_client", "cliente desconhecido")},
      {401, "", ApiError::status(401, "", "Falha ao renovar a sessão")},
      {500, R"({"message":"boom"})", ApiError::status(500, "", "Falha ao renovar a sessão")},
      {502, "<html>bad gateway</html>", ApiError::status(502, "", "Falha ao renovar a sessão")},
      {429, R"({"error":"invalid_grant"})", ApiError::status(429, "RATE_LIMITED", rate_text)},
      {404, "", ApiError::status(404, "", "Falha ao renovar a sessão")},
  };
  for (const auto& c : cases) {
    server.once("POST", token_path, Reply::text(c.status, c.body, "application/json"));
    auto answer = refresh_access_token(client, "rt");
    ASSERT_FALSE(answer.has_value()) << c.status << " " << c.body;
    EXPECT_EQ(answer.error(), c.expected) << c.status << " " << c.body;
  }
}

TEST_F(RefreshTest, NoAnswerIsNetwork) {
  server.once("POST", token_path, Reply::dropped());
  auto answer = refresh_access_token(client, "rt");
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().kind(), ApiError::Kind::Network);
}

TEST(TokenResponseReader, ReadsEveryMember) {
  auto token = parse_token_response(R"({
        "access_token":"at","expires_in":-5,"refresh_token":"rt","Key":"2.k|k|k","PrivateKey":null,
        "Kdf":0,"KdfIterations":600000,"KdfMemory":null,"KdfParallelism":4,"TwoFactorToken":"rem",
        "tenant_id":"","tenant_slug":"acme","unknown":{"deep":[1,2]},"scope":"api"})");
  ASSERT_TRUE(token.has_value()) << token.error().message();
  TokenResponse expected{.access_token = crypto::SecretText("at"),
                         .expires_in = -5,
                         .refresh_token = crypto::SecretText("rt"),
                         .key = "2.k|k|k",
                         .private_key = std::nullopt,
                         .kdf = 0,
                         .kdf_iterations = 600000,
                         .kdf_memory = std::nullopt,
                         .kdf_parallelism = 4,
                         .two_factor_token = "rem",
                         .tenant_id = "",
                         .tenant_slug = "acme"};
  EXPECT_EQ(*token, expected);
}

TEST(TokenResponseReader, UnreadableAnswersAreDecodeErrors) {
  const std::string_view bad[] = {
      R"({"access_token":"at","expires_in":60})",
      R"({"access_token":"at","expires_in":"60","refresh_token":"rt"})",
      R"({"access_token":"at","expires_in":60.0,"refresh_token":"rt"})",
      R"({"access_token":"at","expires_in":60,"refresh_token":"rt","Key":5})",
      R"({"access_token":"at","expires_in":60,"refresh_token":"rt","Kdf":1.5})",
      R"({"access_token":"at","access_token":"b","expires_in":60,"refresh_token":"rt"})",
      R"({"access_token":"at","expires_in":9223372036854775808,"refresh_token":"rt"})",
      R"({"access_token":"at","expires_in":60,"refresh_token":"rt"} x)",
      "",
      "null",
  };
  for (auto text : bad) {
    auto token = parse_token_response(text);
    ASSERT_FALSE(token.has_value()) << text;
    EXPECT_EQ(token.error().kind(), ApiError::Kind::Decode) << text;
  }
  auto missing = parse_token_response(R"({"access_token":"at","expires_in":60})");
  EXPECT_NE(missing.error().detail().find("missing field `refresh_token`"), std::string::npos)
      << missing.error().detail();
}

TEST(TokenResponseReader, NullKdfAndMissingKeyAreAbsent) {
  auto token = parse_token_response(R"({"access_token":"a","expires_in":1,"refresh_token":"r","Kdf":null})");
  ASSERT_TRUE(token.has_value());
  EXPECT_FALSE(token->kdf.has_value());
  EXPECT_FALSE(token->key.has_value());
}

}  // namespace
}  // namespace tessary::api
