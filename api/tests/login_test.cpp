/*
 * Checks three steps around signing in: turning a refused token request into a typed error, asking
 * for the key derivation settings, and naming the computer. The first two work on replies served
 * by the fixture's server, so real responses pass through the code. Login errors are fetched with
 * send_request and then mapped, while prelogin sends and reads in one call. The device name needs
 * no server and is compared with what uname reports.
 */
#include "api/login.h"

#include <sys/utsname.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/request.h"
#include "api/tests/api_fixture.h"

namespace tessary::api {
namespace {

using test::Reply;
using testing::ApiFixture;

class LoginErrors : public ApiFixture {
 protected:
  // The reply is registered for one request and used up by the next line, so cases cannot see each
  // other's answers. EXPECT is used because ASSERT needs a function that returns void.
  LoginError map(unsigned status, std::string body) {
    server.once("POST", "/identity/connect/token", Reply::text(status, std::move(body), "application/json"));
    auto response = send_request(new_api_request(client, Method::Post, "/identity/connect/token"));
    EXPECT_TRUE(response.has_value());
    return map_login_error(*response);
  }
};

// The cases also fix which sign wins when several are present: status 429 outranks an
// invalid_grant body, and a TwoFactorProviders array outranks the credentials error.
TEST_F(LoginErrors, EveryRefusal) {
  struct Case {
    unsigned status;
    std::string body;
    LoginError expected;
    // Checked apart from the value, because kinds such as SsoRequired are built without a text and
    // still have to produce one.
    std::string text;
  };
  const std::string rate = "Muitas tentativas de entrar. Aguarde alguns minutos e tente de novo.";
  // Known descriptions are matched exactly: `Invalid credentials` is translated, while the
  // lower-case spelling is passed on as it came. An empty TwoFactorProviders array still asks for
  // the second step, but null counts as absent. The hint comes from the Email of entry 1: a number
  // gives none, an empty text stays empty. A membership without a slug spoils the whole answer,
  // which then becomes the generic HTTP error, as does a body that is not JSON. An empty error
  // code is kept as empty and not replaced by HTTP.
  const Case cases[] = {
      {429, R"({"error":"invalid_grant"})", {ApiError::status(429, "RATE_LIMITED", rate)}, rate},
      {400,
       R"({"error":"invalid_grant","error_description":"Invalid two-factor token"})",
       {InvalidCredentials{"Código de verificação inválido"}},
       "Código de verificação inválido"},
      {400,
       R"({"error":"invalid_grant","error_description":"Invalid credentials"})",
       {InvalidCredentials{"E-mail ou senha mestra incorretos"}},
       "E-mail ou senha mestra incorretos"},
      {400,
       R"({"error":"invalid_grant","error_description":"Email and password required"})",
       {InvalidCredentials{"E-mail ou senha mestra incorretos"}},
       "E-mail ou senha mestra incorretos"},
      {400,
       R"({"error":"invalid_grant"})",
       {InvalidCredentials{"E-mail ou senha mestra incorretos"}},
       "E-mail ou senha mestra incorretos"},
      {400,
       R"({"error":"invalid_grant","error_description":"invalid credentials"})",
       {InvalidCredentials{"invalid credentials"}},
       "invalid credentials"},
      {400,
       R"({"error":"invalid_grant","TwoFactorProviders":[0,1],"TwoFactorProviders2":{"1":{"Email":"j***@x.com"}}})",
       {TwoFactorRequired{{0, 1}, "j***@x.com"}},
       "verificação em duas etapas necessária"},
      {400,
       R"({"error":"invalid_grant","TwoFactorProviders":[1]})",
       {TwoFactorRequired{{1}, std::nullopt}},
       "verificação em duas etapas necessária"},
      {400,
       R"({"error":"invalid_grant","TwoFactorProviders":[1],"TwoFactorProviders2":{"1":{"Email":5}}})",
       {TwoFactorRequired{{1}, std::nullopt}},
       "verificação em duas etapas necessária"},
      {400,
       R"({"error":"invalid_grant","TwoFactorProviders":[1],"TwoFactorProviders2":{"1":{"Email":""}}})",
       {TwoFactorRequired{{1}, ""}},
       "verificação em duas etapas necessária"},
      {400,
       R"({"error":"invalid_grant","TwoFactorProviders":null})",
       {InvalidCredentials{"E-mail ou senha mestra incorretos"}},
       "E-mail ou senha mestra incorretos"},
      {400,
       R"({"error":"invalid_grant","TwoFactorProviders":[]})",
       {TwoFactorRequired{{}, std::nullopt}},
       "verificação em duas etapas necessária"},
      {400, R"({"error":"tenant_selection_required"})", {TenantSelectionRequired{}}, "escolha o workspace"},
      {400,
       R"({"error":"tenant_selection_required","memberships":[{"id":"1","slug":"a","name":"A"},{"slug":"b"}]})",
       {TenantSelectionRequired{{Membership{"1", "A", "a"}, Membership{std::nullopt, std::nullopt, "b"}}}},
       "escolha o workspace"},
      {400,
       R"({"error":"tenant_selection_required","memberships":[{"id":"1"}]})",
       {ApiError::status(400, "HTTP", "Erro 400 no login")},
       "Erro 400 no login"},
      {403, R"({"error":"tenant_access_denied"})", {TenantAccessDenied{""}}, ""},
      {403,
       R"({"error":"tenant_access_denied","error_description":"sem acesso"})",
       {TenantAccessDenied{"sem acesso"}},
       "sem acesso"},
      {400, R"({"error":"email_not_verified"})", {EmailNotVerified{}}, "confirme seu e-mail antes de entrar"},
      {400, R"({"error":"sso_required"})", {SsoRequired{}}, "este workspace exige login por SSO"},
      {400,
       R"({"error":"SSO_REQUIRED"})",
       {ApiError::status(400, "SSO_REQUIRED", "Erro 400 no login")},
       "Erro 400 no login"},
      {500, "<html>oops</html>", {ApiError::status(500, "HTTP", "Erro 500 no login")}, "Erro 500 no login"},
      {403, R"({"error":"weird"})", {ApiError::status(403, "weird", "Erro 403 no login")}, "Erro 403 no login"},
      {403, R"({"error":"weird","error_description":"d"})", {ApiError::status(403, "weird", "d")}, "d"},
      {403, R"({"error":""})", {ApiError::status(403, "", "Erro 403 no login")}, "Erro 403 no login"},
      {400,
       R"({"message":"only a message"})",
       {ApiError::status(400, "HTTP", "Erro 400 no login")},
       "Erro 400 no login"},
  };
  for (const auto& c : cases) {
    LoginError got = map(c.status, c.body);
    EXPECT_EQ(got, c.expected) << c.status << " " << c.body;
    // For TenantAccessDenied without a description the expected message is empty, with no default
    // put in its place.
    EXPECT_EQ(got.message(), c.text) << c.status << " " << c.body;
  }
}

class Prelogin : public ApiFixture {};

TEST_F(Prelogin, SendsTheEmailAndReadsTheSettings) {
  server.on("POST", "/api/accounts/prelogin",
            Reply::json(200, {{"Kdf", 0}, {"KdfIterations", 600000}, {"KdfMemory", 64}, {"KdfParallelism", 4}}));
  auto answer = prelogin(client, "ana@example.com");
  ASSERT_TRUE(answer.has_value()) << answer.error().message();
  EXPECT_EQ(*answer, (PreloginResponse{0, 600000, 64, 4}));
  auto req = server.requests().at(0);
  // The whole text is compared, so an additional member in the request would fail the test.
  EXPECT_EQ(req.body, R"({"email":"ana@example.com"})");
  EXPECT_EQ(req.header("Content-Type"), "application/json");
  // There is no token or chosen tenant before login, so none of these headers may appear.
  EXPECT_FALSE(req.has_header("Authorization"));
  EXPECT_FALSE(req.has_header("X-Tenant-Slug"));
  EXPECT_FALSE(req.has_header("X-Tenant-ID"));
}

// The body alone decides. A 400 with usable settings counts as an answer, and the 404 fails only
// because its HTML does not parse.
TEST_F(Prelogin, AnswersAreReadWhateverTheirStatus) {
  struct Case {
    unsigned status;
    std::string body;
    std::optional<PreloginResponse> expected;
    // Part of the error detail to look for. An empty text is found in any detail, so the empty
    // body case checks only the error's kind.
    std::string detail_part;
  };
  // A null KdfMemory reads like a missing one. 1e5 is a whole number in value, but its notation
  // makes it floating point, so it is refused as a type. 9223372036854775808 is 2 to the 63rd, one
  // more than a signed 64-bit integer holds. Repeated fields and text after the object are errors
  // too.
  const Case cases[] = {
      {200, R"({"Kdf":0,"KdfIterations":100000})", PreloginResponse{0, 100000, std::nullopt, std::nullopt}, ""},
      {400, R"({"Kdf":0,"KdfIterations":100000,"KdfMemory":null})",
       PreloginResponse{0, 100000, std::nullopt, std::nullopt}, ""},
      {200, R"({"Kdf":0})", std::nullopt, "missing field `KdfIterations`"},
      {404, "<html>not here</html>", std::nullopt, "line 1"},
      {200, R"({"Kdf":0,"KdfIterations":"100000"})", std::nullopt, "invalid type"},
      {200, R"({"Kdf":0,"KdfIterations":1e5})", std::nullopt, "invalid type"},
      {200, R"({"Kdf":0,"KdfIterations":9223372036854775808})", std::nullopt, "i64"},
      {200, R"({"Kdf":0,"Kdf":1,"KdfIterations":5})", std::nullopt, "duplicate field `Kdf`"},
      {200, R"({"Kdf":0,"KdfIterations":5} {})", std::nullopt, "trailing characters"},
      {200, "", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    server.once("POST", "/api/accounts/prelogin", Reply::text(c.status, c.body, "application/json"));
    auto answer = prelogin(client, "a@b.c");
    if (c.expected) {
      ASSERT_TRUE(answer.has_value()) << c.body << ": " << answer.error().message();
      EXPECT_EQ(*answer, *c.expected);
    } else {
      ASSERT_FALSE(answer.has_value()) << c.body;
      EXPECT_EQ(answer.error().kind(), ApiError::Kind::Decode) << c.body;
      EXPECT_NE(answer.error().detail().find(c.detail_part), std::string::npos) << answer.error().detail();
    }
  }
}

// A connection dropped without a reply must be told apart from an unreadable reply, which is a
// Decode error above.
TEST_F(Prelogin, NoAnswerIsNetwork) {
  server.once("POST", "/api/accounts/prelogin", Reply::dropped());
  auto answer = prelogin(client, "a@b.c");
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().kind(), ApiError::Kind::Network);
}

TEST(DeviceName, IsTheHostNameWhenItReads) {
  // A missing, empty or invalid UTF-8 name falls back to Computador; the byte 0xFF cannot occur in
  // UTF-8. Accented names pass unchanged.
  const std::vector<std::pair<std::optional<std::string_view>, std::string>> cases = {
      {std::nullopt, "Computador"}, {"", "Computador"},        {"estacao-01", "estacao-01"},
      {"ESTAÇÃO-01", "ESTAÇÃO-01"}, {"bad\xFF", "Computador"},
  };
  for (const auto& [host, name] : cases) EXPECT_EQ(device_name_from(host), name) << host.value_or("(none)");

  // The machine's own name, not a fixed text: computers are told apart.
  struct utsname names {};
  ASSERT_EQ(::uname(&names), 0);
  // The expected name goes through the same filter, so the test also holds on a machine whose host
  // name is empty or unreadable.
  EXPECT_EQ(device_name(), device_name_from(std::string_view(names.nodename)));
  ::setenv("COMPUTERNAME", "OUTRO-NOME", 1);
  // Setting the COMPUTERNAME variable must change nothing: the name comes from the host, not from
  // the environment.
  EXPECT_EQ(device_name(), device_name_from(std::string_view(names.nodename)));
  ::unsetenv("COMPUTERNAME");
}

}  // namespace
}  // namespace tessary::api
