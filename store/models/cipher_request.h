#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/models/cipher_data.h"

namespace tessary::store {

// The body of POST /api/ciphers and PUT /api/ciphers/{id}: the payload's
// fields under camelCase top-level keys (card and identity keep their
// PascalCase member names), the item's placement beside them, every absent
// value as null, the five parts left out when absent and "Edit" never sent.
// A nlohmann::json object keeps its keys in ascending byte order, so the
// text written from it lists them that way. Never fails; texts are copied
// unchanged.
[[nodiscard]] nlohmann::json cipher_request_json(const CipherData& data, const std::optional<std::string>& folder_id,
                                                 const std::optional<std::string>& organization_id,
                                                 const std::vector<std::string>& collection_ids);

}  // namespace tessary::store
