#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "store/models/json_error.h"
#include "store/models/json_text_reader.h"
#include "store/models/json_writer.h"

namespace tessary::store {

// The identity part of an item, under the payload key "Identity":
// eighteen texts (EncString text once sealed), numbers of a person included.
struct IdentityData {
  std::optional<std::string> title;
  std::optional<std::string> first_name;
  std::optional<std::string> middle_name;
  std::optional<std::string> last_name;
  std::optional<std::string> company;
  std::optional<std::string> email;
  std::optional<std::string> phone;
  std::optional<std::string> address1;
  std::optional<std::string> address2;
  std::optional<std::string> address3;
  std::optional<std::string> city;
  std::optional<std::string> state;
  std::optional<std::string> postal_code;
  std::optional<std::string> country;
  std::optional<std::string> ssn;
  std::optional<std::string> username;
  std::optional<std::string> passport_number;
  std::optional<std::string> license_number;

  // Reads the value under "Identity"; null gives no identity part.
  [[nodiscard]] static JsonResult<std::optional<IdentityData>> from_value(nlohmann::json&& value);
  [[nodiscard]] static JsonResult<std::optional<IdentityData>> from_str(JsonTextReader& reader);
  // Writes the member "Identity" with all eighteen keys.
  void serialize(JsonWriter& writer) const;

  bool operator==(const IdentityData&) const = default;
};

// The identity keys in field order, "Title" (0) to "LicenseNumber" (17).
[[nodiscard]] const std::array<std::string_view, 18>& identity_data_keys();
// The field of each position, in the same order.
[[nodiscard]] std::optional<std::string> IdentityData::* identity_data_field(std::size_t index);
// Exact bytes, case-sensitive; every other key is ignored.
[[nodiscard]] std::optional<std::size_t> identity_data_field_key(std::string_view key);

}  // namespace tessary::store
