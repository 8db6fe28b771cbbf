/*
 * Reads and writes the items of a profile in the ciphers table. Lookups and lists go through
 * fetch_ciphers and give whole records; passes over the whole vault go through visit_rows, which
 * hands out one row at a time as views. Every save uses the same upsert, its SQL and its
 * parameters built apart so that one prepared statement can serve many rows. Deleting goes through
 * a sync plan in a transaction, and attachment files are removed after the commit.
 */
#include <algorithm>
#include <iterator>

#include <fmt/format.h>

#include "store/cipher_summaries.h"
#include "store/detail/row_writes.h"
#include "store/detail/store_access.h"
#include "store/detail/try.h"
#include "store/models/json_writer.h"
#include "store/row_decode.h"
#include "store/store.h"

namespace tessary::store {
namespace {

// No ids give an empty JSON array, so the column gets a text in that case too.
std::string collection_ids_json(const std::vector<std::string>& ids) {
  std::string out;
  JsonWriter w(out);
  w.begin_array();
  for (const auto& id : ids) w.string(id);
  w.end_array();
  return out;
}

// `where` becomes part of the SQL text, so values belong in `params` and only their placeholders
// here. It ends the statement, which lets a caller add an ORDER BY. All rows are fetched before
// the first is decoded.
StoreResult<std::vector<CipherRecord>> fetch_ciphers(const Store& store, std::string_view where,
                                                     const sql::Params& params) {
  auto conn = detail::pool(store).acquire();
  if (!conn) return std::unexpected(conn.error());
  auto rows = conn->fetch_all(fmt::format("SELECT {} FROM ciphers WHERE {}", kCipherColumns, where), params);
  if (!rows) return std::unexpected(rows.error());
  return decode_rows(*rows, decode_cipher_row);
}

}  // namespace

// Inserts the item or, when its profile and id are already there, overwrites it. The update leaves
// out $13, so a stored item keeps its first created_at whatever the record says. The text is built
// on the first call and shared after that.
const std::string& cipher_upsert_sql() {
  static const std::string sql = fmt::format(
      "INSERT INTO ciphers ({}) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, "
      "$14) ON CONFLICT (profile_id, id) DO UPDATE SET organization_id = $3, folder_id = $4, "
      "cipher_type = $5, data = $6, collection_ids = $7, attachments = $8, revision_date = $9, "
      "base_revision_date = $10, deleted_date = $11, sync_state = $12, updated_at = $14",
      kCipherColumns);
  return sql;
}

// The place in this list is the number of the placeholder: sync_state is twelfth and so $12. The
// order must match kCipherColumns and the update part of cipher_upsert_sql. The type column is
// filled from the data, so the two can't differ.
sql::Params cipher_upsert_params(const CipherRecord& c) {
  std::optional<std::string> attachments;
  if (c.attachments) attachments = to_compact_json(*c.attachments);
  return {sql::text(c.profile_id),
          sql::text(c.id),
          sql::opt_text(c.organization_id),
          sql::opt_text(c.folder_id),
          sql::int64(c.data.type),
          sql::text(cipher_data_to_json(c.data)),
          sql::text(collection_ids_json(c.collection_ids)),
          sql::opt_text(attachments),
          sql::text(c.revision_date),
          sql::opt_text(c.base_revision_date),
          sql::opt_text(c.deleted_date),
          sql::text(std::string(sync_state_text(c.sync_state))),
          sql::text(c.created_at),
          sql::text(c.updated_at)};
}

StoreResult<void> upsert_cipher(sql::Executor& db, const CipherRecord& c) {
  // The JSON texts are built before the statement runs.
  TSD_CHECK(db.execute(cipher_upsert_sql(), cipher_upsert_params(c)));
  return {};
}

StoreResult<std::vector<CipherRecord>> Store::list_ciphers(const std::string& profile_id) const {
  return fetch_ciphers(*this, "profile_id = $1", {sql::text(profile_id)});
}

namespace {

// Row at a time: the fetched texts of a row go as soon as `on_row` is done with it.
StoreResult<void> visit_rows(const Store& store, std::string_view columns, const std::string& profile_id,
                             const std::function<StoreResult<void>(const sql::Row&)>& on_row,
                             const std::function<void(std::size_t)>& count = {}) {
  // Held until the last row is done, so a visitor that asks the store for something else needs a
  // second connection meanwhile.
  auto conn = detail::pool(store).acquire();
  if (!conn) return std::unexpected(conn.error());
  if (count) {
    sql::Rows counted;
    TSD_ASSIGN(counted, conn->fetch_all("SELECT COUNT(*) FROM ciphers WHERE profile_id = $1", {sql::text(profile_id)}));
    std::int64_t rows = 0;
    // COUNT(*) gives one row even for a profile without items, so at(0) is there and `count` then
    // hears 0.
    TSD_ASSIGN(rows, row_i64(counted.at(0), 0));
    count(static_cast<std::size_t>(rows));
  }
  // The texts are only read during the visit (the records hold views into them).
  return conn->for_each_row_lent(fmt::format("SELECT {} FROM ciphers WHERE profile_id = $1", columns),
                                 {sql::text(profile_id)}, on_row);
}

}  // namespace

// One record is refilled for each row, so a visitor must copy the texts it wants to keep. `visit`
// returns nothing and so can't ask to stop; a row that fails to decode returns its error from the
// lambda.
StoreResult<void> visit_cipher_summaries(const Store& store, const std::string& profile_id,
                                         const std::function<void(const CipherSummaryRecord&)>& visit,
                                         const std::function<void(std::size_t)>& count) {
  CipherSummaryRecord record;
  return visit_rows(
      store, kCipherSummaryColumns, profile_id,
      [&](const sql::Row& row) -> StoreResult<void> {
        TSD_CHECK(decode_cipher_summary_row(row, record));
        visit(record);
        return {};
      },
      count);
}

StoreResult<void> visit_cipher_views(const Store& store, const std::string& profile_id,
                                     const std::function<void(const CipherViewRecord&)>& visit) {
  CipherViewRecord record;
  // No `count` is passed, so visit_rows skips the counting statement.
  return visit_rows(store, kCipherViewColumns, profile_id, [&](const sql::Row& row) -> StoreResult<void> {
    TSD_CHECK(decode_cipher_view_row(row, record));
    visit(record);
    return {};
  });
}

StoreResult<std::optional<CipherRecord>> Store::get_cipher(const std::string& profile_id, const std::string& id) const {
  auto found = fetch_ciphers(*this, "profile_id = $1 AND id = $2", {sql::text(profile_id), sql::text(id)});
  if (!found) return std::unexpected(found.error());
  if (found->empty()) return std::optional<CipherRecord>{};
  // The upsert's conflict target needs profile_id and id to be unique together, so there is at
  // most this one record.
  return std::optional<CipherRecord>{std::move(found->front())};
}

// Asks in groups of at most 400 ids: 900 ids make statements of 400, 400 and 100, and no ids make
// none. Unknown ids are simply absent and no order is asked for, so match the results by id and
// not by position. An id given twice comes back once within a group, but twice when its places
// fall in different groups.
StoreResult<std::vector<CipherRecord>> Store::get_ciphers(const std::string& profile_id,
                                                          const std::vector<std::string>& ids) const {
  constexpr std::size_t kIdsPerStatement = 400;
  std::vector<CipherRecord> found;
  for (std::size_t first = 0; first < ids.size(); first += kIdsPerStatement) {
    const std::size_t count = std::min(kIdsPerStatement, ids.size() - first);
    sql::Params params{sql::text(profile_id)};
    std::string placeholders;
    for (std::size_t i = 0; i < count; ++i) {
      params.push_back(sql::text(ids[first + i]));
      // $1 is the profile, so the ids start at $2: three of them give "$2, $3, $4".
      placeholders += fmt::format("{}${}", i == 0 ? "" : ", ", i + 2);
    }
    std::vector<CipherRecord> part;
    TSD_ASSIGN(part, fetch_ciphers(*this, fmt::format("profile_id = $1 AND id IN ({})", placeholders), params));
    std::move(part.begin(), part.end(), std::back_inserter(found));
  }
  return found;
}

// Items waiting to be created, updated or deleted, the one with the earliest updated_at first.
StoreResult<std::vector<CipherRecord>> Store::list_pending_ciphers(const std::string& profile_id) const {
  return fetch_ciphers(*this,
                       "profile_id = $1 AND sync_state IN ('pending_create', 'pending_update', "
                       "'pending_delete') ORDER BY updated_at",
                       {sql::text(profile_id)});
}

StoreResult<void> Store::save_cipher(const CipherRecord& cipher) const {
  auto conn = detail::pool(*this).acquire();
  if (!conn) return std::unexpected(conn.error());
  return upsert_cipher(*conn, cipher);
}

// Leaves the commit to the caller and stops at the first row that fails, so rows already written
// stand or fall with the caller's transaction. An empty list prepares no statement.
StoreResult<void> write_folders_and_ciphers(sql::Executor& tx, const std::vector<FolderRecord>& folders,
                                            const std::vector<CipherRecord>& ciphers) {
  // One statement per table, prepared once for all of its rows (an import's
  // thousands).
  if (!folders.empty()) {
    std::unique_ptr<sql::Statement> statement;
    TSD_ASSIGN(statement, tx.prepare(folder_upsert_sql()));
    for (const auto& folder : folders) TSD_CHECK(statement->execute(folder_upsert_params(folder)));
  }
  if (!ciphers.empty()) {
    std::unique_ptr<sql::Statement> statement;
    TSD_ASSIGN(statement, tx.prepare(cipher_upsert_sql()));
    for (const auto& cipher : ciphers) TSD_CHECK(statement->execute(cipher_upsert_params(cipher)));
  }
  return {};
}

StoreResult<void> Store::save_folders_and_ciphers(const std::vector<FolderRecord>& folders,
                                                  const std::vector<CipherRecord>& ciphers) const {
  auto tx = detail::begin(*this);
  if (!tx) return std::unexpected(tx.error());
  // An error returns here before the commit, so folders and items are stored together or not at
  // all.
  TSD_CHECK(write_folders_and_ciphers(*tx, folders, ciphers));
  return tx->commit();
}

// Runs as a sync plan with a single deleted id. write_sync_plan gives back the attachments it
// removed, and that list is kept past the commit because it names the files to delete.
StoreResult<void> Store::delete_cipher(const std::string& profile_id, const std::string& id) const {
  auto tx = detail::begin(*this);
  if (!tx) return std::unexpected(tx.error());
  SyncPlan plan;
  plan.deleted_cipher_ids = {id};
  std::vector<AttachmentBlob> removed;
  TSD_ASSIGN(removed, write_sync_plan(*this, *tx, profile_id, plan));
  TSD_CHECK(tx->commit());
  // Files go only once their rows are gone for good: a rolled-back delete
  // must not leave rows whose bytes have vanished.
  remove_attachment_files(*this, removed);
  return {};
}

}  // namespace tessary::store
