#include "clients/org_client.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/api_client.h"
#include "api/request.h"
#include "crypto/org_keys.h"
#include "crypto/symmetric_key.h"
#include "store/records.h"
#include "tests/support/account_server.h"
#include "vault/session.h"

namespace tessary::clients::org_client_test {
namespace {

using nlohmann::json;
using tessary::test::Reply;

constexpr const char* kGone = "Não encontrada (talvez já tenha sido excluída em outro dispositivo)";

TEST(OrgRequest, RefusalsGetTheirPortugueseTexts) {
  tessary::test::AccountServer server{tessary::test::AccountServerOptions{.tls = false}};
  auto client = api::ApiClient::create(server.base_url()).value();
  struct Case {
    const char* name;
    Reply reply;
    api::ApiError::Kind kind;
    std::uint16_t status;
    std::string code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"not found", Reply::json(404, json{{"error", "x"}}), api::ApiError::Kind::Status, 404, "NOT_FOUND", kGone},
      {"owner role", Reply::json(403, json{{"error", "FORBIDDEN_X"}, {"message", "Owner role required"}}),
       api::ApiError::Kind::Status, 403, "FORBIDDEN_X", "Só o Owner da organização pode fazer isso"},
      {"permissions", Reply::json(403, json{{"error", "E"}, {"message", "Insufficient permissions"}}),
       api::ApiError::Kind::Status, 403, "E",
       "Seu papel não permite esta ação (é preciso ser Owner ou Admin da organização e do workspace)"},
      {"other letter case", Reply::json(403, json{{"error", "E"}, {"message", "insufficient permissions"}}),
       api::ApiError::Kind::Status, 403, "E", "insufficient permissions"},
      {"full stop", Reply::json(403, json{{"error", "E"}, {"message", "Owner role required."}}),
       api::ApiError::Kind::Status, 403, "E", "Owner role required."},
      {"only 403", Reply::json(400, json{{"error", "E"}, {"message", "Insufficient permissions"}}),
       api::ApiError::Kind::Status, 400, "E", "Insufficient permissions"},
      {"unauthorized stays", Reply::empty(401), api::ApiError::Kind::Unauthorized, 0, "", ""},
  };
  for (const Case& c : cases) {
    server.once("DELETE", "/api/organizations/x", c.reply);
    auto request =
        api::build_api_request(client, api::Method::Delete, "/api/organizations/x", crypto::SecretText("tok"), "acme");
    auto answer = map_org_api_error(request);
    ASSERT_FALSE(answer) << c.name;
    EXPECT_EQ(answer.error().kind(), c.kind) << c.name;
    if (c.kind != api::ApiError::Kind::Status) continue;
    EXPECT_EQ(answer.error().http_status(), c.status) << c.name;
    EXPECT_EQ(answer.error().code(), c.code) << c.name;
    EXPECT_EQ(answer.error().detail(), c.message) << c.name;
  }
  server.once("DELETE", "/api/organizations/x", Reply::empty(204));
  auto ok = map_org_api_error(
      api::build_api_request(client, api::Method::Delete, "/api/organizations/x", crypto::SecretText("t"), "a"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 204);
  EXPECT_EQ(server.requests_to("DELETE", "/api/organizations/x").back().header("Authorization"), "Bearer t");
}

TEST(OrgAnswer, CreatedIdIsTheExactStringMember) {
  EXPECT_EQ(read_org_id(json{{"Id", "abc"}, {"id", "other"}}).value(), "abc");
  EXPECT_EQ(read_org_id(json{{"Id", ""}}).value(), "");
  for (const json& bad : {json{{"id", "abc"}}, json{{"Id", 5}}, json::array({"Id"}), json(nullptr)}) {
    auto id = read_org_id(bad);
    ASSERT_FALSE(id) << bad.dump();
    EXPECT_EQ(id.error(), api::ApiError::decode("resposta sem Id")) << bad.dump();
  }
}

TEST(OrgAnswer, StringFieldFallsBackToDataOnlyWithoutTheMember) {
  struct Case {
    json value;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {json{{"PublicKey", "top"}, {"data", {{"PublicKey", "inner"}}}}, "top"},
      {json{{"PublicKey", ""}, {"data", {{"PublicKey", "inner"}}}}, std::nullopt},
      {json{{"PublicKey", nullptr}, {"data", {{"PublicKey", "inner"}}}}, std::nullopt},
      {json{{"data", {{"PublicKey", "inner"}}}}, "inner"},
      {json{{"data", {{"PublicKey", 3}}}}, std::nullopt},
      {json::array(), std::nullopt},
  };
  for (const Case& c : cases) {
    auto found = json_string_field(c.value, "PublicKey");
    EXPECT_EQ(found ? std::optional<std::string>(*found) : std::nullopt, c.expected) << c.value.dump();
  }
}

constexpr const char* kKnown = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kChanged = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
constexpr const char* kNoKey = "16fd2706-8baf-433b-82eb-8c7fada847da";
constexpr const char* kInvited = "886313e1-3b8a-5372-9b90-0c9aee199e5d";
constexpr const char* kStranger = "a8098c1a-f86e-11da-bd1a-00112444be1e";

TEST(EnrolmentScreening, EachCandidateMeetsTheFirstRuleThatApplies) {
  store::Profile profile;
  profile.id = "p";
  auto session = vault::VaultSession::create(profile, crypto::SymmetricKey::generate().value());
  const auto wrapped = [&](const crypto::SymmetricKey& key) {
    return crypto::wrap_key_b64(key, session->user_key()).value();
  };
  const auto key = crypto::SymmetricKey::generate().value();
  const auto old_key = crypto::SymmetricKey::generate().value();
  const std::vector<store::OrganizationRecord> orgs = {
      {"p", kKnown, "A", wrapped(key), 0, 2},
      {"p", kChanged, "B", wrapped(key), 0, 2},
      {"p", kNoKey, "C", "2.bad|bad|bad", 0, 2},
      {"p", kInvited, "D", wrapped(key), 2, 1},
  };
  const std::vector<store::OrgKeyPin> pins = {{kChanged, wrapped(old_key), false}};
  (void)session->install_org_keys(orgs, pins);
  ASSERT_TRUE(session->org_key_changed(kChanged));

  std::string upper = kKnown;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const json answer{
      {"data",
       {json{{"OrgId", upper}, {"OrgPublicKey", "PK"}},
        json{{"OrgId", "{0f8fad5b-d9cb-469f-a165-70867728950e}"}, {"OrgPublicKey", "PK"}},
        json{{"OrgId", "0f8fad5bd9cb469fa16570867728950e"}, {"OrgPublicKey", "PK"}},
        json{{"OrgId", std::string("urn:uuid:") + kKnown}, {"OrgPublicKey", "PK"}}, json{{"OrgId", kStranger}},
        json{{"OrgId", kStranger}, {"OrgPublicKey", "PK"}}, json{{"OrgId", kInvited}, {"OrgPublicKey", "PK"}},
        json{{"OrgId", kChanged}, {"OrgPublicKey", "PK"}}, json{{"OrgId", kNoKey}, {"OrgPublicKey", "PK"}},
        json("not an object")}}};
  const EnrolmentCheck check = verify_org_public_key(*session, orgs, answer);
  const std::vector<EnrolmentCheck::Accepted> accepted = {{kKnown, "PK"}};
  EXPECT_EQ(check.accepted, accepted);
  const std::vector<EnrolmentCheck::Refused> refused = {
      {"{0f8fad5b-d9cb-469f-a165-70867728950e}", "identificador inválido"},
      {"0f8fad5bd9cb469fa16570867728950e", "identificador inválido"},
      {std::string("urn:uuid:") + kKnown, "identificador inválido"},
      {kStranger, "sem chave pública"},
      {kStranger, "organização desconhecida neste cofre"},
      {kInvited, "membro ainda não confirmado na organização"},
      {kChanged, "a chave da organização mudou no servidor"},
      {kNoKey, "chave da organização indisponível"},
      {"", "identificador inválido"},
  };
  EXPECT_EQ(check.refused, refused);

  for (const json& empty :
       {json::object(), json{{"data", json::object()}}, json{{"Data", answer["data"]}}, json::array()}) {
    const EnrolmentCheck none = verify_org_public_key(*session, orgs, empty);
    EXPECT_TRUE(none.accepted.empty() && none.refused.empty()) << empty.dump();
  }
}

}  // namespace
}  // namespace tessary::clients::org_client_test
