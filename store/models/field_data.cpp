/*
 * Reads and writes an item's custom fields and password history, written once over the text type
 * and, for reading, over the source: a parsed JSON value or a running text reader. The public
 * readers wrap their source in a slot, read_list walks the entries, and read_struct passes each
 * known key's index to the lambda that fills the record. The writers spell the same keys out
 * again, so a renamed key has to change in both places. The templates are defined here, so a text
 * type works elsewhere only if it is instantiated at the end.
 */
#include "store/models/field_data.h"

#include <array>

#include "store/models/json_struct_reader.h"

namespace tessary::store {
namespace {

constexpr std::array<std::string_view, 4> field_keys = {"Name", "Value", "Type", "LinkedId"};
// No required members are given, so an entry may leave keys out; a field without "Type" keeps the
// default 0.
constexpr StructLayout field_layout{"struct FieldData", field_keys};

constexpr std::array<std::string_view, 2> history_keys = {"Password", "LastUsedDate"};
constexpr StructLayout history_layout{"struct PasswordHistoryData", history_keys};

template <class Text, class Slot>
JsonResult<BasicFieldData<Text>> read_field(Slot slot) {
  // The case numbers are positions in field_keys: "LinkedId" is index 3 and lands in the default
  // branch. A key added to the list needs its own case before that, or its value would go to
  // linked_id.
  return read_struct<BasicFieldData<Text>>(
      slot, field_layout, [](BasicFieldData<Text>& field, std::size_t index, Slot value) -> JsonResult<void> {
        switch (index) {
          case 0: return assign(field.name, read_opt_text_as<Text>(value));
          case 1: return assign(field.value, read_opt_text_as<Text>(value));
          // Not an optional read: "Type" may be absent, but an explicit null is refused, while
          // null is accepted for the other three members.
          case 2: return assign(field.type, read_i64(value));
          default: return assign(field.linked_id, read_opt_i64(value));
        }
      });
}

template <class Text, class Slot>
JsonResult<BasicPasswordHistoryData<Text>> read_history_entry(Slot slot) {
  return read_struct<BasicPasswordHistoryData<Text>>(
      slot, history_layout, [](BasicPasswordHistoryData<Text>& entry, std::size_t index, Slot value) {
        if (index == 0) return assign(entry.password, read_opt_text_as<Text>(value));
        // The date is a std::string whatever Text is, so it is read without the text conversion
        // and stays an owned copy even in a record of views.
        return assign(entry.last_used_date, read_opt_text(value));
      });
}

}  // namespace

// The slot refers to the caller's value and reading can move strings out of it, so the value
// should not be used for its contents afterwards.
template <class Text>
JsonResult<std::vector<BasicFieldData<Text>>> read_field_list(nlohmann::json&& value) {
  return read_list(ValueSlot{value}, [](ValueSlot s) { return read_field<Text>(s); });
}

// Reads from the reader's current position and takes just this one value. It does not call
// finish(), since the list is a member inside a larger document that the caller goes on reading.
template <class Text>
JsonResult<std::vector<BasicFieldData<Text>>> read_field_list(JsonTextReader& reader) {
  return read_list(TextSlot{reader}, [](TextSlot s) { return read_field<Text>(s); });
}

template <class Text>
JsonResult<std::vector<BasicPasswordHistoryData<Text>>> read_password_history_list(nlohmann::json&& value) {
  return read_list(ValueSlot{value}, [](ValueSlot s) { return read_history_entry<Text>(s); });
}

template <class Text>
JsonResult<std::vector<BasicPasswordHistoryData<Text>>> read_password_history_list(JsonTextReader& reader) {
  return read_list(TextSlot{reader}, [](TextSlot s) { return read_history_entry<Text>(s); });
}

// Writes a key and its value, so the caller must have an object open in the writer. The four keys
// are written for every field, even where the optional behind them is empty.
template <class Text>
void write_field_list(JsonWriter& writer, const std::vector<BasicFieldData<Text>>& fields) {
  writer.key("Fields");
  writer.begin_array();
  for (const BasicFieldData<Text>& field : fields) {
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

// Needs an open object in the writer too; entries keep the order of the vector.
template <class Text>
void write_password_history_list(JsonWriter& writer, const std::vector<BasicPasswordHistoryData<Text>>& history) {
  writer.key("PasswordHistory");
  writer.begin_array();
  for (const BasicPasswordHistoryData<Text>& entry : history) {
    writer.begin_object();
    writer.key("Password");
    writer.opt_string(entry.password);
    writer.key("LastUsedDate");
    writer.opt_string(entry.last_used_date);
    writer.end_object();
  }
  writer.end_array();
}

#define TESSARY_FIELD_LISTS(Text)                                                                                     \
  template JsonResult<std::vector<BasicFieldData<Text>>> read_field_list<Text>(nlohmann::json &&);                    \
  template JsonResult<std::vector<BasicFieldData<Text>>> read_field_list<Text>(JsonTextReader&);                      \
  template JsonResult<std::vector<BasicPasswordHistoryData<Text>>> read_password_history_list<Text>(                  \
      nlohmann::json &&);                                                                                             \
  template JsonResult<std::vector<BasicPasswordHistoryData<Text>>> read_password_history_list<Text>(JsonTextReader&); \
  template void write_field_list<Text>(JsonWriter&, const std::vector<BasicFieldData<Text>>&);                        \
  template void write_password_history_list<Text>(JsonWriter&, const std::vector<BasicPasswordHistoryData<Text>>&);
// The two owning text types get the full set: both sources for reading, and the writers.
TESSARY_FIELD_LISTS(std::string)
TESSARY_FIELD_LISTS(crypto::SecretText)
#undef TESSARY_FIELD_LISTS
// As views: an export's items are read from their rows and written opened.
template JsonResult<std::vector<BasicFieldData<std::string_view>>> read_field_list<std::string_view>(JsonTextReader&);
// Views are read from a JsonTextReader only; calling the nlohmann::json form with std::string_view
// would compile against the header but fail to link.
template JsonResult<std::vector<BasicPasswordHistoryData<std::string_view>>>
read_password_history_list<std::string_view>(JsonTextReader&);
template void write_field_list<std::string_view>(JsonWriter&, const std::vector<BasicFieldData<std::string_view>>&);
template void write_password_history_list<std::string_view>(
    JsonWriter&, const std::vector<BasicPasswordHistoryData<std::string_view>>&);

}  // namespace tessary::store
