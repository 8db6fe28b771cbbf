#include "store/sync_writes.h"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

#include "store/detail/row_writes.h"
#include "store/detail/store_access.h"
#include "store/detail/try.h"

namespace tessary::store {
namespace {

std::string column_text(const sql::Row& row, std::size_t i) {
  if (const auto* text = std::get_if<std::string>(&row.columns.at(i))) return *text;
  return {};
}

StoreResult<std::unordered_map<std::string, CipherSeen>> current_ciphers(const Store& store, sql::Transaction& tx,
                                                                         const std::string& pid) {
  std::string query = "SELECT id, sync_state, updated_at FROM ciphers WHERE profile_id = $1";
  if (store.is_postgres()) query += " FOR UPDATE";
  auto rows = tx.fetch_all(query, {sql::text(pid)});
  if (!rows) return std::unexpected(rows.error());
  std::unordered_map<std::string, CipherSeen> out;
  out.reserve(rows->size());
  for (const auto& row : *rows) {
    out.emplace(column_text(row, 0), CipherSeen{parse_sync_state(column_text(row, 1)), column_text(row, 2)});
  }
  return out;
}

StoreResult<std::unordered_map<std::string, SyncState>> current_folders(const Store& store, sql::Transaction& tx,
                                                                        const std::string& pid) {
  std::string query = "SELECT id, sync_state FROM folders WHERE profile_id = $1";
  if (store.is_postgres()) query += " FOR UPDATE";
  auto rows = tx.fetch_all(query, {sql::text(pid)});
  if (!rows) return std::unexpected(rows.error());
  std::unordered_map<std::string, SyncState> out;
  for (const auto& row : *rows) {
    out.emplace(column_text(row, 0), parse_sync_state(column_text(row, 1)));
  }
  return out;
}

// Ids whose row now differs from what the plan was decided from.
template <class Seen, class Now>
std::unordered_set<std::string> changed_ids(const Seen& seen, const Now& now) {
  std::unordered_set<std::string> changed;
  for (const auto& [id, was] : seen) {
    const auto it = now.find(id);
    const bool present = it != now.end();
    if (present != was.has_value() || (present && !(it->second == *was))) changed.insert(id);
  }
  return changed;
}

template <class T, class Key>
std::size_t drop_changed(std::vector<T>& items, const std::unordered_set<std::string>& changed, Key key) {
  const auto before = items.size();
  std::erase_if(items, [&](const T& item) { return changed.contains(key(item)); });
  return before - items.size();
}

void filter_plan(SyncPlan& plan, const std::unordered_set<std::string>& ciphers,
                 const std::unordered_set<std::string>& folders, PullApplied& applied) {
  const auto same = [](const std::string& id) -> const std::string& { return id; };
  applied.skipped_ciphers = drop_changed(plan.ciphers, ciphers, [](const CipherRecord& c) { return c.id; }) +
                            drop_changed(plan.deleted_cipher_ids, ciphers, same);
  drop_changed(plan.conflicts, ciphers, [](const ConflictRecord& c) { return c.cipher_id; });
  applied.skipped_folders = drop_changed(plan.folders, folders, [](const FolderRecord& f) { return f.id; }) +
                            drop_changed(plan.deleted_folder_ids, folders, same);
}

// The item row under `old_id` replaced by `row`, its attachment rows moved
// along, on the caller's transaction.
StoreResult<void> replace_cipher_in(const Store& store, sql::Transaction& tx, const std::string& profile_id,
                                    const std::string& old_id, const CipherRecord& row) {
  TSD_CHECK(
      tx.execute("DELETE FROM ciphers WHERE profile_id = $1 AND id = $2", {sql::text(profile_id), sql::text(old_id)}));
  TSD_CHECK(upsert_cipher(tx, row));
  if (store.attachments_available()) {
    TSD_CHECK(tx.execute("UPDATE attachment_blobs SET cipher_id = $1 WHERE profile_id = $2 AND cipher_id = $3",
                         {sql::text(row.id), sql::text(profile_id), sql::text(old_id)}));
  }
  return {};
}

constexpr const char* kSentCreatesQuery =
    "SELECT id, sync_state, updated_at, create_sent_name FROM ciphers WHERE profile_id = $1 AND "
    "sync_state = 'pending_create' AND create_sent_name IS NOT NULL";

// The marked rows as they stand now (locked on PostgreSQL): how each stood, and its mark.
StoreResult<std::unordered_map<std::string, std::pair<CipherSeen, std::string>>> current_sent_creates(
    const Store& store, sql::Transaction& tx, const std::string& pid) {
  std::string query = kSentCreatesQuery;
  if (store.is_postgres()) query += " FOR UPDATE";
  auto rows = tx.fetch_all(query, {sql::text(pid)});
  if (!rows) return std::unexpected(rows.error());
  std::unordered_map<std::string, std::pair<CipherSeen, std::string>> out;
  for (const auto& row : *rows) {
    out.emplace(column_text(row, 0),
                std::pair(CipherSeen{parse_sync_state(column_text(row, 1)), column_text(row, 2)}, column_text(row, 3)));
  }
  return out;
}

}  // namespace

StoreResult<void> replace_folder_id(const Store& store, const std::string& profile_id, const std::string& old_id,
                                    const FolderRecord& row) {
  auto tx = detail::begin(store);
  if (!tx) return std::unexpected(tx.error());
  TSD_CHECK(
      tx->execute("DELETE FROM folders WHERE profile_id = $1 AND id = $2", {sql::text(profile_id), sql::text(old_id)}));
  TSD_CHECK(upsert_folder(*tx, row));
  sql::Params p{sql::text(profile_id), sql::text(old_id), sql::text(row.id)};
  TSD_CHECK(tx->execute("UPDATE ciphers SET folder_id = $3 WHERE profile_id = $1 AND folder_id = $2", p));
  TSD_CHECK(tx->execute("UPDATE folders SET parent_id = $3 WHERE profile_id = $1 AND parent_id = $2", p));
  return tx->commit();
}

StoreResult<void> replace_cipher_id(const Store& store, const std::string& profile_id, const std::string& old_id,
                                    const CipherRecord& row) {
  auto tx = detail::begin(store);
  if (!tx) return std::unexpected(tx.error());
  TSD_CHECK(replace_cipher_in(store, *tx, profile_id, old_id, row));
  return tx->commit();
}

StoreResult<void> mark_create_sent(const Store& store, const std::string& profile_id, const std::string& id,
                                   const std::string& sealed_name) {
  if (!store.sent_creates_available()) return {};
  auto conn = detail::pool(store).acquire();
  if (!conn) return std::unexpected(conn.error());
  TSD_CHECK(conn->execute("UPDATE ciphers SET create_sent_name = $3 WHERE profile_id = $1 AND id = $2",
                          {sql::text(profile_id), sql::text(id), sql::text(sealed_name)}));
  return {};
}

StoreResult<void> clear_create_sent(const Store& store, const std::string& profile_id, const std::string& id) {
  if (!store.sent_creates_available()) return {};
  auto conn = detail::pool(store).acquire();
  if (!conn) return std::unexpected(conn.error());
  TSD_CHECK(conn->execute("UPDATE ciphers SET create_sent_name = NULL WHERE profile_id = $1 AND id = $2",
                          {sql::text(profile_id), sql::text(id)}));
  return {};
}

StoreResult<std::unordered_map<std::string, std::string>> list_sent_creates(const Store& store,
                                                                            const std::string& profile_id) {
  std::unordered_map<std::string, std::string> out;
  if (!store.sent_creates_available()) return out;
  auto conn = detail::pool(store).acquire();
  if (!conn) return std::unexpected(conn.error());
  sql::Rows rows;
  TSD_ASSIGN(rows, conn->fetch_all(kSentCreatesQuery, {sql::text(profile_id)}));
  for (const auto& row : rows) out.emplace(column_text(row, 0), column_text(row, 3));
  return out;
}

StoreResult<std::vector<std::string>> adopt_sent_creates(const Store& store, const std::string& profile_id,
                                                         const std::vector<AdoptedCreate>& adopted) {
  std::vector<std::string> replaced;
  if (adopted.empty() || !store.sent_creates_available()) return replaced;
  auto tx = detail::begin(store);
  if (!tx) return std::unexpected(tx.error());
  std::unordered_map<std::string, std::pair<CipherSeen, std::string>> marked;
  TSD_ASSIGN(marked, current_sent_creates(store, *tx, profile_id));
  for (const auto& a : adopted) {
    const auto it = marked.find(a.local_id);
    if (it == marked.end() || !(it->second.first == a.seen) || it->second.second != a.sent_name) continue;
    TSD_CHECK(replace_cipher_in(store, *tx, profile_id, a.local_id, a.row));
    replaced.push_back(a.local_id);
  }
  TSD_CHECK(tx->commit());
  return replaced;
}

StoreResult<PullApplied> apply_pull(const Store& store, const std::string& profile_id, PullPlan pull) {
  auto tx = detail::begin(store);
  if (!tx) return std::unexpected(tx.error());
  std::unordered_map<std::string, CipherSeen> ciphers_now;
  TSD_ASSIGN(ciphers_now, current_ciphers(store, *tx, profile_id));
  std::unordered_map<std::string, SyncState> folders_now;
  TSD_ASSIGN(folders_now, current_folders(store, *tx, profile_id));

  PullApplied applied;
  filter_plan(pull.plan, changed_ids(pull.ciphers_seen, ciphers_now), changed_ids(pull.folders_seen, folders_now),
              applied);
  std::vector<AttachmentBlob> removed;
  TSD_ASSIGN(removed, write_sync_plan(store, *tx, profile_id, pull.plan));
  TSD_CHECK(tx->commit());
  // Files go only once the rows are gone for good.
  remove_attachment_files(store, removed);
  return applied;
}

StoreResult<void> record_conflict(const Store& store, const std::string& profile_id, const CipherRecord& row,
                                  const ConflictRecord& record) {
  auto tx = detail::begin(store);
  if (!tx) return std::unexpected(tx.error());
  SyncPlan plan;
  plan.ciphers.push_back(row);
  plan.conflicts.push_back(record);
  std::vector<AttachmentBlob> removed;
  TSD_ASSIGN(removed, write_sync_plan(store, *tx, profile_id, plan));
  return tx->commit();
}

StoreResult<void> mark_synced(const Store& store, const std::string& profile_id) {
  auto tx = detail::begin(store);
  if (!tx) return std::unexpected(tx.error());
  TSD_CHECK(stamp_last_sync(store, *tx, profile_id));
  return tx->commit();
}

}  // namespace tessary::store
