#pragma once
// How an answer's body grows while it arrives: never past the request's
// limit, and without a second full-size copy.

#include <cstddef>
#include <string>
#include <string_view>

namespace tessary::api {

// Appends `data` to `body` unless that would take it past `limit`: false
// then, with `body` unchanged, so the transfer can stop at once. The buffer
// doubles while it stays within half the limit and then takes the limit
// itself, so its capacity never passes the limit and the one copy a growth
// makes is at most half of it (the new buffer's untouched pages cost no
// memory). The buffer given up on a growth is wiped: answers carry tokens.
[[nodiscard]] bool append_within_limit(std::string& body, std::string_view data, std::size_t limit);

}  // namespace tessary::api
