/*
 * Turns one element of a sync answer's JSON into one table row, or into nothing when a required
 * text is missing. Both parsers check for an object first, then look up the required texts, and
 * default the optional ones last. Whatever a row keeps is copied, so it may outlive the JSON.
 */
#include "store/models/sync_records.h"

#include <limits>

namespace tessary::store {
namespace {

// Points into `object`, so the result holds only while that value lives unchanged. A member of
// another type counts as absent: `"Id":5` gives null.
const std::string* string_member(const nlohmann::json& object, std::string_view key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return nullptr;
  return &it->get_ref<const std::string&>();
}

std::int64_t i64_member_or(const nlohmann::json& object, std::string_view key, std::int64_t fallback) {
  const auto it = object.find(key);
  if (it == object.end()) return fallback;
  // Tested first because is_number_integer() is also true for unsigned values: 9223372036854775808
  // must give the fallback here and not reach the signed read below, which would turn it negative.
  if (it->is_number_unsigned()) {
    const auto n = it->get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return fallback;
    return static_cast<std::int64_t>(n);
  }
  if (it->is_number_integer()) return it->get<std::int64_t>();
  return fallback;
}

}  // namespace

std::optional<OrganizationRecord> parse_sync_org(const nlohmann::json& element, std::string_view profile_id) {
  if (!element.is_object()) return std::nullopt;
  const std::string* id = string_member(element, "Id");
  const std::string* key = string_member(element, "Key");
  if (id == nullptr || key == nullptr) return std::nullopt;
  const std::string* name = string_member(element, "Name");
  return OrganizationRecord{std::string(profile_id),           *id,
                            name ? *name : std::string(),      *key,
                            i64_member_or(element, "Type", 2), i64_member_or(element, "Status", 2)};
}

std::optional<CollectionRecord> parse_sync_collection(const nlohmann::json& element, std::string_view profile_id) {
  if (!element.is_object()) return std::nullopt;
  const std::string* id = string_member(element, "Id");
  const std::string* organization_id = string_member(element, "OrganizationId");
  if (id == nullptr || organization_id == nullptr) return std::nullopt;
  const std::string* name = string_member(element, "Name");
  return CollectionRecord{std::string(profile_id), *id, *organization_id, name ? *name : std::string()};
}

}  // namespace tessary::store
