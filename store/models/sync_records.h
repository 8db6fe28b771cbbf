#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tessary::store {

// One row of the table `organizations`: an organization the profile's user
// belongs to, with the member's wrapped organization key.
struct OrganizationRecord {
  std::string profile_id;
  std::string id;
  std::string name;
  std::string encrypted_key;
  std::int64_t org_type = 0;
  std::int64_t status = 0;

  bool operator==(const OrganizationRecord&) const = default;
};

// One row of the table `collections`; the name is EncString text.
struct CollectionRecord {
  std::string profile_id;
  std::string id;
  std::string organization_id;
  std::string name;

  bool operator==(const CollectionRecord&) const = default;
};

// One element of the sync answer's "/Profile/Organizations": nothing when it
// is not an object or lacks a string "Id" or "Key"; "Name" defaults to the
// empty text, "Type" and "Status" to 2 unless they are i64 integers.
[[nodiscard]] std::optional<OrganizationRecord> parse_sync_org(const nlohmann::json& element,
                                                               std::string_view profile_id);

// One element of the sync answer's "Collections": nothing when it is not an
// object or lacks a string "Id" or "OrganizationId"; "Name" defaults to "".
[[nodiscard]] std::optional<CollectionRecord> parse_sync_collection(const nlohmann::json& element,
                                                                    std::string_view profile_id);

}  // namespace tessary::store
