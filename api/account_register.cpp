#include "api/account_register.h"

#include <utility>

#include "api/request.h"
#include "store/models/json_writer.h"

namespace tessary::api {
namespace {

std::string register_body(const RegisterRequest& in) {
  std::string out;
  store::JsonWriter w(out);
  w.begin_object();
  w.key("email");
  w.string(in.email);
  w.key("name");
  w.string(in.name);
  w.key("masterPasswordHash");
  w.string(in.master_password_hash);
  if (in.hint) {
    w.key("masterPasswordHint");
    w.string(*in.hint);
  }
  w.key("key");
  w.string(in.key);
  w.key("keys");
  w.begin_object();
  w.key("publicKey");
  w.string(in.public_key);
  w.key("encryptedPrivateKey");
  w.string(in.encrypted_private_key);
  w.end_object();
  w.key("kdf");
  w.i64(in.kdf);
  w.key("kdfIterations");
  w.i64(in.kdf_iterations);
  w.key("tenantName");
  w.string(in.tenant_name);
  w.key("tenantSlug");
  w.string(in.tenant_slug);
  w.end_object();
  return out;
}

}  // namespace

std::expected<HttpResponse, ApiError> register_account(const ApiClient& client, const RegisterRequest& request) {
  HttpRequest http = new_api_request(client, Method::Post, "/api/accounts/register");
  set_json_body_text(http, register_body(request));
  return send_request(http);
}

}  // namespace tessary::api
