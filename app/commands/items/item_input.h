#pragma once
// The `input` argument of vault_save, read from the interface's JSON.

#include <nlohmann/json.hpp>

#include "store/models/json_error.h"
#include "vault/items.h"

namespace tessary::app::commands {

// An object with "folderId", "organizationId" (null or a string),
// "collectionIds" (an array of strings), "relocate" (a boolean) and the
// required "data" (the item payload, its PascalCase keys taken exactly as
// they stand), or the array of those five in that order. Members are visited
// in ascending key order, so the first bad one in that order is reported;
// other keys are skipped. Texts are taken as sent (an empty folder id stays
// empty). Refusals are the JSON reader's texts naming "struct ItemInput".
[[nodiscard]] store::JsonResult<vault::ItemInput> read_item_input(nlohmann::json& value);

}  // namespace tessary::app::commands
