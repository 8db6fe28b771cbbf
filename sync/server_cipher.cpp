/*
 * Turns one server item into a local row, and a pending row plus its server version into a
 * conflict pair. Parsing checks the payload first and the id second, and fills the row only after
 * both passed, so a failure hands back no half-filled row. Nothing is written to the store here;
 * the caller gets plain values to save.
 */
#include "sync/server_cipher.h"

#include <optional>

#include "store/models/json_members.h"

namespace tessary::sync {
namespace {

// Elements that are not text are skipped rather than failing the item: ["a", 5, "b"] gives a and
// b. A missing or non-array member gives an empty list.
std::vector<std::string> collection_ids(const nlohmann::json& item) {
  std::vector<std::string> ids;
  const auto it = item.find("CollectionIds");
  if (it == item.end() || !it->is_array()) return ids;
  for (const auto& element : *it) {
    if (element.is_string()) ids.push_back(element.get<std::string>());
  }
  return ids;
}

// Missing and null both become nullopt. Another value is copied whatever its shape, so the stored
// member may be an object or an empty array.
std::optional<nlohmann::json> attachments(const nlohmann::json& item) {
  const auto it = item.find("Attachments");
  if (it == item.end() || it->is_null()) return std::nullopt;
  return *it;
}

}  // namespace

SyncResult<store::CipherRecord> parse_server_cipher(std::string_view profile_id, const nlohmann::json& item,
                                                    std::string_view now) {
  auto data = store::CipherData::from_value(item);
  if (!data) {
    return std::unexpected(SyncError::api(api::ApiError::decode("item inválido: " + data.error().message())));
  }
  auto id = item.is_object() ? store::string_member(item, "Id") : std::nullopt;
  if (!id) return std::unexpected(SyncError::api(api::ApiError::decode("item sem Id")));

  store::CipherRecord row;
  row.profile_id = std::string(profile_id);
  row.id = std::move(*id);
  row.organization_id = store::string_member(item, "OrganizationId");
  row.folder_id = store::string_member(item, "FolderId");
  row.data = std::move(*data);
  row.collection_ids = collection_ids(item);
  row.attachments = attachments(item);
  row.revision_date = store::string_member(item, "RevisionDate").value_or(std::string(now));
  row.base_revision_date = row.revision_date;
  row.deleted_date = store::string_member(item, "DeletedDate");
  row.sync_state = store::SyncState::synced;
  row.created_at = store::string_member(item, "CreationDate").value_or(std::string(now));
  row.updated_at = std::string(now);
  return row;
}

std::pair<store::CipherRecord, store::ConflictRecord> conflict_outcome(const store::CipherRecord& local,
                                                                       const store::CipherRecord& server,
                                                                       std::string_view now) {
  store::CipherRecord row = local;
  row.sync_state = store::SyncState::conflict;
  // Only the base moves to the server's revision; data and revision_date stay those of the local
  // row.
  row.base_revision_date = server.revision_date;
  store::ConflictRecord record{local.profile_id, local.id, local.data, server.data, std::string(now)};
  return {std::move(row), std::move(record)};
}

}  // namespace tessary::sync
