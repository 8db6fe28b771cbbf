#pragma once
// The organization and collection requests' shared layer: sending a prepared
// request with the Portuguese texts for the refusals a user can act on, the
// identifier of a created organization or collection, and the screening of
// the organizations the server proposes for administrator-recovery
// enrolment against what this vault knows of them.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/api_error.h"
#include "api/http_client.h"
#include "store/records.h"
#include "vault/session.h"

namespace tessary::clients {

// Sends the request; a 2xx answer comes back unchanged. A refusal is the
// status check's ApiError with three rewrites: not found becomes Status 404
// "NOT_FOUND" with a text saying it may have been deleted elsewhere; a 403
// whose server message is exactly "Owner role required" or "Insufficient
// permissions" keeps status and code and gets its Portuguese text.
[[nodiscard]] std::expected<api::HttpResponse, api::ApiError> map_org_api_error(const api::HttpRequest& request);

// The answer's whole body as one JSON value; Decode when it is not JSON.
[[nodiscard]] std::expected<nlohmann::json, api::ApiError> read_org_json(const api::HttpResponse& response);

// The string member "Id" (exact spelling) of an object answer, the empty
// text included; Decode "resposta sem Id" otherwise.
[[nodiscard]] std::expected<std::string, api::ApiError> read_org_id(const nlohmann::json& answer);

// The non-empty string member `key` of the object; only when the object has
// no member of that name, the non-empty string at "/data/{key}".
[[nodiscard]] std::optional<std::string_view> json_string_field(const nlohmann::json& value, std::string_view key);

struct EnrolmentCheck {
  struct Accepted {
    std::string org_id;      // lower-cased, 36 characters
    std::string public_key;  // as received, never empty
    bool operator==(const Accepted&) const = default;
  };
  struct Refused {
    std::string org_id;  // as received
    std::string reason;
    bool operator==(const Refused&) const = default;
  };
  std::vector<Accepted> accepted;
  std::vector<Refused> refused;
};

// Screens the answer of the enrolment-candidates request ({"data": [{OrgId,
// OrgPublicKey}, ...]}) in order; each candidate lands in exactly one list.
// Reads the session's key state only; no network, no store.
[[nodiscard]] EnrolmentCheck verify_org_public_key(const vault::VaultSession& session,
                                                   const std::vector<store::OrganizationRecord>& organizations,
                                                   const nlohmann::json& answer);

}  // namespace tessary::clients
