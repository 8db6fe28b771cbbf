#pragma once
// The order of every list shown to the user: a stable sort on the full
// Unicode lower-case form of the name, compared byte by byte as UTF-8 (a name
// that is a prefix of another comes first; equal names keep their order).

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/unicode.h"

namespace tessary::vault {

// True when `a` sorts before `b` by the rule above.
[[nodiscard]] inline bool name_before(std::string_view a, std::string_view b) {
  return crypto::to_lower(a) < crypto::to_lower(b);
}

// Sorts `rows` by the name that `name_of(row)` gives.
template <typename T, typename NameOf>
void sort_by_name(std::vector<T>& rows, NameOf name_of) {
  std::stable_sort(rows.begin(), rows.end(),
                   [&](const T& a, const T& b) { return name_before(name_of(a), name_of(b)); });
}

}  // namespace tessary::vault
