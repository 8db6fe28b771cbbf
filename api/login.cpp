/*
 * Fetches an account's key-derivation settings before sign-in, names this machine, and sorts
 * refused sign-ins into typed reasons with a text for the user. prelogin writes the JSON body,
 * sends it and passes the answer to parse_prelogin_response, which decodes it with a key table and
 * a field reader tied together by position. map_login_error separately turns a response into a
 * LoginError, whose message method supplies the wording. Nothing is kept between calls.
 */
#include "api/login.h"

#include <sys/utsname.h>

#include <array>

#include "api/decode.h"
#include "api/request.h"
#include "crypto/unicode.h"
#include "store/models/json_struct_reader.h"
#include "store/models/json_writer.h"

namespace tessary::api {
namespace {

using store::TextSlot;

// The order has to match the cases of read_prelogin_field: index 0 is "Kdf" and index 3 is
// "KdfParallelism". Reordering one without the other would put values in the wrong fields.
constexpr std::array<std::string_view, 4> prelogin_keys{"Kdf", "KdfIterations", "KdfMemory", "KdfParallelism"};
constexpr store::StructLayout prelogin_layout{"struct PreloginResponse", prelogin_keys, 0b11};

store::JsonResult<void> read_prelogin_field(PreloginResponse& p, std::size_t index, TextSlot slot) {
  using store::assign;
  switch (index) {
    case 0: return assign(p.kdf, store::read_i64(slot));
    case 1: return assign(p.kdf_iterations, store::read_i64(slot));
    case 2: return assign(p.kdf_memory, store::read_opt_i64(slot));
    default: return assign(p.kdf_parallelism, store::read_opt_i64(slot));
  }
}

// Each level is checked for presence and type before going deeper, so an unexpected shape gives no
// hint instead of an exception. {"1":{"Email":"a***"}} gives "a***"; a number under "Email" gives
// nothing.
std::optional<std::string> email_hint(const std::optional<nlohmann::json>& providers2) {
  if (!providers2 || !providers2->is_object()) return std::nullopt;
  auto entry = providers2->find("1");
  if (entry == providers2->end() || !entry->is_object()) return std::nullopt;
  auto email = entry->find("Email");
  if (email == entry->end() || !email->is_string()) return std::nullopt;
  return email->get<std::string>();
}

// The comparisons are exact and case-sensitive; a description that matches none of them reaches
// the user unchanged.
std::string credentials_text(const std::string& description) {
  if (description.empty() || description == "Invalid credentials" || description == "Email and password required") {
    return "E-mail ou senha mestra incorretos";
  }
  if (description == "Invalid two-factor token") return "Código de verificação inválido";
  return description;
}

// Keeps the HTTP status for refusals without a dedicated reason. Status 503 with an empty
// description reads "Erro 503 no login".
LoginError api_status(std::uint16_t status, std::string code, const std::string& description) {
  std::string message = description.empty() ? "Erro " + std::to_string(status) + " no login" : description;
  return LoginError{ApiError::status(status, std::move(code), std::move(message))};
}

}  // namespace

std::expected<PreloginResponse, ApiError> parse_prelogin_response(std::string_view text) {
  return decode_answer<PreloginResponse>(text, prelogin_layout, read_prelogin_field);
}

std::expected<PreloginResponse, ApiError> prelogin(const ApiClient& client, std::string_view email) {
  HttpRequest request = new_api_request(client, Method::Post, "/api/accounts/prelogin");
  std::string body;
  store::JsonWriter writer(body);
  writer.begin_object();
  writer.key("email");
  writer.string(email);
  writer.end_object();
  set_json_body_text(request, std::move(body));
  auto response = send_request(request);
  if (!response) return std::unexpected(response.error());
  return parse_prelogin_response(response->body);
}

std::string device_name_from(std::optional<std::string_view> host_name) {
  if (!host_name || host_name->empty() || !crypto::is_valid_utf8(*host_name)) return "Computador";
  return std::string(*host_name);
}

std::string device_name() {
  struct utsname names {};
  if (::uname(&names) != 0) return device_name_from(std::nullopt);
  // The view points into names, which is still alive while device_name_from copies the text.
  return device_name_from(std::string_view(names.nodename));
}

// std::visit needs a matching overload for every alternative of Reason, so a new reason also needs
// its line in Visitor.
std::string LoginError::message() const {
  struct Visitor {
    std::string operator()(const TwoFactorRequired&) const { return "verificação em duas etapas necessária"; }
    std::string operator()(const TenantSelectionRequired&) const { return "escolha o workspace"; }
    std::string operator()(const EmailNotVerified&) const { return "confirme seu e-mail antes de entrar"; }
    std::string operator()(const InvalidCredentials& e) const { return e.text; }
    std::string operator()(const TenantAccessDenied& e) const { return e.text; }
    std::string operator()(const SsoRequired&) const { return "este workspace exige login por SSO"; }
    std::string operator()(const ApiError& e) const { return e.message(); }
  };
  return std::visit(Visitor{}, reason);
}

LoginError map_login_error(const HttpResponse& response) {
  const std::uint16_t status = response.status;
  // Decided before the body is read, so a rate limit gets this text whatever the server wrote.
  if (status == 429) {
    return LoginError{
        ApiError::status(429, "RATE_LIMITED", "Muitas tentativas de entrar. Aguarde alguns minutos e tente de novo.")};
  }
  auto read = store::read_error_body(response.body);
  store::ErrorBody body = read ? std::move(*read) : store::ErrorBody{};
  const std::string description = body.error_description.value_or("");
  if (!body.error) return api_status(status, "HTTP", description);
  const std::string& code = *body.error;
  if (code == "sso_required") return LoginError{SsoRequired{}};
  if (code == "email_not_verified") return LoginError{EmailNotVerified{}};
  if (code == "tenant_access_denied") return LoginError{TenantAccessDenied{description}};
  if (code == "tenant_selection_required") {
    // A missing list still asks for a tenant choice, with no memberships to offer.
    return LoginError{TenantSelectionRequired{body.memberships.value_or(std::vector<Membership>{})}};
  }
  if (code == "invalid_grant") {
    // The same code covers two cases, and the presence of the provider list tells them apart. Even
    // an empty list counts as a two-factor request, since only the optional is tested.
    if (body.two_factor_providers) {
      return LoginError{TwoFactorRequired{*body.two_factor_providers, email_hint(body.two_factor_providers2)}};
    }
    return LoginError{InvalidCredentials{credentials_text(description)}};
  }
  // An unrecognised code is passed on with its status, so callers can still tell it apart.
  return api_status(status, code, description);
}

}  // namespace tessary::api
