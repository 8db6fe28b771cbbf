#pragma once
// Base64 decoding into a buffer the caller keeps, for loops over many short
// texts (one allocation for all of them). Internal to crypto/.

#include <cstdint>
#include <string_view>
#include <vector>

namespace tessary::crypto::detail {

// What base64_decode gives, into `out` (resized, its capacity kept); false
// for a text base64_decode refuses.
[[nodiscard]] bool base64_decode_into(std::string_view text, std::vector<std::uint8_t>& out);

}  // namespace tessary::crypto::detail
