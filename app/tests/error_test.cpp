/*
 * Pins the mapping from vault, API, store, crypto, file and login errors to the code, message and
 * optional details of an AppError. Most tests build a source error, send it through one of the
 * `from_` functions and compare the result with literal text. The same cause can arrive by several
 * roads, directly or wrapped in a vault or login error, and the tests fix where the roads agree
 * and where they differ. The last test covers the JSON form.
 */
#include "app/error.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace tessary::app {
namespace {

using nlohmann::json;

// Wraps a 409 answer carrying the given server code. The message stays constant, so that a test
// can see the code change while the text passes through untouched.
AppError status_error(std::string code) {
  return AppError::from_vault_error(
      vault::VaultError::api(api::ApiError::status(409, std::move(code), "Este é o último dono da organização")));
}

TEST(AppErrorApi, PassesThroughOnlyTheExactServerCodes) {
  for (const char* code :
       {"TENANT_MISMATCH", "POLICY_OWNER_ONLY", "ADMIN_RESET_NOT_ALLOWED", "ORG_USER_NOT_ACCEPTED", "CIPHER_READ_ONLY",
        "ORG_ROLE_NOT_ASSIGNABLE", "ORG_SELF_ELEVATION", "ORG_MEMBER_NOT_MANAGEABLE", "LAST_ORG_OWNER"}) {
    const AppError e = status_error(code);
    EXPECT_EQ(e.code, code);
    EXPECT_EQ(e.message, "Este é o último dono da organização");
  }
  // The comparison is exact: other case, a space at either end, a shortened code or an unlisted
  // one all become "API". The server's message is kept even then, so the user still reads the
  // specific reason.
  for (const char* code : {"last_org_owner", "LAST_ORG_OWNER ", " LAST_ORG_OWNER", "", "LAST_ORG", "RATE_LIMITED"}) {
    const AppError e = status_error(code);
    EXPECT_EQ(e.code, "API") << '"' << code << '"';
    EXPECT_EQ(e.message, "Este é o último dono da organização");
  }
}

// One API error with the code expected when it comes directly and the code expected when it is
// wrapped in a login failure. The message must be the same on both roads.
struct ApiRoadCase {
  api::ApiError error;
  const char* direct;
  const char* in_login;
  const char* message;
};

TEST(AppErrorApi, CodesByRoad) {
  // Only the unauthorized row differs by road: outside login it means an expired session, while
  // during login there is no session to expire, so it becomes "API". A code that is not on the
  // list, such as "HTTP" with status 500, also becomes "API", but "TENANT_MISMATCH" survives both
  // roads.
  const ApiRoadCase cases[] = {
      {api::ApiError::unauthorized(), "SESSION_EXPIRED", "API", "sessão expirada — entre novamente"},
      {api::ApiError::conflict(std::nullopt), "API", "API", "o item foi alterado em outro dispositivo"},
      {api::ApiError::not_found(), "API", "API", "não encontrado"},
      {api::ApiError::status(500, "HTTP", "falhou"), "API", "API", "falhou"},
      {api::ApiError::network("tempo esgotado"), "NETWORK", "NETWORK", "sem conexão com o servidor: tempo esgotado"},
      {api::ApiError::decode("x"), "API", "API", "resposta inesperada do servidor: x"},
      {api::ApiError::status(403, "TENANT_MISMATCH", "outro workspace"), "TENANT_MISMATCH", "TENANT_MISMATCH",
       "outro workspace"},
  };
  for (const auto& c : cases) {
    const AppError direct = AppError::from_vault_error(vault::VaultError::api(c.error));
    const AppError in_login = AppError::from_vault_error(vault::VaultError::login(api::LoginError{c.error}));
    EXPECT_EQ(direct.code, c.direct) << c.message;
    EXPECT_EQ(in_login.code, c.in_login) << c.message;
    EXPECT_EQ(direct.message, c.message);
    EXPECT_EQ(in_login.message, c.message);
    // The direct conversion and the one through a vault error must not drift apart, so the whole
    // objects are compared and not just their codes.
    EXPECT_EQ(AppError::from_api_error(c.error), direct);
    EXPECT_FALSE(direct.details || in_login.details);
  }
}

struct VaultCase {
  vault::VaultError error;
  const char* code;
  std::string message;
};

TEST(AppErrorVault, EveryKindHasItsCodeAndMessage) {
  // Some kinds carry their own text, which is shown as it is ("Dê um nome ao item"), some put a
  // fixed phrase before it ("banco de dados: locked"), and the rest have a fixed message. The
  // three store kinds share the code STORE and differ in the message alone.
  const VaultCase cases[] = {
      {vault::VaultError::wrong_password(), "WRONG_PASSWORD", "senha mestra incorreta"},
      {vault::VaultError::read_only("rede"), "READ_ONLY", "o cofre está somente leitura: rede"},
      {vault::VaultError::invalid_input("Dê um nome ao item"), "INVALID_INPUT", "Dê um nome ao item"},
      {vault::VaultError::not_found(), "NOT_FOUND", "item não encontrado"},
      {vault::VaultError::missing_org_key(), "MISSING_ORG_KEY", "chave da organização indisponível"},
      {vault::VaultError::org_key_changed(), "ORG_KEY_CHANGED",
       "A chave desta organização mudou no servidor. Confirme com o administrador da organização antes de aceitar a "
       "nova chave; até lá, nada novo é cifrado com ela"},
      {vault::VaultError::untrusted_key("chave não confere"), "UNTRUSTED_KEY", "chave não confere"},
      {vault::VaultError::crypto(crypto::CryptoError::invalid_mac()), "CRYPTO",
       "criptografia: " + crypto::CryptoError::invalid_mac().message()},
      {vault::VaultError::store(store::StoreError::config("sem caminho")), "STORE",
       "configuração do banco inválida: sem caminho"},
      {vault::VaultError::store(store::StoreError::corrupt("x")), "STORE", "dado corrompido no banco: x"},
      {vault::VaultError::store(store::StoreError::db("locked")), "STORE", "banco de dados: locked"},
  };
  for (const auto& c : cases) {
    const AppError e = AppError::from_vault_error(c.error);
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.message, c.message);
    EXPECT_FALSE(e.details.has_value());
  }
}

TEST(AppErrorVault, StoreAndCryptoByTheirRoads) {
  const auto config = store::StoreError::config("sem caminho");
  EXPECT_EQ(AppError::from_store_error(config), AppError::from_vault_error(vault::VaultError::store(config)));
  const auto mac = crypto::CryptoError::invalid_mac();
  EXPECT_EQ(AppError::from_crypto_error(mac), AppError::make("CRYPTO", mac.message()));
  // Wrapping matters for crypto errors: the vault road adds the prefix "criptografia: ", while the
  // direct conversion above keeps the bare message. Store errors come out equal by both roads.
  EXPECT_EQ(AppError::from_vault_error(vault::VaultError::crypto(mac)).message, "criptografia: " + mac.message());
  const auto io = AppError::from_io_error(std::make_error_code(std::errc::no_such_file_or_directory));
  EXPECT_EQ(io.code, "IO");
  // The cause in Portuguese, never the system's English.
  EXPECT_EQ(io.message, "o arquivo ou a pasta não existe");
}

// Sends a login reason through the vault wrapper. The reason is a variant, so callers can pass any
// of its alternatives directly.
AppError login_error(api::LoginError::Reason reason) {
  return AppError::from_vault_error(vault::VaultError::login(api::LoginError{std::move(reason)}));
}

TEST(AppErrorLogin, TableAndDetails) {
  EXPECT_EQ(login_error(api::EmailNotVerified{}),
            AppError::make("EMAIL_NOT_VERIFIED", "confirme seu e-mail antes de entrar"));
  // The server's own text is the message here, unlike EmailNotVerified and SsoRequired, which
  // carry none and get a fixed sentence.
  EXPECT_EQ(login_error(api::InvalidCredentials{"E-mail ou senha incorretos"}),
            AppError::make("INVALID_CREDENTIALS", "E-mail ou senha incorretos"));
  EXPECT_EQ(login_error(api::TenantAccessDenied{"sem acesso"}), AppError::make("TENANT_ACCESS_DENIED", "sem acesso"));
  EXPECT_EQ(login_error(api::SsoRequired{}), AppError::make("SSO_REQUIRED", "este workspace exige login por SSO"));

  const AppError two = login_error(api::TwoFactorRequired{{0, 1}, "a***@x.com"});
  EXPECT_EQ(two.code, "TWO_FACTOR_REQUIRED");
  EXPECT_EQ(two.message, "verificação em duas etapas necessária");
  // Comparing the dumped text pins the exact bytes. The JSON library sorts object keys, so "code",
  // "details", "message" come out in that order whatever the order of insertion.
  EXPECT_EQ(two.serialize().dump(),
            R"({"code":"TWO_FACTOR_REQUIRED","details":{"emailHint":"a***@x.com","providers":[0,1]},)"
            R"("message":"verificação em duas etapas necessária"})");
  // With no hint and no providers both keys are still present, as null and an empty list, so a
  // reader of the details need not test for missing keys.
  EXPECT_EQ(login_error(api::TwoFactorRequired{{}, std::nullopt}).details,
            json::parse(R"({"emailHint":null,"providers":[]})"));

  // The second member of the membership is its name; left unset, it is written as null and not
  // omitted.
  const AppError tenants = login_error(api::TenantSelectionRequired{{{"id-1", std::nullopt, "acme"}}});
  EXPECT_EQ(tenants.code, "TENANT_SELECTION_REQUIRED");
  EXPECT_EQ(tenants.message, "escolha o workspace");
  EXPECT_EQ(tenants.details->dump(), R"({"memberships":[{"id":"id-1","name":null,"slug":"acme"}]})");
  EXPECT_EQ(login_error(api::TenantSelectionRequired{}).details, json::parse(R"({"memberships":[]})"));
}

TEST(AppErrorSerialize, DetailsOnlyWhenPresent) {
  // Without details the key is left out altogether and not written as null.
  EXPECT_EQ(AppError::make("LOCKED", "O cofre está bloqueado").serialize().dump(),
            R"({"code":"LOCKED","message":"O cofre está bloqueado"})");
  AppError with = AppError::make("X", "y");
  // An empty array is still a present value, so it is written. Presence decides here, not
  // emptiness.
  with.details = json::array();
  EXPECT_EQ(with.serialize().dump(), R"({"code":"X","details":[],"message":"y"})");
}

}  // namespace
}  // namespace tessary::app
