#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/models/json_error.h"

namespace tessary::store {

// One workspace of the account, offered at sign-in.
struct Membership {
  std::optional<std::string> id;
  std::optional<std::string> name;
  std::string slug;

  bool operator==(const Membership&) const = default;
};

// The body of an unsuccessful account-server answer; every member optional.
struct ErrorBody {
  std::optional<std::string> error;  // machine code, e.g. "CIPHER_CONFLICT"
  std::optional<std::string> error_description;
  std::optional<std::string> message;
  std::optional<std::vector<std::int64_t>> two_factor_providers;
  std::optional<nlohmann::json> two_factor_providers2;  // kept as sent
  std::optional<std::vector<Membership>> memberships;
  std::optional<nlohmann::json> cipher;  // the server's copy in a conflict

  bool operator==(const ErrorBody&) const = default;
};

// Reads the whole body text: one JSON object (or its array form, members in
// declaration order) with only white space around it; keys exact; unknown
// keys skipped; a repeated known key, a wrong type, a missing or null
// membership "slug", non-JSON or an empty body is an error with the
// reader's message and position.
[[nodiscard]] JsonResult<ErrorBody> read_error_body(std::string_view body);

}  // namespace tessary::store
