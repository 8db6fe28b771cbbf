/*
 * Builds the error values of the server calls and turns them into Portuguese display text. Each
 * factory fixes the kind and fills just the members that kind uses, leaving the others at their
 * defaults. message() later picks the wording by kind, adding the stored detail where there is
 * one.
 */
#include "api/api_error.h"

#include <utility>

namespace tessary::api {

ApiError ApiError::unauthorized() { return ApiError(Kind::Unauthorized); }

ApiError ApiError::conflict(std::optional<nlohmann::json> server) {
  ApiError e(Kind::Conflict);
  e.server_ = std::move(server);
  return e;
}

ApiError ApiError::not_found() { return ApiError(Kind::NotFound); }

ApiError ApiError::status(std::uint16_t status, std::string code, std::string message) {
  ApiError e(Kind::Status);
  e.status_ = status;
  e.code_ = std::move(code);
  e.detail_ = std::move(message);
  return e;
}

ApiError ApiError::network(std::string detail) {
  ApiError e(Kind::Network);
  e.detail_ = std::move(detail);
  return e;
}

ApiError ApiError::decode(std::string detail) {
  ApiError e(Kind::Decode);
  e.detail_ = std::move(detail);
  return e;
}

std::string ApiError::message() const {
  switch (kind_) {
    case Kind::Unauthorized: return "sessão expirada — entre novamente";
    case Kind::Conflict: return "o item foi alterado em outro dispositivo";
    case Kind::NotFound: return "não encontrado";
    // Shown without a prefix, so whoever builds a Status error must supply text fit for the user.
    case Kind::Status: return detail_;
    case Kind::Network: return "sem conexão com o servidor: " + detail_;
    case Kind::Decode: return "resposta inesperada do servidor: " + detail_;
  }
  // Reached only when kind_ holds no named enumerator. The switch has no default, so a compiler
  // can warn when a new kind lacks a case.
  return detail_;
}

ApiError rate_limited_error() {
  return ApiError::status(429, "RATE_LIMITED", "Muitas tentativas seguidas. Aguarde alguns minutos e tente de novo.");
}

ApiError invalid_id_error() { return ApiError::status(400, "INVALID_INPUT", "Identificador inválido"); }

}  // namespace tessary::api
