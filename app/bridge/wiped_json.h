#pragma once
// Reads a JSON text that may carry passwords (a page call's message) into a
// value, leaving no copy of its texts behind: every scratch buffer the
// reading uses is wiped before it is freed, which a general parser's lexer
// does not do. The value's own texts are the caller's to wipe
// (store::wipe_texts). Values come out as nlohmann::json::parse gives them:
// an integer without fraction or exponent is unsigned when not negative and
// fits, signed when negative and fits, a float otherwise; a repeated key
// keeps its last value.

#include <string_view>

#include <nlohmann/json.hpp>

namespace tessary::app {

// The value of `text` (RFC 8259, UTF-8, nested at most 512 deep); a
// discarded value (is_discarded()) when it is not one.
[[nodiscard]] nlohmann::json read_wiped_json(std::string_view text);

}  // namespace tessary::app
