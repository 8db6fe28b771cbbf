/*
 * Reads a JSON value into a vault::TwoFactor by giving store::read_struct a key list and a
 * function that fills one field by its index; read_two_factor adds the null case around it.
 */
#include "app/commands/account/two_factor_record.h"

#include <array>
#include <string_view>

#include "store/models/json_struct_reader.h"

namespace tessary::app::commands {
namespace {

using store::ValueSlot;

// A key's position is the index that read_two_factor_field switches on, so the order here and the
// cases there must change together.
constexpr std::array<std::string_view, 3> two_factor_keys = {"provider", "token", "remember"};
// Bits 0 and 1 mark provider and token as required; bit 2 is clear, so remember may be absent.
constexpr store::StructLayout two_factor_layout{"struct TwoFactor", two_factor_keys, 0b011};

store::JsonResult<void> read_two_factor_field(vault::TwoFactor& two_factor, std::size_t index, ValueSlot value) {
  switch (index) {
    case 0: return store::assign(two_factor.provider, store::read_i64(value));
    case 1: return store::assign(two_factor.token, store::read_text(value));
    default: return store::assign(two_factor.remember, store::read_bool(value));
  }
}

}  // namespace

store::JsonResult<vault::TwoFactor> read_two_factor_record(nlohmann::json& value) {
  return store::read_struct<vault::TwoFactor>(ValueSlot{value}, two_factor_layout, read_two_factor_field);
}

store::JsonResult<std::optional<vault::TwoFactor>> read_two_factor(nlohmann::json& value) {
  return store::read_optional(ValueSlot{value}, [](ValueSlot slot) { return read_two_factor_record(slot.value); });
}

}  // namespace tessary::app::commands
