#include "store/models/field_data.h"

#include <array>

#include "store/models/json_struct_reader.h"

namespace tessary::store {
namespace {

constexpr std::array<std::string_view, 4> field_keys = {"Name", "Value", "Type", "LinkedId"};
constexpr StructSpec field_spec{"struct FieldData", field_keys};

constexpr std::array<std::string_view, 2> history_keys = {"Password", "LastUsedDate"};
constexpr StructSpec history_spec{"struct PasswordHistoryData", history_keys};

template <class Slot>
JsonResult<FieldData> read_field(Slot slot) {
  return read_struct<FieldData>(
      slot, field_spec, [](FieldData& field, std::size_t index, Slot value) -> JsonResult<void> {
        switch (index) {
          case 0: return assign(field.name, read_opt_text(value));
          case 1: return assign(field.value, read_opt_text(value));
          case 2: return assign(field.type, read_i64(value));
          default: return assign(field.linked_id, read_opt_i64(value));
        }
      });
}

template <class Slot>
JsonResult<PasswordHistoryData> read_history_entry(Slot slot) {
  return read_struct<PasswordHistoryData>(
      slot, history_spec, [](PasswordHistoryData& entry, std::size_t index, Slot value) {
        if (index == 0) return assign(entry.password, read_opt_text(value));
        return assign(entry.last_used_date, read_opt_text(value));
      });
}

}  // namespace

JsonResult<std::vector<FieldData>> read_field_list(nlohmann::json&& value) {
  return read_list(ValueSlot{value}, [](ValueSlot s) { return read_field(s); });
}

JsonResult<std::vector<FieldData>> read_field_list(JsonTextReader& reader) {
  return read_list(TextSlot{reader}, [](TextSlot s) { return read_field(s); });
}

JsonResult<std::vector<PasswordHistoryData>> read_password_history_list(nlohmann::json&& value) {
  return read_list(ValueSlot{value}, [](ValueSlot s) { return read_history_entry(s); });
}

JsonResult<std::vector<PasswordHistoryData>> read_password_history_list(JsonTextReader& reader) {
  return read_list(TextSlot{reader}, [](TextSlot s) { return read_history_entry(s); });
}

void write_field_list(JsonWriter& writer, const std::vector<FieldData>& fields) {
  writer.key("Fields");
  writer.begin_array();
  for (const FieldData& field : fields) {
    writer.begin_object();
    writer.key("Name");
    writer.opt_string(field.name);
    writer.key("Value");
    writer.opt_string(field.value);
    writer.key("Type");
    writer.i64(field.type);
    writer.key("LinkedId");
    writer.opt_i64(field.linked_id);
    writer.end_object();
  }
  writer.end_array();
}

void write_password_history_list(JsonWriter& writer,
                                 const std::vector<PasswordHistoryData>& history) {
  writer.key("PasswordHistory");
  writer.begin_array();
  for (const PasswordHistoryData& entry : history) {
    writer.begin_object();
    writer.key("Password");
    writer.opt_string(entry.password);
    writer.key("LastUsedDate");
    writer.opt_string(entry.last_used_date);
    writer.end_object();
  }
  writer.end_array();
}

}  // namespace tessary::store
