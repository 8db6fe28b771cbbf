#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "crypto/secret_text.h"
#include "store/models/item_text.h"
#include "store/models/json_error.h"
#include "store/models/json_text_reader.h"
#include "store/models/json_writer.h"

namespace tessary::store {

// The authenticator part of an item, under the payload key
// "Authenticator": the TOTP secret, issuer and account name (EncString text
// once sealed) and the plain algorithm name, digits and period.
template <class Text>
struct BasicAuthenticatorData {
  std::optional<Text> totp;
  std::optional<Text> issuer;
  std::optional<Text> account_name;
  std::optional<std::string> algorithm;
  std::optional<std::int64_t> digits;
  std::optional<std::int64_t> period;

  // Reads the value under "Authenticator"; null gives no part.
  [[nodiscard]] static JsonResult<std::optional<BasicAuthenticatorData>> from_value(nlohmann::json&& value);
  [[nodiscard]] static JsonResult<std::optional<BasicAuthenticatorData>> from_str(JsonTextReader& reader);
  // Writes the member "Authenticator" with all six keys.
  void serialize(JsonWriter& writer) const;

  [[nodiscard]] BasicAuthenticatorData clone() const {
    return {clone_text(totp), clone_text(issuer), clone_text(account_name), algorithm, digits, period};
  }
  bool operator==(const BasicAuthenticatorData&) const = default;
};

using AuthenticatorData = BasicAuthenticatorData<std::string>;
using OpenedAuthenticatorData = BasicAuthenticatorData<crypto::SecretText>;
extern template struct BasicAuthenticatorData<std::string>;
extern template struct BasicAuthenticatorData<crypto::SecretText>;

// "Totp" 0, "Issuer" 1, "AccountName" 2, "Algorithm" 3, "Digits" 4,
// "Period" 5; exact bytes, case-sensitive; every other key is ignored.
[[nodiscard]] std::optional<std::size_t> authenticator_data_field_key(std::string_view key);

}  // namespace tessary::store
