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

// The positions of names added one at a time, in the order above: each
// name is lower-cased once as it is added, not at every comparison, into one
// buffer for all the names. Lets a list be put in order without moving its
// rows (the listing writes its rows as it reads them and only their places
// are sorted).
class NameOrder {
 public:
  void reserve(std::size_t names) {
    keys_.reserve(names);
    lowered_.reserve(names * 32);
  }
  void add(std::string_view name) {
    const std::size_t start = lowered_.size();
    crypto::append_lower(lowered_, name);
    keys_.push_back({start, lowered_.size() - start, keys_.size()});
  }

  // The positions of the names added, first the name that sorts first.
  [[nodiscard]] std::vector<std::size_t> positions() {
    const std::string_view all(lowered_);
    std::stable_sort(keys_.begin(), keys_.end(), [&](const Key& a, const Key& b) {
      return all.substr(a.start, a.length) < all.substr(b.start, b.length);
    });
    std::vector<std::size_t> order;
    order.reserve(keys_.size());
    for (const auto& key : keys_) order.push_back(key.position);
    return order;
  }

 private:
  struct Key {
    std::size_t start;  // of the lower-cased name in lowered_
    std::size_t length;
    std::size_t position;
  };
  std::string lowered_;
  std::vector<Key> keys_;
};

// Sorts `rows` by the name that `name_of(row)` gives; the rows are moved
// into the order of their names.
template <typename T, typename NameOf>
void sort_by_name(std::vector<T>& rows, NameOf name_of) {
  NameOrder order;
  order.reserve(rows.size());
  for (const auto& row : rows) order.add(name_of(row));
  std::vector<T> sorted;
  sorted.reserve(rows.size());
  for (const auto position : order.positions()) sorted.push_back(std::move(rows[position]));
  rows = std::move(sorted);
}

}  // namespace tessary::vault
