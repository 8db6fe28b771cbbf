#include "store/models/card_data.h"

#include <array>

#include "store/models/json_struct_reader.h"

namespace tessary::store {
namespace {

constexpr std::array<std::string_view, 6> card_keys = {"CardholderName", "Brand",   "Number",
                                                       "ExpMonth",       "ExpYear", "Code"};
constexpr StructSpec card_spec{"struct CardData", card_keys};

constexpr std::array<std::string_view, 1> note_keys = {"Type"};
constexpr StructSpec note_spec{"struct SecureNoteData", note_keys};

std::optional<std::string> CardData::*const card_fields[] = {
    &CardData::cardholder_name, &CardData::brand,    &CardData::number,
    &CardData::exp_month,       &CardData::exp_year, &CardData::code};

template <class Slot>
JsonResult<CardData> read_card(Slot slot) {
  return read_struct<CardData>(slot, card_spec, [](CardData& card, std::size_t index, Slot value) {
    return assign(card.*card_fields[index], read_opt_text(value));
  });
}

template <class Slot>
JsonResult<SecureNoteData> read_note(Slot slot) {
  return read_struct<SecureNoteData>(
      slot, note_spec,
      [](SecureNoteData& note, std::size_t, Slot value) { return assign(note.type, read_i64(value)); });
}

}  // namespace

JsonResult<std::optional<CardData>> CardData::from_value(nlohmann::json&& value) {
  return read_optional(ValueSlot{value}, [](ValueSlot s) { return read_card(s); });
}

JsonResult<std::optional<CardData>> CardData::from_str(JsonTextReader& reader) {
  return read_optional(TextSlot{reader}, [](TextSlot s) { return read_card(s); });
}

void CardData::serialize(JsonWriter& writer) const {
  writer.key("Card");
  writer.begin_object();
  for (std::size_t i = 0; i < card_keys.size(); ++i) {
    writer.key(card_keys[i]);
    writer.opt_string(this->*card_fields[i]);
  }
  writer.end_object();
}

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

const std::array<std::string_view, 6>& card_data_keys() { return card_keys; }

std::optional<std::string> CardData::* card_data_field(std::size_t index) {
  return card_fields[index];
}

std::optional<std::size_t> card_data_field_key(std::string_view key) {
  return card_spec.index_of(key);
}

}  // namespace tessary::store
