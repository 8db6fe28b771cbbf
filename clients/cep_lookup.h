#pragma once
// The one network step of a postal-code lookup: fetch an address of a public
// lookup service and give its JSON answer. Every failure is the same none,
// so the caller simply moves on to its next service.

#include <memory>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "api/http_client.h"

namespace tessary::clients {

// A GET of `url` on `client` with "Accept: application/json". Gives the
// whole body parsed as one JSON value of any kind when the answer is 2xx.
// None for an address that does not parse, has no host or is not https
// (nothing is sent then), for any transport failure or time-out, for a
// status outside 200 to 299 and for a body that is not JSON.
[[nodiscard]] std::optional<nlohmann::json> get_lookup_json(const std::shared_ptr<const api::HttpClient>& client,
                                                            std::string_view url);

}  // namespace tessary::clients
