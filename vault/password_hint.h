#pragma once
// The master-password hint rule shared by registration and the password
// change: a hint must not give the password away.

#include <string_view>

namespace tessary::vault {

// True when the hint, trimmed, holds the password or is a piece of it,
// letters compared in lower case. An empty hint or password reveals nothing.
[[nodiscard]] bool hint_reveals_password(std::string_view hint, std::string_view password);

}  // namespace tessary::vault
