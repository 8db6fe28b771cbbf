/*
 * Reads, writes and copies the identity part by position instead of by name. identity_keys gives
 * the key at an index and identity_data_field, in the header, the member at the same index;
 * reading, serialize and clone all go through that pair. A new member therefore needs an entry in
 * both tables, at the same place.
 */
#include "store/models/identity_data.h"

#include "store/models/json_struct_reader.h"
#include "store/models/part_layouts.h"

namespace tessary::store {
namespace {

// Index 14, for example, is "Ssn" here and &Identity::ssn in the header. The members share one
// type, so a swapped pair still compiles, and a read followed by a write would not show it.
constexpr std::array<std::string_view, 18> identity_keys = {
    "Title",      "FirstName", "MiddleName", "LastName", "Company",        "Email",
    "Phone",      "Address1",  "Address2",   "Address3", "City",           "State",
    "PostalCode", "Country",   "Ssn",        "Username", "PassportNumber", "LicenseNumber"};
constexpr StructLayout identity_layout{"struct IdentityData", identity_keys};

template <class Text, class Slot>
JsonResult<BasicIdentityData<Text>> read_identity(Slot slot) {
  return read_struct<BasicIdentityData<Text>>(
      slot, identity_layout, [](BasicIdentityData<Text>& identity, std::size_t index, Slot value) {
        // One line serves all eighteen members, since each is an optional text; null leaves the
        // member empty.
        return assign(identity.*identity_data_field<Text>(index), read_opt_text_as<Text>(value));
      });
}

}  // namespace

// Null gives an empty optional, while an empty object gives a record whose members are all empty.
template <class Text>
JsonResult<std::optional<BasicIdentityData<Text>>> BasicIdentityData<Text>::from_value(nlohmann::json&& value) {
  return read_optional(ValueSlot{value}, [](ValueSlot s) { return read_identity<Text>(s); });
}

template <class Text>
JsonResult<std::optional<BasicIdentityData<Text>>> BasicIdentityData<Text>::from_str(JsonTextReader& reader) {
  return read_optional(TextSlot{reader}, [](TextSlot s) { return read_identity<Text>(s); });
}

template <class Text>
void BasicIdentityData<Text>::serialize(JsonWriter& writer) const {
  writer.key("Identity");
  writer.begin_object();
  for (std::size_t i = 0; i < identity_keys.size(); ++i) {
    writer.key(identity_keys[i]);
    writer.opt_string(this->*identity_data_field<Text>(i));
  }
  writer.end_object();
}

// Copies through clone_text because SecretText has no implicit copy. A member missing from the
// table would be left empty in the copy.
template <class Text>
BasicIdentityData<Text> BasicIdentityData<Text>::clone() const {
  BasicIdentityData copy;
  for (std::size_t i = 0; i < identity_keys.size(); ++i) {
    const auto field = identity_data_field<Text>(i);
    copy.*field = clone_text(this->*field);
  }
  return copy;
}

// These match the extern template lines in the header, which keep other sources from instantiating
// the struct themselves.
template struct BasicIdentityData<std::string>;
template struct BasicIdentityData<crypto::SecretText>;
// As views: an export's items are read from their rows and written opened.
template JsonResult<std::optional<BasicIdentityData<std::string_view>>> BasicIdentityData<std::string_view>::from_str(
    JsonTextReader&);
// For views only from_str and serialize are defined, not from_value or clone.
template void BasicIdentityData<std::string_view>::serialize(JsonWriter&) const;

const std::array<std::string_view, 18>& identity_data_keys() { return identity_keys; }

std::optional<std::size_t> identity_data_field_key(std::string_view key) { return identity_layout.index_of(key); }

const StructLayout& identity_data_layout() { return identity_layout; }

}  // namespace tessary::store
