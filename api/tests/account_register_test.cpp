/*
 * Registers accounts against the scripted server and compares the recorded request body with an
 * exact text. The fixture supplies the server and client, SetUp scripts the answer, and each case
 * varies only the hint and the name. Comparing text instead of parsed JSON makes member order,
 * spacing and escaping part of the check.
 */
#include "api/account_register.h"

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "api/tests/api_fixture.h"

namespace tessary::api {
namespace {

using test::Reply;
using testing::ApiFixture;

class RegisterTest : public ApiFixture {
 protected:
  // This reply stays in place for all the cases of the test, which post one after another.
  void SetUp() override { server.on("POST", "/api/accounts/register", Reply::empty(201)); }
};

RegisterRequest request_with(std::optional<std::string_view> hint, std::string_view name) {
  // The fixed values reappear literally in each expected body, so a change here must be made there
  // too.
  return {.email = "ana@exemplo.com",
          .name = name,
          .master_password_hash = "aGFzaA==",
          .hint = hint,
          .key = "2.iv|ct|mac",
          .public_key = "MIIB/pub",
          .encrypted_private_key = "2.piv|pct|pmac",
          .kdf = 0,
          .kdf_iterations = 600000,
          .tenant_name = "Minha Empresa",
          .tenant_slug = "minha-empresa"};
}

// The server reads the body as it was always sent: members in this order,
// the hint only when there is one, texts escaped as JSON requires.
TEST_F(RegisterTest, TheBodyIsWrittenInItsOrderByteForByte) {
  // No hint leaves masterPasswordHint out, while an empty hint is still written as "". The last
  // case has quotes, a backslash, a newline and a tab escaped, but "ú" sent as plain UTF-8. In the
  // raw literals \n and \t are two characters each, as they are in the JSON.
  const struct {
    std::optional<std::string_view> hint;
    std::string_view name;
    std::string expected;
  } cases[] = {
      {std::nullopt, "Ana",
       R"({"email":"ana@exemplo.com","name":"Ana","masterPasswordHash":"aGFzaA==","key":"2.iv|ct|mac",)"
       R"("keys":{"publicKey":"MIIB/pub","encryptedPrivateKey":"2.piv|pct|pmac"},"kdf":0,"kdfIterations":600000,)"
       R"("tenantName":"Minha Empresa","tenantSlug":"minha-empresa"})"},
      {"", "Ana",
       R"({"email":"ana@exemplo.com","name":"Ana","masterPasswordHash":"aGFzaA==","masterPasswordHint":"",)"
       R"("key":"2.iv|ct|mac","keys":{"publicKey":"MIIB/pub","encryptedPrivateKey":"2.piv|pct|pmac"},)"
       R"("kdf":0,"kdfIterations":600000,"tenantName":"Minha Empresa","tenantSlug":"minha-empresa"})"},
      {"a cor \"azul\"\n", "Ana \\ Lúcia\t",
       R"({"email":"ana@exemplo.com","name":"Ana \\ Lúcia\t","masterPasswordHash":"aGFzaA==",)"
       R"("masterPasswordHint":"a cor \"azul\"\n","key":"2.iv|ct|mac",)"
       R"("keys":{"publicKey":"MIIB/pub","encryptedPrivateKey":"2.piv|pct|pmac"},"kdf":0,"kdfIterations":600000,)"
       R"("tenantName":"Minha Empresa","tenantSlug":"minha-empresa"})"},
  };
  for (const auto& c : cases) {
    auto sent = register_account(client, request_with(c.hint, c.name));
    ASSERT_TRUE(sent) << sent.error().message();
    EXPECT_EQ(sent->status, 201);
    const auto recorded = server.requests_to("POST", "/api/accounts/register");
    ASSERT_FALSE(recorded.empty());
    // The requests are not cleared between cases, so the last one recorded belongs to this case.
    EXPECT_EQ(recorded.back().body, c.expected);
    EXPECT_EQ(recorded.back().header("Content-Type"), "application/json");
  }
}

}  // namespace
}  // namespace tessary::api
