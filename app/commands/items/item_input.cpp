/*
 * Turns the JSON of a save request into an ItemInput. A layout gives the member names and which
 * are required, a callback stores each member by its index, and read_item_input runs both through
 * the shared struct reader, then adjusts one error text.
 */
#include "app/commands/items/item_input.h"

#include <array>
#include <string>
#include <string_view>

#include "app/commands/args.h"
#include "store/models/json_struct_reader.h"

namespace tessary::app::commands {
namespace {

using store::assign;
using store::ValueSlot;

// The position here is the index passed to read_item_input_field and the place in the array form,
// so this order, the switch and the mask below must change together.
constexpr std::array<std::string_view, 5> item_input_keys = {"folderId", "organizationId", "collectionIds", "relocate",
                                                             "data"};
// The mask has one bit per key, lowest first: 0b10000 sets bit 4, which is "data", the one
// required member.
constexpr store::StructLayout item_input_layout{"struct ItemInput", item_input_keys, 0b10000};

store::JsonResult<void> read_item_input_field(vault::ItemInput& input, std::size_t index, ValueSlot value) {
  switch (index) {
    case 0: return assign(input.folderId, store::read_opt_text(value));
    case 1: return assign(input.organizationId, store::read_opt_text(value));
    case 2: return assign(input.collectionIds, read_text_list(value.value));
    case 3: return assign(input.relocate, store::read_bool(value));
    default: return assign(input.data, store::OpenedCipherData::from_exact_value(value.value));
  }
}

std::string short_array_text(std::size_t count) {
  return "invalid length " + std::to_string(count) + ", expected struct ItemInput with " +
         std::to_string(item_input_keys.size()) + " elements";
}

}  // namespace

store::JsonResult<vault::ItemInput> read_item_input(nlohmann::json& value) {
  const std::size_t count = value.is_array() ? value.size() : 0;
  auto input = store::read_struct<vault::ItemInput>(ValueSlot{value}, item_input_layout, read_item_input_field);
  // The leading members have defaults, so a short array fails only at the
  // payload's position: it is reported as 4 whatever the count (an empty
  // array says 0).
  if (!input && count > 0 && count < item_input_keys.size() && input.error().description == short_array_text(count)) {
    return std::unexpected(store::JsonError{short_array_text(item_input_keys.size() - 1)});
  }
  return input;
}

}  // namespace tessary::app::commands
