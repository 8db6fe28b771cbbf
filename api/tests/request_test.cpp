/*
 * Checks how API requests are built, sent and answered, mostly by calling request_json against the
 * fixture's server and reading what it recorded. The tests cover the headers derived from token
 * and tenant, the inputs that must stop a request before it leaves, and the reading of JSON
 * replies. The cipher calls and the form encoder, which needs no server, close the set.
 */
#include "api/request.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "api/tests/api_fixture.h"

namespace tessary::api {
namespace {

// The token reaches the Authorization header only as a wiping text: a plain
// std::string (a copy nobody wipes) does not compile as the token argument.
static_assert(std::is_invocable_v<decltype(&build_api_request), const ApiClient&, Method, std::string_view,
                                  const crypto::SecretText&, std::string_view>);
// Holds only while SecretText has no implicit conversion from std::string, since is_invocable
// considers implicit conversions of the arguments. The calls below therefore construct it
// explicitly.
static_assert(!std::is_invocable_v<decltype(&build_api_request), const ApiClient&, Method, std::string_view,
                                   const std::string&, std::string_view>);

using test::Reply;
using testing::ApiFixture;
using testing::LogCapture;

// Has to be well formed, because set_cipher_deleted checks the id before it sends.
constexpr std::string_view item_id = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";

class RequestTest : public ApiFixture {};

// Only the dashed 36-character form, in either letter case, goes out as X-Tenant-ID. Other texts,
// the empty one included, go out as X-Tenant-Slug, and the two headers never appear together.
TEST_F(RequestTest, TenantHeaderFollowsTheUuidTest) {
  struct Case {
    std::string tenant;
    std::string header;
  };
  const Case cases[] = {
      {"3F2504E0-4F89-11D3-9A0C-0305E82C3301", "X-Tenant-ID"},
      {"3f2504e0-4f89-11d3-9a0c-0305e82c3301", "X-Tenant-ID"},
      {"{3f2504e0-4f89-11d3-9a0c-0305e82c3301}", "X-Tenant-Slug"},
      {"3f2504e0-4f89-11d3-9a0c-0305e82c3301 ", "X-Tenant-Slug"},
      {"3f2504e04f8911d39a0c0305e82c3301", "X-Tenant-Slug"},
      {"acme-ltda", "X-Tenant-Slug"},
      {"", "X-Tenant-Slug"},
  };
  server.on("GET", "/api/sync", Reply::json(200, {{"ok", true}}));
  for (const auto& c : cases) {
    // Without this, recorded[0] would still be the first case's request.
    server.clear_requests();
    auto answer = request_json(client, Method::Get, "/api/sync", crypto::SecretText("tok-1"), c.tenant);
    ASSERT_TRUE(answer.has_value()) << answer.error().message();
    auto recorded = server.requests();
    ASSERT_EQ(recorded.size(), 1u);
    const auto& req = recorded[0];
    // HTTP drops the blanks around a field value on arrival.
    std::string sent = c.tenant;
    while (!sent.empty() && sent.back() == ' ') sent.pop_back();
    EXPECT_EQ(req.header(c.header), sent) << "tenant '" << c.tenant << "'";
    const char* other = c.header == "X-Tenant-ID" ? "X-Tenant-Slug" : "X-Tenant-ID";
    EXPECT_FALSE(req.has_header(other)) << c.tenant;
    EXPECT_EQ(req.header("Authorization"), "Bearer tok-1");
    EXPECT_EQ(req.header("User-Agent"), "TessaryDesktop/1.0.4");
  }
}

TEST_F(RequestTest, RefusedPathSendsNothingLogsOnceAndFailsAsNetwork) {
  // Must exist before the requests, so that it catches their log lines.
  LogCapture log("tessary_sync::api");
  for (std::string_view path : {"/api/../x", "/api/ciphers/%2E%2E/x", "/api/x y", "api/sync"}) {
    auto answer = request_json(client, Method::Get, path, crypto::SecretText("tok"), "");
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().kind(), ApiError::Kind::Network);
    EXPECT_TRUE(answer.error().message().starts_with("sem conexão com o servidor: ")) << answer.error().message();
  }
  EXPECT_EQ(server.request_count(), 0u);
  auto lines = log.lines();
  // Four refused paths give four lines. They are identical, so the refused path itself does not
  // get into the log.
  ASSERT_EQ(lines.size(), 4u);
  for (const auto& line : lines) {
    EXPECT_EQ(line, "tessary_sync::api: caminho da API recusado antes do envio");
  }
}

// A line break inside a value would end the header and let the rest pass as another one. Such a
// token or tenant makes the request fail before it is sent.
TEST_F(RequestTest, HeaderValuesWithControlCharactersAreNeverSent) {
  for (std::string_view token :
       {std::string_view("a\r\nX-Evil: 1"), std::string_view("a\nb"), std::string_view("a\0b", 3)}) {
    auto answer = request_json(client, Method::Get, "/api/sync", crypto::SecretText(token), "");
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().kind(), ApiError::Kind::Network);
  }
  // This tenant is not a UUID, so it would travel in X-Tenant-Slug; the rule is not limited to the
  // token.
  auto answer = request_json(client, Method::Get, "/api/sync", crypto::SecretText("tok"), "acme\r\nX: y");
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(server.request_count(), 0u);
}

// Tab is the one control character that HTTP permits inside a field value.
TEST_F(RequestTest, TabInsideAHeaderValueIsAllowed) {
  server.on("GET", "/api/sync", Reply::empty(204));
  auto answer = request_json(client, Method::Get, "/api/sync", crypto::SecretText("tok"), "a\tb");
  ASSERT_TRUE(answer.has_value()) << answer.error().message();
  EXPECT_EQ(server.requests().at(0).header("X-Tenant-Slug"), "a\tb");
}

// The four replies share one path and are served in the order registered, so the requests below
// have to keep that order.
TEST_F(RequestTest, JsonAnswers) {
  server.once("GET", "/api/x", Reply::empty(204));
  server.once("GET", "/api/x", Reply::text(200, "{\"a\":\n  [1, 2,]}", "application/json"));
  server.once("GET", "/api/x", Reply::json(200, {{"Id", "abc"}}));
  server.once("GET", "/api/x", Reply::text(200, std::string(200, '[') + std::string(200, ']')));

  auto empty = request_json(client, Method::Get, "/api/x", crypto::SecretText("tok"), "");
  ASSERT_TRUE(empty.has_value());
  // A 204 without a body succeeds as JSON null and is not treated as a parse error.
  EXPECT_TRUE(empty->is_null());

  auto broken = request_json(client, Method::Get, "/api/x", crypto::SecretText("tok"), "");
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().kind(), ApiError::Kind::Decode);
  // The stray comma stands after the line break, so the reported position has to count lines.
  EXPECT_NE(broken.error().detail().find(" at line 2 column "), std::string::npos) << broken.error().detail();
  EXPECT_TRUE(broken.error().message().starts_with("resposta inesperada do servidor: "));

  auto good = request_json(client, Method::Get, "/api/x", crypto::SecretText("tok"), "");
  ASSERT_TRUE(good.has_value());
  EXPECT_EQ((*good)["Id"], "abc");

  // These 200 nested arrays are valid JSON and are refused for their depth.
  auto deep = request_json(client, Method::Get, "/api/x", crypto::SecretText("tok"), "");
  ASSERT_FALSE(deep.has_value());
  EXPECT_EQ(deep.error().kind(), ApiError::Kind::Decode);
}

TEST_F(RequestTest, JsonBodyCarriesItsContentType) {
  server.on("POST", "/api/ciphers", Reply::json(200, {{"Id", "x"}}));
  auto answer = request_json(client, Method::Post, "/api/ciphers", crypto::SecretText("tok"), "",
                             nlohmann::json{{"name", "caf\xC3\xA9"}});
  ASSERT_TRUE(answer.has_value()) << answer.error().message();
  auto req = server.requests().at(0);
  EXPECT_EQ(req.header("Content-Type"), "application/json");
  // The accented letter goes out as its two UTF-8 bytes, not as an escape.
  EXPECT_EQ(req.body, "{\"name\":\"caf\xC3\xA9\"}");
}

// The last argument picks the end of the path: true gives delete, false gives restore. Both
// replies have no body, and a 200 is as good as a 204.
TEST_F(RequestTest, SetCipherDeletedPaths) {
  server.on("PUT", "/api/ciphers/" + std::string(item_id) + "/delete", Reply::empty(200));
  server.on("PUT", "/api/ciphers/" + std::string(item_id) + "/restore", Reply::empty(204));
  ASSERT_TRUE(set_cipher_deleted(client, crypto::SecretText("tok"), "acme", item_id, true).has_value());
  ASSERT_TRUE(set_cipher_deleted(client, crypto::SecretText("tok"), "acme", item_id, false).has_value());
  auto recorded = server.requests();
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_EQ(recorded[0].method, "PUT");
  EXPECT_EQ(recorded[0].path, "/api/ciphers/" + std::string(item_id) + "/delete");
  EXPECT_EQ(recorded[0].body, "");
  // Without a body there must be no content type either.
  EXPECT_FALSE(recorded[0].has_header("Content-Type"));
  EXPECT_EQ(recorded[1].path, "/api/ciphers/" + std::string(item_id) + "/restore");
}

TEST_F(RequestTest, SetCipherDeletedRefusesBadIdsWithoutSending) {
  // The form without dashes is refused here, although as a tenant it is accepted and sent as a
  // slug.
  for (std::string_view id : {"", "../sync", "3f2504e04f8911d39a0c0305e82c3301"}) {
    auto result = set_cipher_deleted(client, crypto::SecretText("tok"), "", id, true);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), ApiError::status(400, "INVALID_INPUT", "Identificador inválido"));
  }
  EXPECT_EQ(server.request_count(), 0u);
}

// Fields keep the order given. A space becomes a plus, so a real plus must be escaped as %2B. The
// tilde is escaped too, and the accented letter becomes two escapes, one for each UTF-8 byte.
TEST(FormEncode, FieldsInOrderWithFormEscaping) {
  const FormField fields[] = {
      {"grant_type", "refresh_token"}, {"refresh_token", "a b+c/d=e&f~\xC3\xA9"}, {"client_id", "desktop"}};
  EXPECT_EQ(form_encode(fields),
            "grant_type=refresh_token&refresh_token=a+b%2Bc%2Fd%3De%26f%7E%C3%A9&client_id=desktop");
}

}  // namespace
}  // namespace tessary::api
