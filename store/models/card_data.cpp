/*
 * Reads and writes the card and secure-note parts of an item's payload. Each part has a table of
 * key names, and a key's position is the index its field callback receives. Parsed values and JSON
 * text differ only in their slot type, so both go through the same read function and follow one
 * set of keys. The card's writer walks the table its reader uses, which keeps the two in step.
 */
#include "store/models/card_data.h"

#include <array>

#include "store/models/json_struct_reader.h"
#include "store/models/part_layouts.h"

namespace tessary::store {
namespace {

// The order must match the member table in card_data_field: index 3 is "ExpMonth" here and
// exp_month there. The summary reader also relies on "Brand" being 1 and "Number" being 2.
constexpr std::array<std::string_view, 6> card_keys = {"CardholderName", "Brand",   "Number",
                                                       "ExpMonth",       "ExpYear", "Code"};
constexpr StructLayout card_layout{"struct CardData", card_keys};

constexpr std::array<std::string_view, 1> note_keys = {"Type"};
constexpr StructLayout note_layout{"struct SecureNoteData", note_keys};

template <class Text, class Slot>
JsonResult<BasicCardData<Text>> read_card(Slot slot) {
  return read_struct<BasicCardData<Text>>(
      slot, card_layout, [](BasicCardData<Text>& card, std::size_t index, Slot value) {
        return assign(card.*card_data_field<Text>(index), read_opt_text_as<Text>(value));
      });
}

template <class Slot>
JsonResult<SecureNoteData> read_note(Slot slot) {
  // The index is unnamed because the layout has one key; a second key would need a choice on it
  // here.
  return read_struct<SecureNoteData>(slot, note_layout, [](SecureNoteData& note, std::size_t, Slot value) {
    return assign(note.type, read_i64(value));
  });
}

}  // namespace

template <class Text>
JsonResult<std::optional<BasicCardData<Text>>> BasicCardData<Text>::from_value(nlohmann::json&& value) {
  return read_optional(ValueSlot{value}, [](ValueSlot s) { return read_card<Text>(s); });
}

template <class Text>
JsonResult<std::optional<BasicCardData<Text>>> BasicCardData<Text>::from_str(JsonTextReader& reader) {
  return read_optional(TextSlot{reader}, [](TextSlot s) { return read_card<Text>(s); });
}

template <class Text>
void BasicCardData<Text>::serialize(JsonWriter& writer) const {
  writer.key("Card");
  writer.begin_object();
  for (std::size_t i = 0; i < card_keys.size(); ++i) {
    writer.key(card_keys[i]);
    writer.opt_string(this->*card_data_field<Text>(i));
  }
  writer.end_object();
}

// The member templates are defined in this file and the header declares these two instantiations
// extern, so dropping one would fail at link time.
template struct BasicCardData<std::string>;
template struct BasicCardData<crypto::SecretText>;
// As views: an export's items are read from their rows and written opened.
template JsonResult<std::optional<BasicCardData<std::string_view>>> BasicCardData<std::string_view>::from_str(
    JsonTextReader&);
template void BasicCardData<std::string_view>::serialize(JsonWriter&) const;

JsonResult<std::optional<SecureNoteData>> SecureNoteData::from_value(nlohmann::json&& value) {
  return read_optional(ValueSlot{value}, [](ValueSlot s) { return read_note(s); });
}

JsonResult<std::optional<SecureNoteData>> SecureNoteData::from_str(JsonTextReader& reader) {
  return read_optional(TextSlot{reader}, [](TextSlot s) { return read_note(s); });
}

void SecureNoteData::serialize(JsonWriter& writer) const {
  writer.key("SecureNote");
  writer.begin_object();
  writer.key("Type");
  writer.i64(type);
  writer.end_object();
}

// Callers pair entry i with card_data_field(i), as the request builder does.
const std::array<std::string_view, 6>& card_data_keys() { return card_keys; }

std::optional<std::size_t> card_data_field_key(std::string_view key) { return card_layout.index_of(key); }

const StructLayout& card_data_layout() { return card_layout; }

}  // namespace tessary::store
