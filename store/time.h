#pragma once

#include <chrono>
#include <string>

namespace tessary::store {

// The one text form of a moment this program writes: UTC, exactly three
// fraction digits (truncated) and 'Z', 24 characters, e.g.
// "2025-03-07T14:05:09.042Z". Fixed width, so text order is time order.
[[nodiscard]] std::string now_rfc3339();
[[nodiscard]] std::string format_rfc3339(std::chrono::system_clock::time_point when);

}  // namespace tessary::store
