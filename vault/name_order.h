#pragma once
// The order of every list shown to the user: a stable sort on the full
// Unicode lower-case form of the name, compared byte by byte as UTF-8 (a name
// that is a prefix of another comes first; equal names keep their order).

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "crypto/unicode.h"

namespace tessary::vault {

// True when `a` sorts before `b` by the rule above.
[[nodiscard]] inline bool name_before(std::string_view a, std::string_view b) {
  return crypto::to_lower(a) < crypto::to_lower(b);
}

// Sorts `rows` by the name that `name_of(row)` gives. Each name is
// lower-cased once, not at every comparison; the rows are then moved into
// the order of their keys.
template <typename T, typename NameOf>
void sort_by_name(std::vector<T>& rows, NameOf name_of) {
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) keys.emplace_back(crypto::to_lower(name_of(rows[i])), i);
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<T> sorted;
  sorted.reserve(rows.size());
  for (const auto& key : keys) sorted.push_back(std::move(rows[key.second]));
  rows = std::move(sorted);
}

}  // namespace tessary::vault
