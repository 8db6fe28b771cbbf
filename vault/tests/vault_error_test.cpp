/*
 * Pins the exact debug text of VaultError, both for its own kinds and for API and login errors
 * nested inside it. A change to the wording, quoting or nesting of that text fails here.
 */
#include "vault/vault_error.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace tessary::vault {
namespace {

TEST(VaultErrorDebug, NamesTheKindWithWhatItCarries) {
  // The Conflict and TwoFactorRequired cases carry data, yet their expected text is the kind
  // alone, so printing that data would break the test.
  const std::vector<std::pair<VaultError, std::string>> cases = {
      {VaultError::wrong_password(), "WrongPassword"},
      {VaultError::invalid_input("Dê um nome ao item"), "InvalidInput(\"Dê um nome ao item\")"},
      {VaultError::api(api::ApiError::network("connection refused")), "Api(Network(\"connection refused\"))"},
      {VaultError::api(api::ApiError::status(400, "BAD_REQUEST", "pedido inválido")),
       "Api(Status(400, \"BAD_REQUEST\", \"pedido inválido\"))"},
      {VaultError::api(api::ApiError::unauthorized()), "Api(Unauthorized)"},
      {VaultError::api(api::ApiError::conflict(nlohmann::json{{"Name", "2.abc|def|ghi"}})), "Api(Conflict)"},
      {VaultError::login(api::LoginError{api::InvalidCredentials{"e-mail ou senha incorretos"}}),
       "Login(InvalidCredentials(\"e-mail ou senha incorretos\"))"},
      {VaultError::login(api::LoginError{api::TwoFactorRequired{{0, 1}, "a***@b.c"}}), "Login(TwoFactorRequired)"},
      {VaultError::login(api::LoginError{api::ApiError::decode("not json")}), "Login(Api(Decode(\"not json\")))"},
  };
  // EXPECT_EQ carries on after a mismatch, so one run reports every wrong text.
  for (const auto& [error, debug] : cases) EXPECT_EQ(error.debug(), debug);
}

}  // namespace
}  // namespace tessary::vault
