#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "api/api_error.h"

namespace tessary::api {

// True for exactly 36 bytes with '-' at 8, 13, 18 and 23 and an ASCII hex
// digit (either case) everywhere else.
[[nodiscard]] bool is_canonical_uuid(std::string_view text);

// The text itself when it is a canonical UUID, else Status 400
// "INVALID_INPUT" "Identificador inválido". Applied to every identifier
// before it goes into an API path.
[[nodiscard]] std::expected<std::string, ApiError> parse_id(std::string_view text);

// The 8-digit code in a typed text: Unicode white space trimmed, inner
// spaces and '-' skipped, anything else refused.
[[nodiscard]] std::optional<std::string> extract_digits(std::string_view text);

// Whether text holds part after part is trimmed of Unicode white space; an
// empty trimmed part is never contained.
[[nodiscard]] bool contains_trimmed(std::string_view text, std::string_view part);

// C0 and C1 control characters and DEL.
[[nodiscard]] bool is_control_character(char32_t c);

// Equal after ASCII letters are folded to lower case.
[[nodiscard]] bool ascii_iequals(std::string_view a, std::string_view b);

// Decodes the code point starting at text[pos] and advances pos; nullopt
// (pos unchanged) for an invalid UTF-8 sequence.
[[nodiscard]] std::optional<char32_t> next_code_point(std::string_view text, std::size_t& pos);

}  // namespace tessary::api
