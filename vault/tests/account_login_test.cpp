/*
 * Runs login_with_password against a scripted HTTPS server and checks both the result and the
 * recorded requests. A login first asks prelogin for the key derivation settings, derives the
 * master key from them, then sends the password hash to the token endpoint. SetUp scripts a good
 * answer for both steps, and tests replace one of them to provoke a refusal. The last test carries
 * the result on through installation, a real store and an offline password check.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/request.h"
#include "crypto/symmetric.h"
#include "tests/support/account_server.h"
#include "vault/account.h"
#include "vault/tests/vault_fixture.h"

namespace tessary::vault {
namespace {

using test::Reply;

constexpr std::string_view password = "correct horse battery staple";
constexpr std::string_view email = "ana@example.com";
constexpr const char* token_path = "/identity/connect/token";

api::ApiClient client_for(const test::AccountServer& server) {
  api::HttpClientOptions options;
  options.ca_file = server.ca_file();
  return api::ApiClient::create(server.base_url(), options).value();
}

// The lowest iteration count accepted, since 99999 is refused below. It must equal the settings in
// SetUp's prelogin answer, or the hash and master key computed here would differ from those the
// login derives.
crypto::KdfConfig min_kdf() { return crypto::KdfConfig::from_params(0, 100000, std::nullopt, std::nullopt).value(); }

// Split a form body back into its (still encoded) fields.
std::vector<std::string> form_fields(const std::string& body) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // The bound includes body.size() so that a trailing '&' yields its empty last field: "a=1&"
  // gives "a=1" and "". The last pass sets end to the size, which moves start past it and ends the
  // loop.
  while (start <= body.size()) {
    auto end = body.find('&', start);
    if (end == std::string::npos) end = body.size();
    out.push_back(body.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

class AccountLoginTest : public ::testing::Test {
 protected:
  // Members are initialised in this order, and later ones use earlier ones: the client needs the
  // server's address, and the hash needs the master key.
  test::AccountServer server;
  api::ApiClient client = client_for(server);
  crypto::MasterKey master_key = crypto::derive_master_key(password, email, min_kdf()).value();
  crypto::SymmetricKey user_key = crypto::SymmetricKey::generate().value();
  std::string hash = std::string(crypto::hash_master_password(master_key, password).value().view());

  void SetUp() override {
    server.on("POST", "/api/accounts/prelogin", Reply::json(200, {{"Kdf", 0}, {"KdfIterations", 100000}}));
    server.on("POST", token_path, Reply::json(200, token_answer()));
  }
  nlohmann::json token_answer() {
    return {{"access_token", "at"},    {"expires_in", 3600},
            {"refresh_token", "rt-1"}, {"Key", crypto::wrap_user_key(user_key, master_key).value()},
            {"PrivateKey", nullptr},   {"Kdf", 0},
            {"KdfIterations", 100000}};
  }
  PasswordLogin login(std::optional<TwoFactor> two_factor = std::nullopt,
                      std::optional<std::string> tenant = std::nullopt) {
    // Leading spaces, capitals and a trailing U+2003 em space (E2 80 83 in UTF-8). All must go
    // before the key is derived, because the email is an input to it.
    return PasswordLogin{"  Ana@Example.COM\xE2\x80\x83",
                         crypto::SecureBuffer::copy_of(password),
                         std::move(tenant),
                         "dev-id-1",
                         "ESTAÇÃO",
                         std::move(two_factor)};
  }
  // The first token request since the last clear_requests(), so a test that logs in more than once
  // must clear in between. With none recorded, at(0) throws.
  test::RecordedRequest token_request() { return server.requests_to("POST", token_path).at(0); }
};

TEST_F(AccountLoginTest, SendsTheNormalisedEmailAndTheHashNeverThePassword) {
  auto result = login_with_password(client, login());
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(result->token.access_token, "at");
  EXPECT_EQ(std::string(result->master_password_hash.view()), hash);
  EXPECT_TRUE(result->master_key == master_key);
  EXPECT_EQ(result->kdf, min_kdf());

  EXPECT_EQ(server.requests_to("POST", "/api/accounts/prelogin").at(0).body, R"({"email":"ana@example.com"})");
  auto req = token_request();
  const api::FormField expected_fields[] = {
      {"grant_type", "password"},       {"username", "ana@example.com"}, {"password", hash},
      {"scope", "api offline_access"},  {"client_id", "desktop"},        {"deviceType", "6"},
      {"deviceIdentifier", "dev-id-1"}, {"deviceName", "ESTAÇÃO"}};
  EXPECT_EQ(req.body, api::form_encode(expected_fields));
  EXPECT_EQ(form_fields(req.body).size(), 8u);
  // Form encoding leaves plain letters as they are, so this word would be found even if the
  // password had been sent encoded.
  EXPECT_EQ(req.body.find("horse"), std::string::npos);
  EXPECT_FALSE(req.has_header("Authorization"));
  EXPECT_FALSE(req.has_header("X-Tenant-ID"));
  EXPECT_FALSE(req.has_header("X-Tenant-Slug"));
}

TEST_F(AccountLoginTest, SecondStepFields) {
  ASSERT_TRUE(login_with_password(client, login(TwoFactor{1, "  123456 \t", false})).has_value());
  auto without_remember = form_fields(token_request().body);
  // The eight basic fields plus provider and code, the code trimmed of its spaces and tab. The
  // remember field is left out when false, not sent as false; when true it becomes the eleventh.
  ASSERT_EQ(without_remember.size(), 10u);
  EXPECT_EQ(without_remember[8], "twoFactorProvider=1");
  EXPECT_EQ(without_remember[9], "twoFactorToken=123456");

  server.clear_requests();
  ASSERT_TRUE(login_with_password(client, login(TwoFactor{0, "654321", true})).has_value());
  auto with_remember = form_fields(token_request().body);
  ASSERT_EQ(with_remember.size(), 11u);
  EXPECT_EQ(with_remember[8], "twoFactorProvider=0");
  EXPECT_EQ(with_remember[10], "twoFactorRemember=true");
}

TEST_F(AccountLoginTest, TenantHeader) {
  struct Case {
    std::optional<std::string> tenant;
    const char* header;
  };
  // Only a full UUID, in either case, goes out as an id. The near misses are sent as slugs: a
  // hyphen one place late with the length still 36, one digit short at 35, and a last character
  // that is not hexadecimal. An empty tenant counts as none.
  const Case cases[] = {
      {"3F2504E0-4F89-11D3-9A0C-0305E82C3301", "X-Tenant-ID"},
      {"3f2504e0-4f89-11d3-9a0c-0305e82c3301", "X-Tenant-ID"},
      {"3f2504e04-f89-11d3-9a0c-0305e82c3301", "X-Tenant-Slug"},
      {"3f2504e0-4f89-11d3-9a0c-0305e82c330", "X-Tenant-Slug"},
      {"3f2504e0-4f89-11d3-9a0c-0305e82c330z", "X-Tenant-Slug"},
      {"acme", "X-Tenant-Slug"},
      {"", nullptr},
      {std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    server.clear_requests();
    ASSERT_TRUE(login_with_password(client, login(std::nullopt, c.tenant)).has_value());
    auto req = token_request();
    if (c.header == nullptr) {
      EXPECT_FALSE(req.has_header("X-Tenant-ID"));
      EXPECT_FALSE(req.has_header("X-Tenant-Slug"));
    } else {
      // The value is sent as typed; the first case keeps its capitals.
      EXPECT_EQ(req.header(c.header), *c.tenant);
    }
    // Pre-login never carries the tenant.
    auto pre = server.requests_to("POST", "/api/accounts/prelogin").at(0);
    EXPECT_FALSE(pre.has_header("X-Tenant-ID") || pre.has_header("X-Tenant-Slug"));
  }
}

TEST_F(AccountLoginTest, SettingsOutOfRangeStopBeforeTheTokenRequest) {
  for (nlohmann::json settings :
       {nlohmann::json{{"Kdf", 0}, {"KdfIterations", 99999}}, nlohmann::json{{"Kdf", 0}, {"KdfIterations", 10000001}},
        nlohmann::json{{"Kdf", 1}, {"KdfIterations", 3}, {"KdfMemory", 64}, {"KdfParallelism", 4}},
        nlohmann::json{{"Kdf", 7}, {"KdfIterations", 100000}}}) {
    // Replaces the standing prelogin answer for one request only, so each pass must script its
    // own.
    server.once("POST", "/api/accounts/prelogin", Reply::json(200, settings));
    auto result = login_with_password(client, login());
    ASSERT_FALSE(result.has_value()) << settings.dump();
    EXPECT_EQ(result.error().kind(), VaultErrorKind::Crypto) << settings.dump();
  }
  EXPECT_TRUE(server.requests_to("POST", token_path).empty());
}

TEST_F(AccountLoginTest, Refusals) {
  // Runs one login whose token request gets the given reply, while prelogin still answers as SetUp
  // arranged. The whole result is returned for the caller to inspect.
  auto kind_of = [&](Reply token_reply) {
    server.once("POST", token_path, std::move(token_reply));
    return login_with_password(client, login());
  };
  auto two_step = kind_of(Reply::json(400, {{"error", "invalid_grant"},
                                            {"TwoFactorProviders", {1}},
                                            {"TwoFactorProviders2", {{"1", {{"Email", "a***@example.com"}}}}}}));
  ASSERT_FALSE(two_step.has_value());
  ASSERT_EQ(two_step.error().kind(), VaultErrorKind::Login);
  EXPECT_EQ(*two_step.error().login_error(), (api::LoginError{api::TwoFactorRequired{{1}, "a***@example.com"}}));
  EXPECT_EQ(two_step.error().message(), "verificação em duas etapas necessária");

  auto denied = kind_of(Reply::json(403, {{"error", "tenant_access_denied"}, {"error_description", "sem acesso"}}));
  ASSERT_FALSE(denied.has_value());
  EXPECT_EQ(*denied.error().login_error(), (api::LoginError{api::TenantAccessDenied{"sem acesso"}}));

  auto choose = kind_of(Reply::json(400, {{"error", "tenant_selection_required"},
                                          {"memberships", {{{"slug", "a"}}, {{"slug", "b"}, {"name", "B"}}}}}));
  ASSERT_FALSE(choose.has_value());
  EXPECT_EQ(choose.error().login_error()->as<api::TenantSelectionRequired>().memberships.size(), 2u);

  // Every attempt dropped: a transport may resend once on a reused connection.
  server.on("POST", token_path, Reply::dropped());
  auto dropped = login_with_password(client, login());
  // A reply set with on() stays until replaced, so the good answer is put back by hand.
  server.on("POST", token_path, Reply::json(200, token_answer()));
  ASSERT_FALSE(dropped.has_value());
  ASSERT_EQ(dropped.error().kind(), VaultErrorKind::Login);
  EXPECT_EQ(dropped.error().login_error()->as<api::ApiError>().kind(), api::ApiError::Kind::Network);

  // Well-formed JSON with too few fields for a token answer: the failure is one of decoding, yet
  // still reported under Login.
  auto garbled = kind_of(Reply::text(200, R"({"access_token":"at"})", "application/json"));
  ASSERT_FALSE(garbled.has_value());
  ASSERT_EQ(garbled.error().kind(), VaultErrorKind::Login);
  EXPECT_EQ(garbled.error().login_error()->as<api::ApiError>().kind(), api::ApiError::Kind::Decode);

  // A failure in prelogin has kind Api, where the same dropped connection at the token step had
  // kind Login. This goes last because prelogin stays broken for the rest of the test.
  server.on("POST", "/api/accounts/prelogin", Reply::dropped());
  auto no_prelogin = login_with_password(client, login());
  ASSERT_FALSE(no_prelogin.has_value());
  ASSERT_EQ(no_prelogin.error().kind(), VaultErrorKind::Api);
  EXPECT_EQ(no_prelogin.error().api_error()->kind(), api::ApiError::Kind::Network);
}

TEST_F(AccountLoginTest, EndToEndOnARealStoreThenOfflineCheck) {
  testing::TempStore temp;
  auto result = login_with_password(client, login(std::nullopt, std::string("acme")));
  ASSERT_TRUE(result.has_value()) << result.error().message();
  auto installed = install_account_login(std::nullopt, *result,
                                         {.email = "  Ana@Example.COM ",
                                          .server_url = server.base_url() + "//",
                                          .tenant_slug = "acme",
                                          .device_identifier = "dev-id-1"},
                                         temp.store().clock());
  ASSERT_TRUE(installed.has_value()) << installed.error().message();
  ASSERT_TRUE(temp.store().save_profile(installed->profile).has_value());
  // The outer layer reports a store failure, the inner one a profile that was not found; hence the
  // double check and the double dereference.
  auto loaded = temp.store().get_profile(installed->profile.id);
  ASSERT_TRUE(loaded.has_value() && loaded->has_value());
  EXPECT_EQ(**loaded, installed->profile);
  EXPECT_EQ((*loaded)->server_url, server.base_url());

  // Needs only the stored profile and the password. Getting the same hash as the online login
  // shows that the email and the derivation settings survived installation and storage in the form
  // the key was derived from.
  auto hash = verify_master_password(**loaded, password);
  ASSERT_TRUE(hash.has_value()) << hash.error().message();
  EXPECT_EQ(std::string(hash->view()), std::string(result->master_password_hash.view()));

  auto wrong = verify_master_password(**loaded, "correct horse battery stapl");
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(wrong.error().kind(), VaultErrorKind::WrongPassword);
}

}  // namespace
}  // namespace tessary::vault
