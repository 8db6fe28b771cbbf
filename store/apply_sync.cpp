/*
 * Applies a sync plan to the local database inside one transaction: deletions and upserts of items
 * and folders, replacement of organizations and collections, and conflict records. The row helpers
 * take the caller's executor and never commit, so the plan and the sync timestamp can land
 * together. Attachment files lie outside the transaction, so the rows naming them are collected
 * while deleting and handed back. The caller must commit first and pass that list to the file
 * removal afterwards.
 */
#include <fmt/format.h>

#include "store/attachment_files.h"
#include "store/clock.h"
#include "store/detail/row_writes.h"
#include "store/detail/store_access.h"
#include "store/detail/try.h"
#include "store/row_decode.h"
#include "store/store.h"

namespace tessary::store {
namespace {

// Deletes the items and their attachment rows; gives those rows, whose files
// the caller removes once the transaction has committed.
StoreResult<std::vector<AttachmentBlob>> remove_items(sql::Executor& tx, const std::string& pid,
                                                      const std::vector<std::string>& ids, bool blobs) {
  std::vector<AttachmentBlob> removed;
  for (const auto& id : ids) {
    sql::Params p{sql::text(pid), sql::text(id)};
    // Without attachment support the attachment table is neither read nor changed, and the
    // returned list stays empty.
    if (blobs) {
      sql::Rows rows;
      // The rows have to be read before the DELETE below, since they hold the ids needed to find
      // the files later.
      TSD_ASSIGN(rows, tx.fetch_all(fmt::format("SELECT {} FROM attachment_blobs WHERE profile_id = "
                                                "$1 AND cipher_id = $2",
                                                kAttachmentBlobColumns),
                                    p));
      std::vector<AttachmentBlob> of_item;
      TSD_ASSIGN(of_item, decode_rows(rows, decode_attachment_blob_row));
      removed.insert(removed.end(), of_item.begin(), of_item.end());
      TSD_CHECK(tx.execute("DELETE FROM attachment_blobs WHERE profile_id = $1 AND cipher_id = $2", p));
    }
    TSD_CHECK(tx.execute("DELETE FROM ciphers WHERE profile_id = $1 AND id = $2", p));
  }
  return removed;
}

// Removing a folder keeps what was in it: child folders lose their parent and items lose their
// folder, and only then does the folder row go. For A with child B and one item, deleting A leaves
// B without a parent and the item without a folder.
StoreResult<void> remove_folders(sql::Executor& tx, const std::string& pid, const std::vector<std::string>& ids) {
  for (const auto& id : ids) {
    sql::Params p{sql::text(pid), sql::text(id)};
    TSD_CHECK(tx.execute("UPDATE folders SET parent_id = NULL WHERE profile_id = $1 AND parent_id = $2", p));
    TSD_CHECK(tx.execute("UPDATE ciphers SET folder_id = NULL WHERE profile_id = $1 AND folder_id = $2", p));
    TSD_CHECK(tx.execute("DELETE FROM folders WHERE profile_id = $1 AND id = $2", p));
  }
  return {};
}

StoreResult<void> replace_organizations(sql::Executor& tx, const std::string& pid,
                                        const std::vector<OrganizationRecord>& orgs) {
  // The whole set for this profile is dropped and written anew, so an organization absent from the
  // list disappears and an empty list leaves none.
  TSD_CHECK(tx.execute("DELETE FROM organizations WHERE profile_id = $1", {sql::text(pid)}));
  for (const auto& o : orgs) {
    TSD_CHECK(
        tx.execute("INSERT INTO organizations (profile_id, id, name, encrypted_key, org_type, status) VALUES "
                   "($1, $2, $3, $4, $5, $6)",
                   {sql::text(pid), sql::text(o.id), sql::text(o.name), sql::text(o.encrypted_key),
                    sql::int64(o.org_type), sql::int64(o.status)}));
  }
  return {};
}

StoreResult<void> replace_collections(sql::Executor& tx, const std::string& pid,
                                      const std::vector<CollectionRecord>& collections) {
  // Same full replacement as for organizations: rows are not merged, so the list passed in must be
  // complete for the profile.
  TSD_CHECK(tx.execute("DELETE FROM collections WHERE profile_id = $1", {sql::text(pid)}));
  for (const auto& c : collections) {
    TSD_CHECK(tx.execute("INSERT INTO collections (profile_id, id, organization_id, name) VALUES ($1, $2, $3, $4)",
                         {sql::text(pid), sql::text(c.id), sql::text(c.organization_id), sql::text(c.name)}));
  }
  return {};
}

StoreResult<void> record_conflicts(sql::Executor& tx, const std::string& pid,
                                   const std::vector<ConflictRecord>& conflicts) {
  for (const auto& c : conflicts) {
    // One conflict is kept per item and profile. If an item conflicts again, both payloads and the
    // detection time are overwritten, so only the latest pair remains.
    TSD_CHECK(
        tx.execute("INSERT INTO conflicts (profile_id, cipher_id, local_data, server_data, detected_at) "
                   "VALUES ($1, $2, $3, $4, $5) ON CONFLICT (profile_id, cipher_id) DO UPDATE SET "
                   "local_data = $3, server_data = $4, detected_at = $5",
                   {sql::text(pid), sql::text(c.cipher_id), sql::text(cipher_data_to_json(c.local_data)),
                    sql::text(cipher_data_to_json(c.server_data)), sql::text(c.detected_at)}));
  }
  return {};
}

}  // namespace

StoreResult<std::vector<AttachmentBlob>> write_sync_plan(const Store& store, sql::Executor& tx, const std::string& pid,
                                                         const SyncPlan& plan) {
  std::vector<AttachmentBlob> removed;
  // Deletions run before the upserts, so an item listed in both ends up present.
  TSD_ASSIGN(removed, remove_items(tx, pid, plan.deleted_cipher_ids, store.attachments_available()));
  for (const auto& c : plan.ciphers) TSD_CHECK(upsert_cipher(tx, c));
  // This runs after the item upserts, so an item just written with a deleted folder's id has that
  // reference cleared too.
  TSD_CHECK(remove_folders(tx, pid, plan.deleted_folder_ids));
  for (const auto& f : plan.folders) TSD_CHECK(upsert_folder(tx, f));
  // An absent list leaves the stored rows alone, which differs from a present but empty one, which
  // clears them. Collections follow the same rule.
  if (plan.organizations) TSD_CHECK(replace_organizations(tx, pid, *plan.organizations));
  if (plan.collections) TSD_CHECK(replace_collections(tx, pid, *plan.collections));
  TSD_CHECK(record_conflicts(tx, pid, plan.conflicts));
  return removed;
}

StoreResult<void> stamp_last_sync(const Store& store, sql::Executor& tx, const std::string& profile_id) {
  // The clock is read once so that both columns get the identical time.
  std::string now = now_rfc3339(store.clock());
  TSD_CHECK(tx.execute("UPDATE profiles SET last_sync_at = $2, updated_at = $2 WHERE id = $1",
                       {sql::text(profile_id), sql::text(now)}));
  return {};
}

// Gives no result back: by the time it is called the rows are already gone, and there is nothing
// left to undo.
void remove_attachment_files(const Store& store, const std::vector<AttachmentBlob>& blobs) {
  auto folder = store.attachments_folder();
  for (const auto& blob : blobs) remove_attachment_file(folder, blob.profile_id, blob.attachment_id);
}

StoreResult<void> Store::apply_sync(const std::string& profile_id, SyncPlan plan) const {
  auto tx = detail::begin(*this);
  if (!tx) return std::unexpected(tx.error());
  std::vector<AttachmentBlob> removed;
  TSD_ASSIGN(removed, write_sync_plan(*this, *tx, profile_id, plan));
  // The stamp shares the plan's transaction, so the sync time cannot be stored without the changes
  // it stands for.
  TSD_CHECK(stamp_last_sync(*this, *tx, profile_id));
  TSD_CHECK(tx->commit());
  // Files go only after the commit, so a failed pull leaves rows and files together.
  remove_attachment_files(*this, removed);
  return {};
}

}  // namespace tessary::store
