#include "store/models/identity_data.h"

#include "store/models/json_struct_reader.h"

namespace tessary::store {
namespace {

constexpr std::array<std::string_view, 18> identity_keys = {
    "Title",    "FirstName", "MiddleName", "LastName", "Company",    "Email",
    "Phone",    "Address1",  "Address2",   "Address3", "City",       "State",
    "PostalCode", "Country", "Ssn",        "Username", "PassportNumber", "LicenseNumber"};
constexpr StructSpec identity_spec{"struct IdentityData", identity_keys};

std::optional<std::string> IdentityData::*const identity_fields[] = {
    &IdentityData::title,       &IdentityData::first_name,     &IdentityData::middle_name,
    &IdentityData::last_name,   &IdentityData::company,        &IdentityData::email,
    &IdentityData::phone,       &IdentityData::address1,       &IdentityData::address2,
    &IdentityData::address3,    &IdentityData::city,           &IdentityData::state,
    &IdentityData::postal_code, &IdentityData::country,        &IdentityData::ssn,
    &IdentityData::username,    &IdentityData::passport_number, &IdentityData::license_number};

template <class Slot>
JsonResult<IdentityData> read_identity(Slot slot) {
  return read_struct<IdentityData>(
      slot, identity_spec, [](IdentityData& identity, std::size_t index, Slot value) {
        return assign(identity.*identity_fields[index], read_opt_text(value));
      });
}

}  // namespace

JsonResult<std::optional<IdentityData>> IdentityData::from_value(nlohmann::json&& value) {
  return read_optional(ValueSlot{value}, [](ValueSlot s) { return read_identity(s); });
}

JsonResult<std::optional<IdentityData>> IdentityData::from_str(JsonTextReader& reader) {
  return read_optional(TextSlot{reader}, [](TextSlot s) { return read_identity(s); });
}

void IdentityData::serialize(JsonWriter& writer) const {
  writer.key("Identity");
  writer.begin_object();
  for (std::size_t i = 0; i < identity_keys.size(); ++i) {
    writer.key(identity_keys[i]);
    writer.opt_string(this->*identity_fields[i]);
  }
  writer.end_object();
}

const std::array<std::string_view, 18>& identity_data_keys() { return identity_keys; }

std::optional<std::string> IdentityData::* identity_data_field(std::size_t index) {
  return identity_fields[index];
}

std::optional<std::size_t> identity_data_field_key(std::string_view key) {
  return identity_spec.index_of(key);
}

}  // namespace tessary::store
