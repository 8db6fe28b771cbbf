/*
 * Reads, writes and deletes folder rows. save_folder and the batch writers share one upsert, kept
 * as a statement and a matching parameter list. Listing and saving are single statements on a
 * pooled connection; deleting also changes child folders and items, so it runs as one transaction.
 */
#include "store/detail/row_writes.h"
#include "store/detail/store_access.h"
#include "store/detail/try.h"
#include "store/row_decode.h"
#include "store/store.h"

namespace tessary::store {
namespace {

// Columns are read by position, so the SELECT in list_folders must keep this order. The first
// column that fails to decode ends the row with its error; parent_id and collection_id may be
// null.
StoreResult<FolderRecord> decode_folder_row(const sql::Row& row) {
  FolderRecord f;
  TSD_ASSIGN(f.profile_id, row_text(row, 0));
  TSD_ASSIGN(f.id, row_text(row, 1));
  TSD_ASSIGN(f.name, row_text(row, 2));
  TSD_ASSIGN(f.revision_date, row_text(row, 3));
  std::string state;
  TSD_ASSIGN(state, row_text(row, 4));
  f.sync_state = parse_sync_state(state);
  TSD_ASSIGN(f.parent_id, row_opt_text(row, 5));
  TSD_ASSIGN(f.collection_id, row_opt_text(row, 6));
  return f;
}

}  // namespace

std::string_view folder_upsert_sql() {
  return "INSERT INTO folders (profile_id, id, name, revision_date, sync_state, parent_id, "
         "collection_id) VALUES ($1, $2, $3, $4, $5, $6, $7) ON CONFLICT (profile_id, id) DO UPDATE "
         "SET name = $3, revision_date = $4, sync_state = $5, parent_id = $6, collection_id = $7";
}

// The order follows $1 to $7 of folder_upsert_sql; two swapped text values would be stored without
// an error.
sql::Params folder_upsert_params(const FolderRecord& f) {
  return {sql::text(f.profile_id),
          sql::text(f.id),
          sql::text(f.name),
          sql::text(f.revision_date),
          sql::text(std::string(sync_state_text(f.sync_state))),
          sql::opt_text(f.parent_id),
          sql::opt_text(f.collection_id)};
}

StoreResult<void> upsert_folder(sql::Executor& db, const FolderRecord& f) {
  TSD_CHECK(db.execute(folder_upsert_sql(), folder_upsert_params(f)));
  return {};
}

StoreResult<std::vector<FolderRecord>> Store::list_folders(const std::string& profile_id) const {
  auto conn = detail::pool(*this).acquire();
  if (!conn) return std::unexpected(conn.error());
  auto rows = conn->fetch_all(
      "SELECT profile_id, id, name, revision_date, sync_state, parent_id, collection_id FROM "
      "folders WHERE profile_id = $1",
      {sql::text(profile_id)});
  if (!rows) return std::unexpected(rows.error());
  return decode_rows(*rows, decode_folder_row);
}

StoreResult<void> Store::save_folder(const FolderRecord& folder) const {
  auto conn = detail::pool(*this).acquire();
  if (!conn) return std::unexpected(conn.error());
  return upsert_folder(*conn, folder);
}

StoreResult<void> Store::delete_folder(const std::string& profile_id, const std::string& folder_id) const {
  auto tx = detail::begin(*this);
  if (!tx) return std::unexpected(tx.error());
  std::optional<sql::Row> row;
  TSD_ASSIGN(row, tx->fetch_optional("SELECT parent_id FROM folders WHERE profile_id = $1 AND id = $2",
                                     {sql::text(profile_id), sql::text(folder_id)}));
  // Stays empty for a top-level folder and for an id with no row; the children then become
  // top-level.
  std::optional<std::string> parent;
  if (row) TSD_ASSIGN(parent, row_opt_text(*row, 0));
  // Children move up one level: with A over B over C, deleting B leaves C under A.
  TSD_CHECK(tx->execute("UPDATE folders SET parent_id = $3 WHERE profile_id = $1 AND parent_id = $2",
                        {sql::text(profile_id), sql::text(folder_id), sql::opt_text(parent)}));
  TSD_CHECK(tx->execute("DELETE FROM folders WHERE profile_id = $1 AND id = $2",
                        {sql::text(profile_id), sql::text(folder_id)}));
  // Items lose their folder; they do not move to the parent as subfolders do.
  TSD_CHECK(tx->execute("UPDATE ciphers SET folder_id = NULL WHERE profile_id = $1 AND folder_id = $2",
                        {sql::text(profile_id), sql::text(folder_id)}));
  // A failure in an earlier step returns before this, which rolls back the moves already made.
  return tx->commit();
}

}  // namespace tessary::store
