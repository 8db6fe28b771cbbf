#include "clients/cep_lookup.h"

#include <cstddef>
#include <string>
#include <utility>

#include "api/request.h"
#include "api/url_rules.h"
#include "store/models/json_text_reader.h"

namespace tessary::clients {
namespace {

// A postal-code answer is a few hundred bytes; anything near this is not one.
constexpr std::size_t kLookupBodyLimit = 1u << 20;

}  // namespace

std::optional<nlohmann::json> get_lookup_json(const std::shared_ptr<const api::HttpClient>& client,
                                              std::string_view url) {
  if (!client) return std::nullopt;
  // Public services: https only, no loopback exception.
  auto protocol = api::check_server_url(url, false);
  if (!protocol) return std::nullopt;

  api::HttpRequest request;
  request.client = client;
  request.method = api::Method::Get;
  request.url = std::string(url);
  request.protocol = *protocol;
  request.max_response_bytes = kLookupBodyLimit;
  request.add_header("Accept", "application/json");

  auto response = api::send_request(request);
  if (!response || !response->success()) return std::nullopt;
  auto value = store::parse_json_text(response->body);
  if (!value) return std::nullopt;
  return std::move(*value);
}

}  // namespace tessary::clients
