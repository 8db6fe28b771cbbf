/*
 * Turns a registration request into a JSON body and posts it to the register endpoint. Constant
 * tables pair each JSON key with a member of the request, and a single write_record pass over the
 * outer table produces the text. The response or error from send_request is handed back as it
 * comes, with no status check on the way.
 */
#include "api/account_register.h"

#include <string>
#include <tuple>
#include <utility>

#include "api/request.h"
#include "store/models/json_writer.h"
#include "store/models/record_writer.h"

namespace tessary::api {
namespace {

std::string register_body(const RegisterRequest& in) {
  using R = RegisterRequest;
  // The sealed key pair, drawn from two members of the request.
  static constexpr auto kKeys = std::tuple{store::answer_field("publicKey", &R::public_key),
                                           store::answer_field("encryptedPrivateKey", &R::encrypted_private_key)};
  // The order of this table is the key order of the body. kKeys is static so that the captureless
  // lambda under "keys" can pass it by reference; an automatic variable would need a capture.
  static constexpr auto kFields =
      std::tuple{store::answer_field("email", &R::email),
                 store::answer_field("name", &R::name),
                 store::answer_field("masterPasswordHash", &R::master_password_hash),
                 store::answer_if_present("masterPasswordHint", &R::hint),
                 store::answer_field("key", &R::key),
                 store::answer_value("keys", [](store::JsonWriter& w, const R& r) { write_record(w, r, kKeys); }),
                 store::answer_field("kdf", &R::kdf),
                 store::answer_field("kdfIterations", &R::kdf_iterations),
                 store::answer_field("tenantName", &R::tenant_name),
                 store::answer_field("tenantSlug", &R::tenant_slug)};
  std::string out;
  store::JsonWriter w(out);
  write_record(w, in, kFields);
  return out;
}

}  // namespace

std::expected<HttpResponse, ApiError> register_account(const ApiClient& client, const RegisterRequest& request) {
  HttpRequest http = new_api_request(client, Method::Post, "/api/accounts/register");
  set_json_body_text(http, register_body(request));
  return send_request(http);
}

}  // namespace tessary::api
