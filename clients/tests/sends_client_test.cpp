#include "clients/sends_client.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/request.h"
#include "api/tests/api_fixture.h"

namespace tessary::clients::sends_client_test {
namespace {

using api::ApiError;
using nlohmann::json;
using test::Reply;

// --- reading a Send --------------------------------------------------------

TEST(ParseSend, ReadsEveryMemberLeniently) {
  const json full = json::parse(R"({
    "Id": "s1", "Url": "https://x/send/abc", "Type": 1, "Name": "Contrato", "Notes": "",
    "MaxAccessCount": 3, "AccessCount": 2, "Password": "hash", "AccessCode": "  Ab-9_x  ",
    "Disabled": true, "HideEmail": true, "RevisionDate": "2026-05-01T10:00:00Z",
    "ExpirationDate": "2026-06-01T00:00:00Z", "DeletionDate": "2026-07-01T00:00:00Z",
    "Text": {"Text": "oi", "Hidden": true},
    "File": {"FileName": "a.pdf", "Size": 12, "SizeName": "12 B", "ContentType": "application/pdf"},
    "Recipients": ["a@b.co", 5, "c@d.co"],
    "Delivery": {"Mode": "recurring", "ScheduledAt": "t", "RecurringEvery": "daily", "Enabled": true,
                 "LastSentAt": "u"}})");
  auto send = parse_send(full, "https://base");
  ASSERT_TRUE(send) << send.error().message();
  const SendData expected{"s1",
                          "https://x/send/abc",
                          1,
                          "Contrato",
                          "",
                          3,
                          2,
                          true,
                          crypto::SecretText("Ab-9_x"),
                          true,
                          true,
                          "2026-05-01T10:00:00Z",
                          "2026-06-01T00:00:00Z",
                          "2026-07-01T00:00:00Z",
                          SendText{"oi", true},
                          SendFile{"a.pdf", 12, "12 B", "application/pdf"},
                          {"a@b.co", "c@d.co"},
                          SendDelivery{"recurring", "t", "daily", true, "u"}};
  EXPECT_EQ(*send, expected);
}

TEST(ParseSend, FallbacksOfEachMember) {
  struct Case {
    const char* name;
    const char* object;
    const char* base;
    std::function<void(const SendData&)> check;
  };
  const std::vector<Case> cases = {
      {"empty id kept", R"({"Id":""})", "https://b", [](const SendData& s) { EXPECT_EQ(s.id, ""); }},
      {"link from AccessId, trailing slashes dropped", R"({"Id":"i","AccessId":"acc-1"})", "https://b//",
       [](const SendData& s) { EXPECT_EQ(s.url, "https://b/send/acc-1"); }},
      {"link from id", R"({"Id":"i"})", "https://b/", [](const SendData& s) { EXPECT_EQ(s.url, "https://b/send/i"); }},
      {"empty base", R"({"Id":"i"})", "", [](const SendData& s) { EXPECT_EQ(s.url, "/send/i"); }},
      {"type 2.0 and text type, fraction count", R"({"Id":"i","Type":2.0,"MaxAccessCount":1.5,"AccessCount":"4"})", "",
       [](const SendData& s) {
         EXPECT_EQ(s.send_type, 0);
         EXPECT_FALSE(s.max_access_count);
         EXPECT_EQ(s.access_count, 0);
       }},
      {"type beyond 64 bits", R"({"Id":"i","Type":18446744073709551615})", "",
       [](const SendData& s) { EXPECT_EQ(s.send_type, 0); }},
      {"empty password is set", R"({"Id":"i","Password":""})", "",
       [](const SendData& s) { EXPECT_TRUE(s.has_password); }},
      {"password true", R"({"Id":"i","Password":true})", "", [](const SendData& s) { EXPECT_TRUE(s.has_password); }},
      {"password null", R"({"Id":"i","Password":null})", "", [](const SendData& s) { EXPECT_FALSE(s.has_password); }},
      {"password false", R"({"Id":"i","Password":false})", "", [](const SendData& s) { EXPECT_FALSE(s.has_password); }},
      {"access code missing", R"({"Id":"i","Password":"x","AccessCodeMissing":true})", "",
       [](const SendData& s) { EXPECT_FALSE(s.has_password); }},
      {"access code not missing", R"({"Id":"i","Password":"x","AccessCodeMissing":false})", "",
       [](const SendData& s) { EXPECT_TRUE(s.has_password); }},
      {"delivery without mode", R"({"Id":"i","Delivery":{}})", "",
       [](const SendData& s) { EXPECT_EQ(s.delivery, (SendDelivery{})); }},
      {"delivery mode a number", R"({"Id":"i","Delivery":{"Mode":3}})", "",
       [](const SendData& s) { EXPECT_EQ(s.delivery->mode, "immediate"); }},
      {"delivery empty mode", R"({"Id":"i","Delivery":{"Mode":""}})", "",
       [](const SendData& s) { EXPECT_EQ(s.delivery->mode, ""); }},
      {"delivery null", R"({"Id":"i","Delivery":null,"Text":"t","File":[]})", "",
       [](const SendData& s) {
         EXPECT_FALSE(s.delivery);
         EXPECT_FALSE(s.text);
         EXPECT_FALSE(s.file);
       }},
      {"file size as text", R"({"Id":"i","File":{"Size":"12"}})", "",
       [](const SendData& s) {
         EXPECT_EQ(s.file, (SendFile{"", 0, std::nullopt, std::nullopt}));
       }},
      {"recipients not an array", R"({"Id":"i","Recipients":"a@b.co"})", "",
       [](const SendData& s) { EXPECT_TRUE(s.recipients.empty()); }},
      {"keys are case-sensitive", R"({"Id":"i","name":"x","disabled":true})", "",
       [](const SendData& s) {
         EXPECT_EQ(s.name, "");
         EXPECT_FALSE(s.disabled);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto send = parse_send(json::parse(c.object), c.base);
    ASSERT_TRUE(send) << send.error().message();
    c.check(*send);
  }
}

TEST(ParseSend, WithoutStringIdFails) {
  for (const char* object : {R"({"Id":7})", R"({"id":"x"})", R"({"Id":null})", R"(["Id"])", R"("Id")"}) {
    auto send = parse_send(json::parse(object), "https://b");
    ASSERT_FALSE(send) << object;
    EXPECT_EQ(send.error(), ApiError::decode("envio sem Id")) << object;
  }
}

TEST(ParseAccessCode, OnlyPrintableAsciiUpToSixtyFour) {
  struct Case {
    json value;
    std::optional<std::string> code;
  };
  const std::vector<Case> cases = {
      {{{"AccessCode", " \t Xy7!~ \n"}}, "Xy7!~"},
      {{{"AccessCode", std::string(64, 'a')}}, std::string(64, 'a')},
      {{{"AccessCode", std::string(65, 'a')}}, std::nullopt},
      {{{"AccessCode", "ab cd"}}, std::nullopt},
      {{{"AccessCode", "ação"}}, std::nullopt},
      {{{"AccessCode", "   "}}, std::nullopt},
      {{{"AccessCode", 12345}}, std::nullopt},
      {{{"accessCode", "abc"}}, std::nullopt},
      {json::array({"abc"}), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_access_code(c.value), c.code) << c.value.dump();
}

// --- refusals of Send requests ------------------------------------------------

class SendRequests : public api::testing::ApiFixture {};

TEST_F(SendRequests, RefusalsGetTheSendsWording) {
  const std::string required =
      "Todo envio seguro precisa de um código de acesso: defina um novo ou use \"Gerar novo código\"";
  ASSERT_EQ(required.size(), 93u);
  struct Case {
    unsigned status;
    const char* body;
    ApiError expected;
  };
  const std::vector<Case> cases = {
      {404, "", ApiError::status(404, "NOT_FOUND", "Este envio não existe mais (excluído ou expirado)")},
      {400, R"({"error":"SEND_ACCESS_CODE_REQUIRED","message":"Insufficient permissions"})",
       ApiError::status(400, "SEND_ACCESS_CODE_REQUIRED", required)},
      {403, R"({"error":"SEND_ACCESS_CODE_REQUIRED","message":"x"})",
       ApiError::status(403, "SEND_ACCESS_CODE_REQUIRED", required)},
      {403, R"({"error":"POLICY","message":"Send creation is disabled by organization policy"})",
       ApiError::status(403, "POLICY", "A política do workspace não permite criar envios seguros")},
      {403, R"({"error":"POLICY","message":"File send is disabled by organization policy"})",
       ApiError::status(403, "POLICY", "A política do workspace não permite enviar arquivos")},
      {403, R"({"error":"FORBIDDEN","message":"Insufficient permissions"})",
       ApiError::status(403, "FORBIDDEN", "Seu papel no workspace não permite esta ação nos envios seguros")},
      {403, R"({"error":"FORBIDDEN","message":"insufficient permissions"})",
       ApiError::status(403, "FORBIDDEN", "insufficient permissions")},
      {400, R"({"error":"BAD","message":"Insufficient permissions"})",
       ApiError::status(400, "BAD", "Insufficient permissions")},
      {401, "", ApiError::unauthorized()},
  };
  for (const Case& c : cases) {
    server.once("GET", "/api/sends", Reply::text(c.status, c.body, "application/json"));
    auto answer = map_send_api_error(
        api::build_api_request(client, api::Method::Get, "/api/sends", crypto::SecretText("tok"), "acme"));
    ASSERT_FALSE(answer) << c.status << c.body;
    EXPECT_EQ(answer.error(), c.expected) << c.status << c.body;
  }
}

// --- file Sends -----------------------------------------------------------------

class FileSend : public api::testing::ApiFixture {
 protected:
  json presign_answer(std::optional<std::string> content_type, json fields) {
    json answer = {{"sendId", "srv-send"},
                   {"fileId", "file-9"},
                   {"s3Key", "sends/file-9"},
                   {"upload", {{"url", server.base_url() + "/storage"}, {"fields", fields}}}};
    if (content_type) answer["contentType"] = *content_type;
    return answer;
  }
  void script(std::optional<std::string> content_type = std::nullopt, json fields = {{"key", "sends/file-9"}}) {
    server.on("POST", "/api/sends/file/presign", Reply::json(200, presign_answer(content_type, fields)));
    server.on("POST", "/storage", Reply::empty(204));
    server.on("POST", "/api/sends/file/finalize",
              Reply::json(200, {{"Id", "srv-send"}, {"Type", 1}, {"AccessId", "acc"}, {"Name", "Relatório"}}));
  }
  std::expected<SendData, ApiError> create(std::string file_name = "notas.txt", std::string guessed = "text/plain") {
    return create_file_send(client, crypto::SecretText("tok"), "acme",
                            {json{{"name", "Relatório"}, {"deletionDate", "2030-01-01T00:00:00.000Z"}},
                             std::move(file_name), std::move(guessed), std::string("conteúdo\0bin", 13)});
  }
};

TEST_F(FileSend, PresignUploadFinalize) {
  script();
  auto send = create();
  ASSERT_TRUE(send) << send.error().message();
  EXPECT_EQ(send->id, "srv-send");
  EXPECT_EQ(send->url, server.base_url() + "/send/acc");

  auto recorded = server.requests();
  ASSERT_EQ(recorded.size(), 3u);
  EXPECT_EQ(recorded[0].path, "/api/sends/file/presign");
  EXPECT_EQ(json::parse(recorded[0].body),
            (json{{"fileName", "notas.txt"}, {"size", 13}, {"contentType", "text/plain"}}));
  EXPECT_EQ(recorded[0].header("Authorization"), "Bearer tok");
  EXPECT_EQ(recorded[0].header("X-Tenant-Slug"), "acme");
  EXPECT_EQ(recorded[1].path, "/storage");
  EXPECT_FALSE(recorded[1].has_header("Authorization"));
  EXPECT_NE(recorded[1].body.find(std::string("conteúdo\0bin", 13)), std::string::npos);
  EXPECT_NE(recorded[1].body.find("sends/file-9"), std::string::npos);
  EXPECT_EQ(recorded[2].path, "/api/sends/file/finalize");
  EXPECT_EQ(json::parse(recorded[2].body), (json{{"name", "Relatório"},
                                                 {"deletionDate", "2030-01-01T00:00:00.000Z"},
                                                 {"sendId", "srv-send"},
                                                 {"fileId", "file-9"},
                                                 {"s3Key", "sends/file-9"},
                                                 {"fileName", "notas.txt"},
                                                 {"contentType", "text/plain"}}));
}

TEST_F(FileSend, FinalizeContentTypeFollowsThePresign) {
  struct Case {
    std::optional<std::string> presigned;
    json fields;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"application/pdf", {{"key", "k"}}, "application/pdf"},
      {"", {{"key", "k"}, {"Content-Type", "text/csv"}}, ""},
      {std::nullopt, {{"key", "k"}, {"Content-Type", "text/csv"}}, "text/csv"},
      {std::nullopt, {{"key", "k"}}, "text/plain"},
  };
  for (const Case& c : cases) {
    server.clear_requests();
    script(c.presigned, c.fields);
    auto send = create();
    ASSERT_TRUE(send) << send.error().message();
    auto finalize = server.requests_to("POST", "/api/sends/file/finalize");
    ASSERT_EQ(finalize.size(), 1u);
    EXPECT_EQ(json::parse(finalize[0].body)["contentType"], c.expected) << c.fields.dump();
    EXPECT_EQ(json::parse(server.requests_to("POST", "/api/sends/file/presign")[0].body)["contentType"], "text/plain");
  }
}

TEST_F(FileSend, StorageRefusalStopsBeforeFinalize) {
  script();
  server.on("POST", "/storage", Reply::text(403, "<Error>AccessDenied</Error>", "application/xml"));
  auto send = create();
  ASSERT_FALSE(send);
  EXPECT_EQ(send.error().message(), "Falha ao enviar o arquivo para o armazenamento (403)");
  EXPECT_TRUE(server.requests_to("POST", "/api/sends/file/finalize").empty());
}

TEST_F(FileSend, UnreadablePresignSendsNoBytes) {
  for (const char* body : {R"({"sendId":"a","fileId":"b","s3Key":"c"})", R"({"sendId":1})", "nope"}) {
    server.clear_requests();
    server.once("POST", "/api/sends/file/presign", Reply::text(200, body, "application/json"));
    auto send = create();
    ASSERT_FALSE(send) << body;
    EXPECT_EQ(send.error().kind(), ApiError::Kind::Decode) << body;
    EXPECT_EQ(server.request_count(), 1u) << body;
  }
}

// --- links -------------------------------------------------------------------

TEST(SendLink, OnlyTheAccountServersSendPaths) {
  const std::string own = "https://cofre.exemplo.com";
  struct Case {
    std::string link;
    std::string base;
    bool opens;
  };
  const std::vector<Case> cases = {
      {own + "/send/Ab-9z", own, true},
      {"https://cofre.exemplo.com:443/send/abc", own, true},
      {"HTTPS://COFRE.Exemplo.COM/send/abc", own, true},
      {own + "/send/abc", "https://cofre.exemplo.com:443/", true},
      {own + "/x/../send/abc", own, true},
      {"https://cofre.exemplo.com:8443/send/abc", "https://cofre.exemplo.com:8443", true},
      {"http://localhost:8080/send/abc", own, true},
      {"http://127.0.0.1/send/abc", "http://127.0.0.1:9", true},
      {"http://[::1]:3000/send/abc", own, true},
      {own + "/send/", own, false},
      {own + "/send/abc/def", own, false},
      {own + "/send/abc?", own, false},
      {own + "/send/abc?x=1", own, false},
      {own + "/send/abc#", own, false},
      {own + "/send/a%62c", own, false},
      {own + "/send/a_b", own, false},
      {"https://eu@cofre.exemplo.com/send/abc", own, false},
      {"https://eu:senha@cofre.exemplo.com/send/abc", own, false},
      {"https://cofre.exemplo.com@evil.example/send/abc", own, false},
      {"https://cofre.exemplo.com:8443/send/abc", own, false},
      {"http://cofre.exemplo.com/send/abc", own, false},
      {"https://evil.example/send/abc", own, false},
      {"https://cofre.exemplo.com.evil.example/send/abc", own, false},
      {"https://cofre.exemplo.com:99999/send/abc", "https://cofre.exemplo.com:99999", false},
      {"ftp://cofre.exemplo.com/send/abc", own, false},
      {" " + own + "/send/abc", own, false},
      {own + "/send/abc\n", own, false},
      {own + "/send/a\tbc", own, false},
      {own + "/send/abc\u00a0", own, false},
      {"", own, false},
      {"/send/abc", own, false},
      {"https://127.0.0.1/send/abc", "http://127.0.0.1", false},
      {"http://127.0.0.1/send/abc?x", own, false},
      {"https://cofre.exemplo.com/send/abc", "http://cofre.exemplo.com", false},
      {"https://cofre.exemplo.com/send/abc", "não é url", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_send_link(c.link, c.base), c.opens) << c.link << " against " << c.base;
}

TEST(SendLink, LengthLimitIsCountedInBytes) {
  const std::string own = "https://cofre.exemplo.com";
  const std::string prefix = own + "/send/";
  const std::string exact = prefix + std::string(2047 - prefix.size(), 'a');
  EXPECT_TRUE(is_send_link(exact, own));
  EXPECT_FALSE(is_send_link(exact + "a", own));
}

}  // namespace
}  // namespace tessary::clients::sends_client_test
