/*
 * Keeps each attachment as a row of attachment_blobs, with its bytes either in the row's data
 * column or in a file of the attachments folder. An empty data column sends get_attachment_blob to
 * the file, so the two places must change in a set order. Writing puts the file down before the
 * row, deleting removes the row before the file, and a change of id renames the file first and
 * takes that back when the row can't follow. relocate_attachments moves everything to another
 * folder by reading it all through the old setting and writing it again through the new one.
 */
#include <fmt/format.h>

#include <fstream>

#include "store/attachment_files.h"
#include "store/clock.h"
#include "store/detail/row_writes.h"
#include "store/detail/store_access.h"
#include "store/detail/try.h"
#include "store/row_decode.h"
#include "store/store.h"

namespace tessary::store {
namespace {

StoreError unavailable() {
  return StoreError::config("anexos indisponíveis: o administrador precisa atualizar o servidor PostgreSQL da rede");
}

// The whole file, or none when it cannot be read.
std::optional<sql::Bytes> read_file(const std::filesystem::path& path) {
  // Opened at the end, so tellg gives the size at once; the seekg below goes back to the start for
  // the read.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  auto size = in.tellg();
  if (size < 0) return std::nullopt;
  sql::Bytes bytes(static_cast<std::size_t>(size));
  in.seekg(0);
  // A file that shrank since its size was taken makes the read fall short, which gives none and
  // not a partial blob.
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return std::nullopt;
  return bytes;
}

// Compares what the paths lead to, not their spelling, so "a/b" and "a/./b" are the same existing
// folder. No second folder, or an error in the lookup, counts as different.
bool same_folder(const std::filesystem::path& a, const std::optional<std::filesystem::path>& b) {
  if (!b) return false;
  std::error_code ec;
  bool same = std::filesystem::equivalent(a, *b, ec);
  return !ec && same;
}

}  // namespace

// With a folder set, a non-empty blob in the local state goes to its file, and the row gets an
// empty data column. In other states, with no folder or with no bytes, `data` goes into the row as
// given. The file is written before the transaction begins, so a failed write returns with the row
// untouched.
StoreResult<void> Store::put_attachment_blob(const AttachmentBlob& blob, std::span<const std::uint8_t> data) const {
  if (!attachments_available()) return std::unexpected(unavailable());
  std::span<const std::uint8_t> stored = data;
  if (blob.sync_state == attachment_state::local) {
    std::optional<std::filesystem::path> path;
    TSD_ASSIGN(path, attachment_file_path(attachments_folder(), blob.profile_id, blob.attachment_id));
    if (path && !data.empty()) {
      if (auto failed = attachment_write_error(write_file_atomically(*path, data))) {
        return std::unexpected(*failed);
      }
      // The empty column is what later makes get_attachment_blob read the file; bytes left here
      // would be returned in its place.
      stored = {};
    }
  }
  auto tx = detail::begin(*this);
  if (!tx) return std::unexpected(tx.error());
  TSD_CHECK(replace_attachment_row(*this, *tx, blob, stored));
  return tx->commit();
}

// Deletes and inserts as two statements, so `db` should be a transaction, as put_attachment_blob
// passes: outside one, a failed insert would lose the old row. The size column takes blob.size and
// not the length of `stored`, which is 0 when the bytes are in a file. updated_at comes from the
// store's clock, whatever the blob carries.
StoreResult<void> replace_attachment_row(const Store& store, sql::Executor& db, const AttachmentBlob& blob,
                                         std::span<const std::uint8_t> stored) {
  TSD_CHECK(db.execute("DELETE FROM attachment_blobs WHERE profile_id = $1 AND attachment_id = $2",
                       {sql::text(blob.profile_id), sql::text(blob.attachment_id)}));
  TSD_CHECK(
      db.execute("INSERT INTO attachment_blobs (profile_id, cipher_id, attachment_id, file_name, "
                 "attachment_key, data, size, sync_state, error, updated_at) VALUES ($1, $2, $3, $4, $5, $6, "
                 "$7, $8, $9, $10)",
                 {sql::text(blob.profile_id), sql::text(blob.cipher_id), sql::text(blob.attachment_id),
                  sql::text(blob.file_name), sql::text(blob.attachment_key), sql::bytes(stored), sql::int64(blob.size),
                  sql::text(blob.sync_state), sql::opt_text(blob.error), sql::text(now_rfc3339(store.clock()))}));
  return {};
}

StoreResult<std::vector<AttachmentBlob>> Store::list_attachment_blobs(
    const std::string& profile_id, const std::optional<std::string>& cipher_id) const {
  // Reading without attachment support gives an empty list, while storing a blob or changing its
  // state is an error.
  if (!attachments_available()) return std::vector<AttachmentBlob>{};
  auto conn = detail::pool(*this).acquire();
  if (!conn) return std::unexpected(conn.error());
  StoreResult<sql::Rows> rows =
      cipher_id ? conn->fetch_all(fmt::format("SELECT {} FROM attachment_blobs WHERE profile_id = $1 "
                                              "AND cipher_id = $2 ORDER BY updated_at",
                                              kAttachmentBlobColumns),
                                  {sql::text(profile_id), sql::text(*cipher_id)})
                : conn->fetch_all(fmt::format("SELECT {} FROM attachment_blobs WHERE profile_id = "
                                              "$1 ORDER BY updated_at",
                                              kAttachmentBlobColumns),
                                  {sql::text(profile_id)});
  if (!rows) return std::unexpected(rows.error());
  return decode_rows(*rows, decode_attachment_blob_row);
}

StoreResult<std::optional<std::pair<AttachmentBlob, sql::Bytes>>> Store::get_attachment_blob(
    const std::string& profile_id, const std::string& attachment_id) const {
  using Found = std::optional<std::pair<AttachmentBlob, sql::Bytes>>;
  if (!attachments_available()) return Found{};
  std::optional<sql::Row> row;
  {
    // The connection lives only in this block, so it is not held while the file is read below.
    auto conn = detail::pool(*this).acquire();
    if (!conn) return std::unexpected(conn.error());
    TSD_ASSIGN(row, conn->fetch_optional(fmt::format("SELECT {}, data FROM attachment_blobs WHERE profile_id = $1 "
                                                     "AND attachment_id = $2",
                                                     kAttachmentBlobColumns),
                                         {sql::text(profile_id), sql::text(attachment_id)}));
  }
  if (!row) return Found{};
  AttachmentBlob blob;
  sql::Bytes bytes;
  TSD_ASSIGN(blob, decode_attachment_blob_row(*row));
  // Columns count from 0 and data is selected after kAttachmentBlobColumns, so 9 holds only while
  // that list has nine columns; change both together.
  TSD_ASSIGN(bytes, row_bytes(*row, 9));
  if (!bytes.empty()) return Found{{std::move(blob), std::move(bytes)}};
  std::optional<std::filesystem::path> path;
  TSD_ASSIGN(path, attachment_file_path(attachments_folder(), profile_id, attachment_id));
  if (path) {
    // A missing or unreadable file is no error: the blob is returned with empty bytes, and its
    // size still tells what was stored.
    if (auto from_file = read_file(*path)) bytes = std::move(*from_file);
  }
  return Found{{std::move(blob), std::move(bytes)}};
}

// When the id changes, from "a1" to "b2" say, a1.tsa becomes b2.tsa first and the row follows.
// Without a new id, or with the same one, no file is touched and the update writes the old id
// back.
StoreResult<void> Store::set_attachment_blob_state(const std::string& profile_id, const std::string& attachment_id,
                                                   const std::string& state, const std::optional<std::string>& error,
                                                   const std::optional<std::string>& new_attachment_id) const {
  if (!attachments_available()) return std::unexpected(unavailable());
  std::optional<std::filesystem::path> old_path, new_path;
  bool renamed = false;
  if (new_attachment_id && *new_attachment_id != attachment_id) {
    TSD_ASSIGN(old_path, attachment_file_path(attachments_folder(), profile_id, attachment_id));
    TSD_ASSIGN(new_path, attachment_file_path(attachments_folder(), profile_id, *new_attachment_id));
    std::error_code ec;
    // With no file under the old name there is nothing to rename, as when the bytes are in the
    // row; only the row changes then.
    if (old_path && new_path && std::filesystem::exists(*old_path, ec)) {
      std::filesystem::rename(*old_path, *new_path, ec);
      // attachment_rename_error takes any code it is given as a failure, even one that means
      // success, so a clear `ec` must be passed as none.
      if (auto failed = attachment_rename_error(ec ? std::optional(ec) : std::nullopt)) {
        return std::unexpected(*failed);
      }
      renamed = true;
    }
  }
  auto conn = detail::pool(*this).acquire();
  // A failed acquire is folded into `updated`, so it reaches the same branch as a failed statement
  // and the file gets its old name back there too.
  auto updated =
      conn ? conn->execute(
                 "UPDATE attachment_blobs SET sync_state = $1, error = $2, "
                 "attachment_id = $3, updated_at = $4 WHERE profile_id = $5 AND "
                 "attachment_id = $6",
                 {sql::text(state), sql::opt_text(error), sql::text(new_attachment_id.value_or(attachment_id)),
                  sql::text(now_rfc3339(clock())), sql::text(profile_id), sql::text(attachment_id)})
           : StoreResult<std::uint64_t>(std::unexpected(conn.error()));
  if (!updated) {
    // The row keeps its old id, so its file goes back to the old name.
    if (renamed) {
      std::error_code ignored;
      std::filesystem::rename(*new_path, *old_path, ignored);
    }
    return std::unexpected(updated.error());
  }
  return {};
}

StoreResult<void> Store::delete_attachment_blob(const std::string& profile_id, const std::string& attachment_id) const {
  if (!attachments_available()) return {};
  {
    auto conn = detail::pool(*this).acquire();
    if (!conn) return std::unexpected(conn.error());
    TSD_CHECK(conn->execute("DELETE FROM attachment_blobs WHERE profile_id = $1 AND attachment_id = $2",
                            {sql::text(profile_id), sql::text(attachment_id)}));
  }
  // The file goes after its row, so a failed delete never leaves a row without bytes.
  remove_attachment_file(attachments_folder(), profile_id, attachment_id);
  return {};
}

// Moves between folders, from rows to files or back. From folder A to none, for instance, the
// bytes are read from A's files, put into the data column, and A's files are removed. All the
// attachments of the given profiles are in memory at once, since reading needs the old setting and
// writing the new one.
StoreResult<void> Store::relocate_attachments(const std::vector<std::string>& profile_ids,
                                              const std::optional<std::filesystem::path>& folder) const {
  if (!attachments_available()) {
    set_attachments_folder(folder);
    return {};
  }
  std::vector<std::pair<AttachmentBlob, sql::Bytes>> all;
  for (const auto& pid : profile_ids) {
    std::vector<AttachmentBlob> blobs;
    TSD_ASSIGN(blobs, list_attachment_blobs(pid, std::nullopt));
    for (const auto& blob : blobs) {
      std::optional<std::pair<AttachmentBlob, sql::Bytes>> found;
      TSD_ASSIGN(found, get_attachment_blob(pid, blob.attachment_id));
      // A row deleted between the listing and this read is just left out.
      if (found) all.push_back(std::move(*found));
    }
  }
  // Taken before the setting changes, as the clean-up at the end needs the old folder.
  auto old_folder = attachments_folder();
  set_attachments_folder(folder);
  // Every copy is written (files synced, rows committed) before any old file goes.
  for (const auto& [blob, bytes] : all) TSD_CHECK(put_attachment_blob(blob, bytes));
  // In the same folder the new copies have the very paths of the old files, so the removal below
  // would delete what was just written.
  if (!old_folder || same_folder(*old_folder, folder)) return {};
  for (const auto& [blob, bytes] : all) {
    if (!check_file_id(blob.profile_id) || !check_file_id(blob.attachment_id)) continue;
    std::error_code ignored;
    std::filesystem::remove(*old_folder / blob.profile_id / (blob.attachment_id + ".tsa"), ignored);
  }
  return {};
}

}  // namespace tessary::store
