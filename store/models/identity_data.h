#pragma once

#include <array>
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

// The identity part of an item, under the payload key "Identity":
// eighteen texts (EncString text once sealed), numbers of a person included.
template <class Text>
struct BasicIdentityData {
  std::optional<Text> title;
  std::optional<Text> first_name;
  std::optional<Text> middle_name;
  std::optional<Text> last_name;
  std::optional<Text> company;
  std::optional<Text> email;
  std::optional<Text> phone;
  std::optional<Text> address1;
  std::optional<Text> address2;
  std::optional<Text> address3;
  std::optional<Text> city;
  std::optional<Text> state;
  std::optional<Text> postal_code;
  std::optional<Text> country;
  std::optional<Text> ssn;
  std::optional<Text> username;
  std::optional<Text> passport_number;
  std::optional<Text> license_number;

  // Reads the value under "Identity"; null gives no identity part.
  [[nodiscard]] static JsonResult<std::optional<BasicIdentityData>> from_value(nlohmann::json&& value);
  [[nodiscard]] static JsonResult<std::optional<BasicIdentityData>> from_str(JsonTextReader& reader);
  // Writes the member "Identity" with all eighteen keys.
  void serialize(JsonWriter& writer) const;

  [[nodiscard]] BasicIdentityData clone() const;
  bool operator==(const BasicIdentityData&) const = default;
};

using IdentityData = BasicIdentityData<std::string>;
using OpenedIdentityData = BasicIdentityData<crypto::SecretText>;
extern template struct BasicIdentityData<std::string>;
extern template struct BasicIdentityData<crypto::SecretText>;

// The identity keys in field order, "Title" (0) to "LicenseNumber" (17).
[[nodiscard]] const std::array<std::string_view, 18>& identity_data_keys();
// The field of each position, in the same order.
template <class Text>
[[nodiscard]] std::optional<Text> BasicIdentityData<Text>::*identity_data_field(std::size_t index) {
  using Identity = BasicIdentityData<Text>;
  static constexpr std::optional<Text> Identity::*fields[] = {
      &Identity::title,           &Identity::first_name,     &Identity::middle_name, &Identity::last_name,
      &Identity::company,         &Identity::email,          &Identity::phone,       &Identity::address1,
      &Identity::address2,        &Identity::address3,       &Identity::city,        &Identity::state,
      &Identity::postal_code,     &Identity::country,        &Identity::ssn,         &Identity::username,
      &Identity::passport_number, &Identity::license_number,
  };
  return fields[index];
}
// Exact bytes, case-sensitive; every other key is ignored.
[[nodiscard]] std::optional<std::size_t> identity_data_field_key(std::string_view key);

}  // namespace tessary::store
