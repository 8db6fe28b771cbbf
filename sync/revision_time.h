#pragma once
// Server revision dates read as milliseconds, and the one-second tolerance
// with which a local change counts as made against the server's revision.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessary::sync {

// Milliseconds since 1970-01-01T00:00:00 UTC of an RFC 3339-like text:
// trailing 'Z's dropped, "DATE" 'T' "CLOCK" ['.' FRACTION], date and clock
// fields signed decimal integers (fields beyond the third ignored), the
// first three fraction characters as milliseconds (anything after them, a
// zone offset included, ignored). Fields are not range-checked and the sum
// wraps instead of failing. Nothing when the text cannot be read.
[[nodiscard]] std::optional<std::int64_t> parse_timestamp_ms(std::string_view text);

// True when both texts read and lie at most 1000 ms apart, or, when either
// does not read, when they are equal byte for byte. An absent base never
// matches.
[[nodiscard]] bool revisions_match(const std::optional<std::string>& base, std::string_view server);
[[nodiscard]] bool revisions_match(std::optional<std::string_view> base, std::string_view server);

}  // namespace tessary::sync
