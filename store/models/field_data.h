#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/models/json_error.h"
#include "store/models/json_text_reader.h"
#include "store/models/json_writer.h"

namespace tessary::store {

// One custom field of an item: name and value (EncString text once sealed),
// a plain type code (0 when not given) and an optional linked id.
struct FieldData {
  std::optional<std::string> name;
  std::optional<std::string> value;
  std::int64_t type = 0;
  std::optional<std::int64_t> linked_id;

  bool operator==(const FieldData&) const = default;
};

// One password the item no longer uses, with the plain time it stopped
// being used.
struct PasswordHistoryData {
  std::optional<std::string> password;
  std::optional<std::string> last_used_date;

  bool operator==(const PasswordHistoryData&) const = default;
};

// The value under "Fields" / "PasswordHistory": null gives the empty list.
[[nodiscard]] JsonResult<std::vector<FieldData>> read_field_list(nlohmann::json&& value);
[[nodiscard]] JsonResult<std::vector<FieldData>> read_field_list(JsonTextReader& reader);
[[nodiscard]] JsonResult<std::vector<PasswordHistoryData>> read_password_history_list(
    nlohmann::json&& value);
[[nodiscard]] JsonResult<std::vector<PasswordHistoryData>> read_password_history_list(
    JsonTextReader& reader);

// Write the members "Fields" and "PasswordHistory", the empty list as [].
void write_field_list(JsonWriter& writer, const std::vector<FieldData>& fields);
void write_password_history_list(JsonWriter& writer,
                                 const std::vector<PasswordHistoryData>& history);

}  // namespace tessary::store
