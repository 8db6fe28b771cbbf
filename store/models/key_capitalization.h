#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tessary::store {

// The key with its first character raised to its full Unicode upper-case
// mapping (ß becomes SS); the empty key, and a first character without such
// a mapping (a digit, "_", invalid UTF-8), stay as they are.
[[nodiscard]] std::string capitalize_first(std::string_view key);

// True when the key is not empty and starts with a character that has the
// Unicode Uppercase property (A to Z, À, Ω, ...).
[[nodiscard]] bool starts_upper(std::string_view key);

// The value with every object key, at every depth, capitalised: members
// taken in ascending byte order of their keys, upper-first keys kept as
// they are, then each lower-first key capitalised unless that key is taken
// already (the member is then dropped). Strings and other values are not
// changed. Works without recursion, so any depth is safe.
[[nodiscard]] nlohmann::json capitalize_object_keys(const nlohmann::json& value);

}  // namespace tessary::store
