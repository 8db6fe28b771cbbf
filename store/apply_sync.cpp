#include "store/attachment_files.h"
#include "store/detail/try.h"
#include "store/store.h"
#include "store/time.h"

namespace tessary::store {
namespace {

StoreResult<void> remove_items(sql::Executor& tx, const std::string& pid,
                               const std::vector<std::string>& ids, bool blobs) {
  for (const auto& id : ids) {
    if (blobs) {
      TSD_CHECK(tx.execute("DELETE FROM attachment_blobs WHERE profile_id = $1 AND cipher_id = $2",
                           {sql::text(pid), sql::text(id)}));
    }
    TSD_CHECK(tx.execute("DELETE FROM ciphers WHERE profile_id = $1 AND id = $2",
                         {sql::text(pid), sql::text(id)}));
  }
  return {};
}

StoreResult<void> remove_folders(sql::Executor& tx, const std::string& pid,
                                 const std::vector<std::string>& ids) {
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
  TSD_CHECK(tx.execute("DELETE FROM organizations WHERE profile_id = $1", {sql::text(pid)}));
  for (const auto& o : orgs) {
    TSD_CHECK(tx.execute(
        "INSERT INTO organizations (profile_id, id, name, encrypted_key, org_type, status) VALUES "
        "($1, $2, $3, $4, $5, $6)",
        {sql::text(pid), sql::text(o.id), sql::text(o.name), sql::text(o.encrypted_key),
         sql::int64(o.org_type), sql::int64(o.status)}));
  }
  return {};
}

StoreResult<void> replace_collections(sql::Executor& tx, const std::string& pid,
                                      const std::vector<CollectionRecord>& collections) {
  TSD_CHECK(tx.execute("DELETE FROM collections WHERE profile_id = $1", {sql::text(pid)}));
  for (const auto& c : collections) {
    TSD_CHECK(tx.execute(
        "INSERT INTO collections (profile_id, id, organization_id, name) VALUES ($1, $2, $3, $4)",
        {sql::text(pid), sql::text(c.id), sql::text(c.organization_id), sql::text(c.name)}));
  }
  return {};
}

StoreResult<void> record_conflicts(sql::Executor& tx, const std::string& pid,
                                   const std::vector<ConflictRecord>& conflicts) {
  for (const auto& c : conflicts) {
    TSD_CHECK(tx.execute(
        "INSERT INTO conflicts (profile_id, cipher_id, local_data, server_data, detected_at) "
        "VALUES ($1, $2, $3, $4, $5) ON CONFLICT (profile_id, cipher_id) DO UPDATE SET "
        "local_data = $3, server_data = $4, detected_at = $5",
        {sql::text(pid), sql::text(c.cipher_id), sql::text(cipher_data_to_json(c.local_data)),
         sql::text(cipher_data_to_json(c.server_data)), sql::text(c.detected_at)}));
  }
  return {};
}

StoreResult<void> write_plan(sql::Executor& tx, const std::string& pid, const SyncPlan& plan,
                             bool blobs) {
  TSD_CHECK(remove_items(tx, pid, plan.deleted_cipher_ids, blobs));
  for (const auto& c : plan.ciphers) TSD_CHECK(upsert_cipher(tx, c));
  TSD_CHECK(remove_folders(tx, pid, plan.deleted_folder_ids));
  for (const auto& f : plan.folders) TSD_CHECK(upsert_folder(tx, f));
  if (plan.organizations) TSD_CHECK(replace_organizations(tx, pid, *plan.organizations));
  if (plan.collections) TSD_CHECK(replace_collections(tx, pid, *plan.collections));
  TSD_CHECK(record_conflicts(tx, pid, plan.conflicts));
  std::string now = now_rfc3339();
  TSD_CHECK(tx.execute("UPDATE profiles SET last_sync_at = $2, updated_at = $2 WHERE id = $1",
                       {sql::text(pid), sql::text(now)}));
  return {};
}

}  // namespace

StoreResult<void> Store::apply_sync(const std::string& profile_id, SyncPlan plan) const {
  const bool blobs = attachments_available();
  // The attachments of removed items are listed first; their files go only
  // after the commit, so a failed pull leaves rows and files together.
  std::vector<AttachmentBlob> doomed;
  if (blobs) {
    for (const auto& id : plan.deleted_cipher_ids) {
      std::vector<AttachmentBlob> of_item;
      TSD_ASSIGN(of_item, list_attachment_blobs(profile_id, id));
      doomed.insert(doomed.end(), of_item.begin(), of_item.end());
    }
  }
  auto tx = begin();
  if (!tx) return std::unexpected(tx.error());
  TSD_CHECK(write_plan(*tx, profile_id, plan, blobs));
  TSD_CHECK(tx->commit());
  auto folder = attachments_folder();
  for (const auto& blob : doomed) remove_attachment_file(folder, blob.profile_id, blob.attachment_id);
  return {};
}

}  // namespace tessary::store
