#include <gtest/gtest.h>

#include "api/request.h"
#include "api/tests/api_fixture.h"

namespace tessary::api {
namespace {

using test::Reply;
using testing::ApiFixture;

struct StatusCase {
  unsigned status;
  std::string body;
  ApiError expected;
  std::string text;
};

class StatusMapping : public ApiFixture {};

TEST_F(StatusMapping, EveryStatusAndBodyCombination) {
  const nlohmann::json item = {{"Id", "x"}, {"Name", "2.a|b|c"}};
  const std::string rate_text = "Muitas tentativas seguidas. Aguarde alguns minutos e tente de novo.";
  const StatusCase cases[] = {
      {401, R"({"error":"X","message":"m"})", ApiError::unauthorized(), "sessão expirada — entre novamente"},
      {401, "", ApiError::unauthorized(), "sessão expirada — entre novamente"},
      {404, R"({"error":"CIPHER_CONFLICT"})", ApiError::not_found(), "não encontrado"},
      {404, "<html>", ApiError::not_found(), "não encontrado"},
      {409, R"({"error":"CIPHER_CONFLICT","cipher":{"Id":"x","Name":"2.a|b|c"}})", ApiError::conflict(item),
       "o item foi alterado em outro dispositivo"},
      {409, R"({"error":"CIPHER_CONFLICT"})", ApiError::conflict(std::nullopt),
       "o item foi alterado em outro dispositivo"},
      {409, R"({"error":"CIPHER_CONFLICT","cipher":null})", ApiError::conflict(std::nullopt),
       "o item foi alterado em outro dispositivo"},
      {409, R"({"error":"cipher_conflict"})", ApiError::status(409, "cipher_conflict", "cipher_conflict"),
       "cipher_conflict"},
      {409, "", ApiError::status(409, "HTTP_409", "Erro 409 do servidor"), "Erro 409 do servidor"},
      {429, R"({"error":"OTHER","message":"slow down"})", ApiError::status(429, "RATE_LIMITED", rate_text), rate_text},
      {429, "", ApiError::status(429, "RATE_LIMITED", rate_text), rate_text},
      {500, R"({"error":"E","message":"m","error_description":"d"})", ApiError::status(500, "E", "m"), "m"},
      {500, R"({"error":"E","error_description":"d"})", ApiError::status(500, "E", "d"), "d"},
      {500, R"({"error":"E"})", ApiError::status(500, "E", "E"), "E"},
      {500, R"({"error":""})", ApiError::status(500, "", ""), ""},
      {500, R"({"message":"só a mensagem"})", ApiError::status(500, "HTTP_500", "só a mensagem"), "só a mensagem"},
      {500, "not json", ApiError::status(500, "HTTP_500", "Erro 500 do servidor"), "Erro 500 do servidor"},
      {500, "", ApiError::status(500, "HTTP_500", "Erro 500 do servidor"), "Erro 500 do servidor"},
      {500, "[]", ApiError::status(500, "HTTP_500", "Erro 500 do servidor"), "Erro 500 do servidor"},
      {500, R"({"error":"E","error":"F"})", ApiError::status(500, "HTTP_500", "Erro 500 do servidor"),
       "Erro 500 do servidor"},
      {500, R"({"error":7,"message":"m"})", ApiError::status(500, "HTTP_500", "Erro 500 do servidor"),
       "Erro 500 do servidor"},
      {502, R"({"error":null,"message":null})", ApiError::status(502, "HTTP_502", "Erro 502 do servidor"),
       "Erro 502 do servidor"},
      {403, R"({"error":"FORBIDDEN","message":"Insufficient permissions"})",
       ApiError::status(403, "FORBIDDEN", "Insufficient permissions"), "Insufficient permissions"},
      {302, "", ApiError::status(302, "HTTP_302", "Erro 302 do servidor"), "Erro 302 do servidor"},
      {400, std::string(300, '{'), ApiError::status(400, "HTTP_400", "Erro 400 do servidor"), "Erro 400 do servidor"},
  };
  for (const auto& c : cases) {
    server.once("GET", "/api/sync", Reply::text(c.status, c.body, "application/json"));
    auto answer = request_json(client, Method::Get, "/api/sync", crypto::SecretText("tok"), "");
    ASSERT_FALSE(answer.has_value()) << c.status << " " << c.body;
    EXPECT_EQ(answer.error(), c.expected) << c.status << " " << c.body;
    EXPECT_EQ(answer.error().message(), c.text) << c.status << " " << c.body;
  }
}

TEST_F(StatusMapping, SuccessfulStatusesPassUnchanged) {
  for (unsigned status : {200u, 201u, 204u, 299u}) {
    server.once("GET", "/api/x", Reply::text(status, status == 204 ? "" : "{}"));
    auto answer = send_request(new_api_request(client, Method::Get, "/api/x"));
    ASSERT_TRUE(answer.has_value());
    auto checked = check_status(std::move(*answer));
    ASSERT_TRUE(checked.has_value()) << status;
    EXPECT_EQ(checked->status, status);
  }
}

TEST(ApiErrorText, NetworkAndDecodeCarryTheirDetail) {
  EXPECT_EQ(ApiError::network("Couldn't connect to server").message(),
            "sem conexão com o servidor: Couldn't connect to server");
  EXPECT_EQ(ApiError::decode("item sem Id").message(), "resposta inesperada do servidor: item sem Id");
  EXPECT_EQ(ApiError::status(418, "X", "mensagem").message(), "mensagem");
  EXPECT_EQ(sync_error_message(ApiError::unauthorized()), "sessão expirada — entre novamente");
}

}  // namespace
}  // namespace tessary::api
