/*
 * Copies a JSON value while raising the first character of its object keys. A stack of pairs, each
 * a source value and the slot its copy goes into, replaces recursion: containers are created with
 * empty slots and queue their children, other values are copied outright. This relies on slots
 * that never move while a pointer to them is queued.
 */
#include "store/models/key_capitalization.h"

#include <utility>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "crypto/unicode.h"

namespace tessary::store {
namespace {

// The first code point of `key`; negative for invalid UTF-8.
UChar32 first_code_point(std::string_view key) {
  std::int32_t offset = 0;
  UChar32 c = 0;
  // Reads the first byte without a length check, so the key must not be empty; starts_upper()
  // tests that first.
  U8_NEXT(reinterpret_cast<const std::uint8_t*>(key.data()), offset, static_cast<std::int32_t>(key.size()), c);
  return c;
}

using Object = nlohmann::json::object_t;

// Builds the capitalised members of `source` into `target` without their
// values, returning the pairs (source value, target slot) still to copy.
void rebuild_object(const Object& source, Object& target,
                    std::vector<std::pair<const nlohmann::json*, nlohmann::json*>>& pending) {
  // Upper-first keys go in first so that they win a clash. With "Name": 1 and "name": 2, the
  // second also becomes "Name", finds it taken, and its value 2 is dropped.
  std::vector<const Object::value_type*> lower_first;
  for (const auto& member : source) {  // std::map: ascending byte order
    if (starts_upper(member.first)) {
      auto [it, inserted] = target.emplace(member.first, nlohmann::json());
      // The slot's address stays valid because map nodes do not move when further members are
      // added.
      pending.emplace_back(&member.second, &it->second);
    } else {
      lower_first.push_back(&member);
    }
  }
  for (const auto* member : lower_first) {
    auto [it, inserted] = target.emplace(capitalize_first(member->first), nlohmann::json());
    if (inserted) pending.emplace_back(&member->second, &it->second);
  }
}

}  // namespace

bool starts_upper(std::string_view key) {
  if (key.empty()) return false;
  const UChar32 c = first_code_point(key);
  return c >= 0 && u_hasBinaryProperty(c, UCHAR_UPPERCASE);
}

std::string capitalize_first(std::string_view key) { return crypto::upper_first(key); }

nlohmann::json capitalize_object_keys(const nlohmann::json& value) {
  nlohmann::json result;
  std::vector<std::pair<const nlohmann::json*, nlohmann::json*>> pending{{&value, &result}};
  while (!pending.empty()) {
    // Copied out, not referenced, since pop_back() ends the pair's life and later pushes may move
    // the stack.
    const auto [source, target] = pending.back();
    pending.pop_back();
    if (source->is_object()) {
      *target = nlohmann::json::object();
      rebuild_object(source->get_ref<const Object&>(), target->get_ref<Object&>(), pending);
    } else if (source->is_array()) {
      const auto& elements = source->get_ref<const nlohmann::json::array_t&>();
      *target = nlohmann::json::array();
      auto& copies = target->get_ref<nlohmann::json::array_t&>();
      // Sized in full before any address is taken; growing the array afterwards would leave queued
      // pointers dangling.
      copies.resize(elements.size());
      for (std::size_t i = 0; i < elements.size(); ++i) pending.emplace_back(&elements[i], &copies[i]);
    } else {
      *target = *source;
    }
  }
  return result;
}

}  // namespace tessary::store
