/*
 * Runs the sync engine's grouped writes in transactions, so an id change, a pull or a conflict
 * lands whole or not at all. Work decided from an earlier reading is checked again before it is
 * written: the rows are re-read inside the transaction, and entries whose row has since changed
 * are left out. Creates sent to the server leave a mark on their row; a later adoption replaces
 * the local id only if both the row and its mark still match. Setting, clearing or listing marks
 * uses a single pooled connection instead.
 */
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

// A NULL or a column of another kind reads as empty text, which parse_sync_state then takes as
// local. An index past the row's columns throws, so the callers' indexes must follow the order of
// their SELECT.
std::string column_text(const sql::Row& row, std::size_t i) {
  if (const auto* text = std::get_if<std::string>(&row.columns.at(i))) return *text;
  return {};
}

// Reads what changed_ids compares with the plan. It must run in the transaction that later writes:
// on PostgreSQL the row locks last until that transaction ends, so no other writer can change a
// row between the comparison and the write.
StoreResult<std::unordered_map<std::string, CipherSeen>> current_ciphers(const Store& store, sql::Transaction& tx,
                                                                         const std::string& pid) {
  std::string query = "SELECT id, sync_state, updated_at FROM ciphers WHERE profile_id = $1";
  // SQLite has no FOR UPDATE clause and would refuse the statement.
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

// Folders are compared by state alone here, while items also carry updated_at.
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
  // An empty optional in `seen` means the row did not exist when the plan was made. Ids that
  // `seen` does not list are never reported, even if their row is new.
  std::unordered_set<std::string> changed;
  for (const auto& [id, was] : seen) {
    const auto it = now.find(id);
    const bool present = it != now.end();
    // A row that appeared or vanished counts as changed; one absent both times does not. An item
    // seen as synced at t1 and now pending_update at t2 is present both times but differs, so it
    // is changed. The values are compared only when both exist, which keeps the dereferences
    // valid.
    if (present != was.has_value() || (present && !(it->second == *was))) changed.insert(id);
  }
  return changed;
}

// Keeps the order of the remaining entries and returns how many were removed.
template <class T, class Key>
std::size_t drop_changed(std::vector<T>& items, const std::unordered_set<std::string>& changed, Key key) {
  const auto before = items.size();
  std::erase_if(items, [&](const T& item) { return changed.contains(key(item)); });
  return before - items.size();
}

// Takes changed ids out of every list of the plan, so a local edit made meanwhile is neither
// overwritten nor deleted. The skipped counts add writes and deletions: two changed items to write
// and one to delete give 3.
void filter_plan(SyncPlan& plan, const std::unordered_set<std::string>& ciphers,
                 const std::unordered_set<std::string>& folders, PullApplied& applied) {
  const auto same = [](const std::string& id) -> const std::string& { return id; };
  applied.skipped_ciphers = drop_changed(plan.ciphers, ciphers, [](const CipherRecord& c) { return c.id; }) +
                            drop_changed(plan.deleted_cipher_ids, ciphers, same);
  // A conflict goes together with its item, or it would describe a row that was not written. It is
  // not added to the count.
  drop_changed(plan.conflicts, ciphers, [](const ConflictRecord& c) { return c.cipher_id; });
  applied.skipped_folders = drop_changed(plan.folders, folders, [](const FolderRecord& f) { return f.id; }) +
                            drop_changed(plan.deleted_folder_ids, folders, same);
}

// The item row under `old_id` replaced by `row`, its attachment rows moved
// along, on the caller's transaction.
StoreResult<void> replace_cipher_in(const Store& store, sql::Transaction& tx, const std::string& profile_id,
                                    const std::string& old_id, const CipherRecord& row) {
  // The delete comes before the write so that a row keeping its id survives; in the other order
  // the new row would be deleted.
  TSD_CHECK(
      tx.execute("DELETE FROM ciphers WHERE profile_id = $1 AND id = $2", {sql::text(profile_id), sql::text(old_id)}));
  TSD_CHECK(upsert_cipher(tx, row));
  // The table can be missing when its migration is pending, and a statement naming it would fail
  // the whole replacement.
  if (store.attachments_available()) {
    TSD_CHECK(tx.execute("UPDATE attachment_blobs SET cipher_id = $1 WHERE profile_id = $2 AND cipher_id = $3",
                         {sql::text(row.id), sql::text(profile_id), sql::text(old_id)}));
  }
  return {};
}

// The mark of a create sent, on the items' or the folders' rows. Both are
// listed with what tells a later change of the row: an item's updated_at,
// a folder's sealed name (folders carry no change time).
struct MarkTable {
  std::string_view table;
  std::string_view seen_column;
};
constexpr MarkTable kItemMarks{"ciphers", "updated_at"};
constexpr MarkTable kFolderMarks{"folders", "name"};

// Compares addresses, not contents, so `t` must be one of the two constants above. A copy of
// kItemMarks would be taken for the folders' table.
bool marks_available(const Store& store, const MarkTable& t) {
  return &t == &kItemMarks ? store.sent_creates_available() : store.sent_folder_creates_available();
}

// A deleted row keeps its mark: the server may hold a copy to delete.
std::string marked_rows_query(const MarkTable& t) {
  // Table and column names are joined into the text because SQL parameters can stand only for
  // values; they come from the constants above. current_marks reads the columns by position: id,
  // state, seen value, mark.
  return "SELECT id, sync_state, " + std::string(t.seen_column) + ", create_sent_name FROM " + std::string(t.table) +
         " WHERE profile_id = $1 AND sync_state IN ('pending_create', 'pending_delete') AND create_sent_name IS NOT "
         "NULL";
}

struct MarkedRow {
  SyncState state;
  // Holds updated_at for an item and the sealed name for a folder, as chosen by seen_column.
  std::string seen;
  std::string mark;
};

// The marked rows as they stand now (locked on PostgreSQL).
StoreResult<std::unordered_map<std::string, MarkedRow>> current_marks(const Store& store, sql::Executor& db,
                                                                      const MarkTable& t, const std::string& pid,
                                                                      bool lock) {
  // Adoption asks for the lock because it writes afterwards in the same transaction; plain listing
  // does not.
  std::string query = marked_rows_query(t);
  if (lock && store.is_postgres()) query += " FOR UPDATE";
  auto rows = db.fetch_all(query, {sql::text(pid)});
  if (!rows) return std::unexpected(rows.error());
  std::unordered_map<std::string, MarkedRow> out;
  for (const auto& row : *rows) {
    out.emplace(column_text(row, 0),
                MarkedRow{parse_sync_state(column_text(row, 1)), column_text(row, 2), column_text(row, 3)});
  }
  return out;
}

// An empty `mark` stores NULL, which takes the row out of marked_rows_query. The number of rows
// touched is not looked at, so an id without a row passes silently.
StoreResult<void> write_mark(sql::Executor& db, const MarkTable& t, const std::string& pid, const std::string& id,
                             const std::optional<std::string>& mark) {
  TSD_CHECK(
      db.execute("UPDATE " + std::string(t.table) + " SET create_sent_name = $3 WHERE profile_id = $1 AND id = $2",
                 {sql::text(pid), sql::text(id), sql::opt_text(mark)}));
  return {};
}

StoreResult<void> set_mark(const Store& store, const MarkTable& t, const std::string& pid, const std::string& id,
                           std::optional<std::string> mark) {
  // Without the column there is nowhere to keep the mark, so the call succeeds and writes nothing.
  if (!marks_available(store, t)) return {};
  auto conn = detail::pool(store).acquire();
  if (!conn) return std::unexpected(conn.error());
  return write_mark(*conn, t, pid, id, mark);
}

// Gives local id to mark. An empty map can also mean that the column is not available.
StoreResult<std::unordered_map<std::string, std::string>> list_marks(const Store& store, const MarkTable& t,
                                                                     const std::string& pid) {
  std::unordered_map<std::string, std::string> out;
  if (!marks_available(store, t)) return out;
  auto conn = detail::pool(store).acquire();
  if (!conn) return std::unexpected(conn.error());
  std::unordered_map<std::string, MarkedRow> rows;
  TSD_ASSIGN(rows, current_marks(store, *conn, t, pid, false));
  for (auto& [id, row] : rows) out.emplace(id, std::move(row.mark));
  return out;
}

// The folder under `old_id` renamed to the server's id in place (its parent
// and collection stay as they now stand), and what pointed at it follows.
StoreResult<void> adopt_folder_in(sql::Transaction& tx, const std::string& pid, const std::string& old_id,
                                  const FolderRecord& row) {
  // The mark is cleared in the same statement that sets the server's id, so the adopted folder is
  // no longer listed as a sent create.
  TSD_CHECK(
      tx.execute("UPDATE folders SET id = $3, name = $4, revision_date = $5, sync_state = $6, create_sent_name = NULL "
                 "WHERE profile_id = $1 AND id = $2",
                 {sql::text(pid), sql::text(old_id), sql::text(row.id), sql::text(row.name),
                  sql::text(row.revision_date), sql::text(std::string(sync_state_text(row.sync_state)))}));
  // Both statements use the same three parameters. With L1 adopted as S9, items whose folder_id is
  // L1 and subfolders whose parent_id is L1 all point to S9 afterwards.
  sql::Params p{sql::text(pid), sql::text(old_id), sql::text(row.id)};
  TSD_CHECK(tx.execute("UPDATE ciphers SET folder_id = $3 WHERE profile_id = $1 AND folder_id = $2", p));
  TSD_CHECK(tx.execute("UPDATE folders SET parent_id = $3 WHERE profile_id = $1 AND parent_id = $2", p));
  return {};
}

// The two overloads let adopt_marked serve both kinds: an item must keep its state and updated_at,
// a folder its state and sealed name.
bool stands_as(const MarkedRow& now, const CipherSeen& seen) { return CipherSeen{now.state, now.seen} == seen; }
bool stands_as(const MarkedRow& now, const FolderSeen& seen) { return FolderSeen{now.state, now.seen} == seen; }

// An item's row is replaced entirely by the adopted one, while a folder below is updated in place.
StoreResult<void> adopt_in(const Store& store, sql::Transaction& tx, const std::string& pid, const AdoptedCreate& a) {
  return replace_cipher_in(store, tx, pid, a.local_id, a.row);
}
StoreResult<void> adopt_in(const Store&, sql::Transaction& tx, const std::string& pid, const AdoptedFolderCreate& a) {
  return adopt_folder_in(tx, pid, a.local_id, a.row);
}

// In one transaction, each adoption whose row still stands as it was seen,
// with the same mark. Gives the local ids replaced.
template <class Adopted>
StoreResult<std::vector<std::string>> adopt_marked(const Store& store, const MarkTable& t, const std::string& pid,
                                                   const std::vector<Adopted>& adopted) {
  std::vector<std::string> replaced;
  // Returns before a transaction is opened when there is nothing to adopt or no column to check
  // against.
  if (adopted.empty() || !marks_available(store, t)) return replaced;
  auto tx = detail::begin(store);
  if (!tx) return std::unexpected(tx.error());
  std::unordered_map<std::string, MarkedRow> marked;
  TSD_ASSIGN(marked, current_marks(store, *tx, t, pid, true));
  for (const auto& a : adopted) {
    const auto it = marked.find(a.local_id);
    // Skips a row that is gone or no longer marked, one changed since it was seen, and one whose
    // mark belongs to another send. An item seen at t1 and edited at t2 keeps its local id and its
    // mark, and the others go on.
    if (it == marked.end() || !stands_as(it->second, a.seen) || it->second.mark != a.sent_name) continue;
    // A failure here ends the whole call, and the adoptions already made in this transaction are
    // rolled back with it.
    TSD_CHECK(adopt_in(store, *tx, pid, a));
    replaced.push_back(a.local_id);
  }
  // The ids are handed out only after the commit succeeds, so a caller never learns of a
  // replacement that did not last.
  TSD_CHECK(tx->commit());
  return replaced;
}

}  // namespace

// Unlike adopt_folder_in, this writes the whole of `row`, parent included, and checks nothing
// about the current folder first.
StoreResult<void> replace_folder_id(const Store& store, const std::string& profile_id, const std::string& old_id,
                                    const FolderRecord& row) {
  auto tx = detail::begin(store);
  if (!tx) return std::unexpected(tx.error());
  // Deleting first lets a row with an unchanged id survive, as in replace_cipher_in.
  TSD_CHECK(
      tx->execute("DELETE FROM folders WHERE profile_id = $1 AND id = $2", {sql::text(profile_id), sql::text(old_id)}));
  TSD_CHECK(upsert_folder(*tx, row));
  sql::Params p{sql::text(profile_id), sql::text(old_id), sql::text(row.id)};
  // Items and subfolders are repointed before the commit, so nobody sees them naming a folder id
  // that no longer exists.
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

// Overwrites an earlier mark; adoption later requires this exact text as its sent_name.
StoreResult<void> mark_create_sent(const Store& store, const std::string& profile_id, const std::string& id,
                                   const std::string& sealed_name) {
  return set_mark(store, kItemMarks, profile_id, id, sealed_name);
}

StoreResult<void> clear_create_sent(const Store& store, const std::string& profile_id, const std::string& id) {
  return set_mark(store, kItemMarks, profile_id, id, std::nullopt);
}

StoreResult<std::unordered_map<std::string, std::string>> list_sent_creates(const Store& store,
                                                                            const std::string& profile_id) {
  return list_marks(store, kItemMarks, profile_id);
}

// An id missing from the result was left untouched.
StoreResult<std::vector<std::string>> adopt_sent_creates(const Store& store, const std::string& profile_id,
                                                         const std::vector<AdoptedCreate>& adopted) {
  return adopt_marked(store, kItemMarks, profile_id, adopted);
}

StoreResult<void> mark_folder_create_sent(const Store& store, const std::string& profile_id, const std::string& id,
                                          const std::string& sealed_name) {
  return set_mark(store, kFolderMarks, profile_id, id, sealed_name);
}

StoreResult<void> clear_folder_create_sent(const Store& store, const std::string& profile_id, const std::string& id) {
  return set_mark(store, kFolderMarks, profile_id, id, std::nullopt);
}

StoreResult<std::unordered_map<std::string, std::string>> list_sent_folder_creates(const Store& store,
                                                                                   const std::string& profile_id) {
  return list_marks(store, kFolderMarks, profile_id);
}

StoreResult<std::vector<std::string>> adopt_sent_folder_creates(const Store& store, const std::string& profile_id,
                                                                const std::vector<AdoptedFolderCreate>& adopted) {
  return adopt_marked(store, kFolderMarks, profile_id, adopted);
}

// Works on the caller's connection and commits nothing itself, so inside a transaction the marks
// stand or fall with the caller's other writes.
StoreResult<void> write_create_marks(const Store& store, sql::Executor& db, const std::string& profile_id,
                                     const CreateMarks& marks) {
  // Pointers keep the identity of the two constants, which marks_available depends on.
  for (const auto& [t, rows] : {std::pair{&kItemMarks, &marks.items}, std::pair{&kFolderMarks, &marks.folders}}) {
    // Moves on rather than returning, because the two columns come from separate migrations and
    // one may exist without the other.
    if (!marks_available(store, *t)) continue;
    for (const auto& [id, mark] : *rows) TSD_CHECK(write_mark(db, *t, profile_id, id, mark));
  }
  return {};
}

// Applies a pull without undoing local work done since it was planned. If item A was seen synced
// at t1 and is now pending_update at t2, A is left out, skipped_ciphers becomes 1, and the rest of
// the plan is written.
StoreResult<PullApplied> apply_pull(const Store& store, const std::string& profile_id, PullPlan pull) {
  auto tx = detail::begin(store);
  if (!tx) return std::unexpected(tx.error());
  std::unordered_map<std::string, CipherSeen> ciphers_now;
  TSD_ASSIGN(ciphers_now, current_ciphers(store, *tx, profile_id));
  std::unordered_map<std::string, SyncState> folders_now;
  TSD_ASSIGN(folders_now, current_folders(store, *tx, profile_id));

  PullApplied applied;
  // Must come before write_sync_plan, which receives only the filtered plan.
  filter_plan(pull.plan, changed_ids(pull.ciphers_seen, ciphers_now), changed_ids(pull.folders_seen, folders_now),
              applied);
  std::vector<AttachmentBlob> removed;
  TSD_ASSIGN(removed, write_sync_plan(store, *tx, profile_id, pull.plan));
  // A failed commit returns here, before any file is touched, so rows that are still in the
  // database keep their files.
  TSD_CHECK(tx->commit());
  // Files go only once the rows are gone for good.
  remove_attachment_files(store, removed);
  return applied;
}

// Puts the item row and its conflict record in one small plan so that neither is stored without
// the other. Unlike apply_pull, it does not compare the item with its current row.
StoreResult<void> record_conflict(const Store& store, const std::string& profile_id, const CipherRecord& row,
                                  const ConflictRecord& record) {
  auto tx = detail::begin(store);
  if (!tx) return std::unexpected(tx.error());
  SyncPlan plan;
  plan.ciphers.push_back(row);
  plan.conflicts.push_back(record);
  std::vector<AttachmentBlob> removed;
  // The plan names no item to delete, so the returned list is not used to remove files.
  TSD_ASSIGN(removed, write_sync_plan(store, *tx, profile_id, plan));
  return tx->commit();
}

// Writes only the last-sync stamp, with no plan and no row comparison.
StoreResult<void> mark_synced(const Store& store, const std::string& profile_id) {
  auto tx = detail::begin(store);
  if (!tx) return std::unexpected(tx.error());
  TSD_CHECK(stamp_last_sync(store, *tx, profile_id));
  return tx->commit();
}

}  // namespace tessary::store
