#include "store/profile_copy.h"

#include <optional>
#include <utility>
#include <vector>

#include "store/detail/row_writes.h"
#include "store/detail/store_access.h"
#include "store/detail/try.h"
#include "store/sync_writes.h"

namespace tessary::store {
namespace {

// What the copy writes, read from the source before the target's
// transaction begins, so the transaction holds the target only for writing.
struct ProfileRows {
  Profile profile;
  std::vector<FolderRecord> folders;
  std::vector<CipherRecord> ciphers;
  SyncPlan org_rows;  // organizations, collections and conflicts
  std::vector<OrgKeyPin> pins;
  std::vector<AttachmentBlob> blobs;  // without their bytes
  CreateMarks marks;                  // creates sent whose answer may be lost
};

StoreResult<ProfileRows> read_profile_rows(const Store& source, const Store& target, const std::string& profile_id) {
  ProfileRows rows;
  std::optional<Profile> profile;
  TSD_ASSIGN(profile, source.get_profile(profile_id));
  if (!profile) return std::unexpected(StoreError::config("cofre não encontrado"));
  rows.profile = std::move(*profile);
  TSD_ASSIGN(rows.folders, source.list_folders(profile_id));
  TSD_ASSIGN(rows.ciphers, source.list_ciphers(profile_id));
  std::vector<OrganizationRecord> organizations;
  TSD_ASSIGN(organizations, source.list_organizations(profile_id));
  rows.org_rows.organizations = std::move(organizations);
  std::vector<CollectionRecord> collections;
  TSD_ASSIGN(collections, source.list_collections(profile_id));
  rows.org_rows.collections = std::move(collections);
  TSD_ASSIGN(rows.org_rows.conflicts, source.list_conflicts(profile_id));
  TSD_ASSIGN(rows.marks.items, list_sent_creates(source, profile_id));
  TSD_ASSIGN(rows.marks.folders, list_sent_folder_creates(source, profile_id));
  if (target.org_key_pins_available()) TSD_ASSIGN(rows.pins, source.list_org_key_pins(profile_id));
  if (target.attachments_available()) TSD_ASSIGN(rows.blobs, source.list_attachment_blobs(profile_id, std::nullopt));
  return rows;
}

}  // namespace

StoreResult<void> copy_whole_profile(const Store& source, const Store& target, const std::string& profile_id) {
  ProfileRows rows;
  TSD_ASSIGN(rows, read_profile_rows(source, target, profile_id));

  auto tx = detail::begin(target);
  if (!tx) return std::unexpected(tx.error());
  // Asked inside the transaction: a copy racing this one cannot slip in
  // between the look and the writes.
  std::optional<sql::Row> present;
  TSD_ASSIGN(present, tx->fetch_optional("SELECT 1 FROM profiles WHERE id = $1", {sql::text(profile_id)}));
  if (present) return std::unexpected(StoreError::config("o banco de destino já tem este cofre"));

  TSD_CHECK(upsert_profile(*tx, rows.profile));
  TSD_CHECK(write_folders_and_ciphers(*tx, rows.folders, rows.ciphers));
  // Without its mark a create whose answer was lost would be sent again by
  // the first sync after the move.
  TSD_CHECK(write_create_marks(target, *tx, profile_id, rows.marks));
  // A copy is no sync: last_sync_at stays as the source has it.
  std::vector<AttachmentBlob> removed;
  TSD_ASSIGN(removed, write_sync_plan(target, *tx, profile_id, rows.org_rows));
  for (const auto& pin : rows.pins) TSD_CHECK(upsert_org_key_pin(target, *tx, profile_id, pin));
  for (const auto& row : rows.blobs) {
    std::optional<std::pair<AttachmentBlob, std::vector<std::uint8_t>>> blob;
    TSD_ASSIGN(blob, source.get_attachment_blob(profile_id, row.attachment_id));
    if (!blob) continue;  // removed since the list was read
    TSD_CHECK(replace_attachment_row(target, *tx, blob->first, blob->second));
  }
  // The commit is the copy's one visible write: until it lands the target
  // holds nothing of the vault.
  return tx->commit();
}

}  // namespace tessary::store
