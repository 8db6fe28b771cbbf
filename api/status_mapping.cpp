/*
 * Turns a refused answer into an ApiError: the status decides first, and the body's fields fill in
 * what it leaves open.
 */
#include "api/request.h"
#include "store/models/error_body.h"

namespace tessary::api {
namespace {

std::string fallback_message(std::uint16_t status) { return "Erro " + std::to_string(status) + " do servidor"; }

}  // namespace

ApiError status_error(const HttpResponse& response) {
  const std::uint16_t status = response.status;
  auto read = store::read_error_body(response.body);
  // A body that cannot be read counts as one without fields, so a 500 then gives "HTTP_500" and
  // "Erro 500 do servidor".
  store::ErrorBody body = read ? std::move(*read) : store::ErrorBody{};
  if (status == 401) return ApiError::unauthorized();
  if (status == 404) return ApiError::not_found();
  if (status == 409 && body.error == "CIPHER_CONFLICT") return ApiError::conflict(std::move(body.cipher));
  if (status == 429) return rate_limited_error();
  // The error text is copied, not moved, because the message below may still need it.
  std::string code = body.error ? *body.error : "HTTP_" + std::to_string(status);
  std::string message = body.message             ? std::move(*body.message)
                        : body.error_description ? std::move(*body.error_description)
                        : body.error             ? *body.error
                                                 : fallback_message(status);
  return ApiError::status(status, std::move(code), std::move(message));
}

}  // namespace tessary::api
