/*
 * Builds, sends and reads the API's calls. A request starts in new_api_request, which screens the
 * path, joins it to the base address and checks the result; build_api_request adds the
 * credentials, and the body setters fill in the payload. Trouble found while building is kept in
 * the request as a failure, so callers need no check until send_request reports it. After sending,
 * check_status has to come before the body is read as JSON, as request_json does.
 */
#include "api/request.h"

#include <algorithm>

#include "api/input_checks.h"
#include "api/log.h"
#include "api/path_screen.h"
#include "api/url_rules.h"
#include "store/models/json_text_reader.h"
#include "store/models/json_writer.h"

namespace tessary::api {
namespace {

bool form_unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
         c == '.' || c == '_';
}

void append_form_encoded(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  for (char ch : text) {
    // The cast matters for bytes above 127: with a signed char the shift below would give a
    // negative index into hex.
    auto c = static_cast<unsigned char>(ch);
    if (form_unreserved(c)) {
      out.push_back(ch);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      // Each byte is escaped on its own, so a two-byte UTF-8 letter such as "ç" (C3 A7) becomes
      // "%C3%A7".
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 0x0F]);
    }
  }
}

// Endpoints whose answers are a few kilobytes: tokens with wrapped keys, KDF
// settings, the account's profile with its organization memberships (about
// a kilobyte each), the two-step settings. Their cap is far below the one of
// the vault's own answers, so a broken or hostile server cannot make a
// sign-in hold hundreds of megabytes.
constexpr std::string_view small_answer_paths[] = {"/identity/connect/token", "/api/accounts/prelogin",
                                                   "/api/accounts/profile", "/api/two-factor"};

// `path` is `base` or lies below it (a query or a further segment).
bool path_within(std::string_view path, std::string_view base) {
  if (!path.starts_with(base)) return false;
  // The character after the base must end the segment: "/api/accounts/profile?x=1" is within
  // "/api/accounts/profile", but "/api/accounts/profiles" is not. The size test comes first, so
  // the index stays in range.
  return path.size() == base.size() || path[base.size()] == '/' || path[base.size()] == '?';
}

}  // namespace

std::optional<std::size_t> answer_limit_for(std::string_view path) {
  for (std::string_view base : small_answer_paths) {
    if (path_within(path, base)) return small_answer_max_bytes;
  }
  return std::nullopt;
}

HttpRequest new_api_request(const ApiClient& client, Method method, std::string_view path) {
  HttpRequest request;
  request.client = client.http_handle();
  request.method = method;
  // The screening runs before the address is joined, so a refused path never reaches request.url.
  if (!is_api_path_allowed(path)) {
    api_log()->warn("caminho da API recusado antes do envio");
    request.fail("caminho da API recusado");
    return request;
  }
  request.url = client.base_address() + std::string(path);
  // Only ever lowers the client's own cap.
  if (auto limit = answer_limit_for(path); limit && request.client) {
    // With a client cap of 512 KiB the result stays 512 KiB; with a larger one it becomes the 1
    // MiB of small_answer_max_bytes.
    request.max_response_bytes = std::min(*limit, request.client->options().max_response_bytes);
  }
  // The joined address is checked, not the base alone, because that is what will be requested.
  auto protocol = check_server_url(request.url, true);
  if (!protocol) {
    request.fail(protocol.error());
    return request;
  }
  request.protocol = *protocol;
  return request;
}

std::string_view tenant_header_name(std::string_view tenant) {
  return is_canonical_uuid(tenant) ? "X-Tenant-ID" : "X-Tenant-Slug";
}

HttpRequest build_api_request(const ApiClient& client, Method method, std::string_view path,
                              const crypto::SecretText& access_token, std::string_view tenant) {
  HttpRequest request = new_api_request(client, method, path);
  // The headers are added even to a request already marked failed; send_request looks at the
  // failure before it performs anything.
  request.set_authorization("Bearer", access_token);
  request.add_header(tenant_header_name(tenant), tenant);
  return request;
}

void set_json_body_text(HttpRequest& request, std::string body) {
  request.body = std::move(body);
  request.add_header("Content-Type", "application/json");
}

void set_json_body(HttpRequest& request, const nlohmann::json& body) {
  set_json_body_text(request, store::to_compact_json(body));
}

std::string form_encode(std::span<const FormField> fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    // Every field writes at least its '=', so the text is empty only before the first one, even
    // when names and values are empty.
    if (!out.empty()) out.push_back('&');
    append_form_encoded(out, name);
    out.push_back('=');
    append_form_encoded(out, value);
  }
  return out;
}

void set_form_body(HttpRequest& request, std::span<const FormField> fields) {
  request.body = form_encode(fields);
  request.add_header("Content-Type", "application/x-www-form-urlencoded");
}

std::expected<HttpResponse, ApiError> send_request(const HttpRequest& request) {
  // The recorded failure wins over a missing client, so the caller sees the reason the request
  // could not be built.
  if (request.failure || !request.client) {
    return std::unexpected(ApiError::network(request.failure.value_or("cliente HTTP ausente")));
  }
  return request.client->perform(request);
}

std::expected<HttpResponse, ApiError> check_status(HttpResponse response) {
  if (response.success()) return response;
  return std::unexpected(status_error(response));
}

std::expected<nlohmann::json, ApiError> read_json(const HttpResponse& response) {
  auto value = store::parse_json_text(response.body);
  if (!value) return std::unexpected(ApiError::decode(value.error().message()));
  return std::move(*value);
}

std::expected<nlohmann::json, ApiError> request_json(const ApiClient& client, Method method, std::string_view path,
                                                     const crypto::SecretText& access_token, std::string_view tenant,
                                                     const std::optional<nlohmann::json>& body) {
  HttpRequest request = build_api_request(client, method, path, access_token, tenant);
  if (body) set_json_body(request, *body);
  auto response = send_request(request);
  if (!response) return std::unexpected(response.error());
  // The answer is moved into check_status and comes back through checked; response must not be
  // read after this.
  auto checked = check_status(std::move(*response));
  if (!checked) return std::unexpected(checked.error());
  // This has to precede read_json, which would report an empty body as Decode. Endpoints that
  // answer 204 thus give JSON null.
  if (checked->body.empty()) return nlohmann::json();
  return read_json(*checked);
}

std::expected<void, ApiError> set_cipher_deleted(const ApiClient& client, const crypto::SecretText& access_token,
                                                 std::string_view tenant, std::string_view id, bool deleted) {
  // The path is built from the text parse_id returns, not from the caller's, and a refused id ends
  // the call before a request exists.
  auto checked_id = parse_id(id);
  if (!checked_id) return std::unexpected(checked_id.error());
  std::string path = "/api/ciphers/" + *checked_id + (deleted ? "/delete" : "/restore");
  auto response = send_request(build_api_request(client, Method::Put, path, access_token, tenant));
  if (!response) return std::unexpected(response.error());
  auto checked = check_status(std::move(*response));
  if (!checked) return std::unexpected(checked.error());
  // The body of a successful answer is ignored.
  return {};
}

}  // namespace tessary::api
