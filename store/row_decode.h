#pragma once
// Turning fetched rows into records, by column position. The same rules on
// both back ends: nothing converts between kinds (a float is no integer, a
// text holding digits is no integer, text is not bytes); an empty text is a
// present text.
//
// Column errors (index out of range, NULL where a value is required, a value
// of another kind) are Db; undecodable JSON in `data`, `collection_ids` or
// `attachments` is Corrupt.

#include <string>
#include <string_view>
#include <vector>

#include "store/cipher_summaries.h"
#include "store/cipher_views.h"
#include "store/models/json_error.h"
#include "store/records.h"
#include "store/sql/value.h"
#include "store/store_error.h"

namespace tessary::store {

// Column lists of the SELECTs whose rows these decoders read.
inline constexpr std::string_view kProfileColumns =
    "id, email, name, kdf_type, kdf_iterations, kdf_memory, kdf_parallelism, encrypted_user_key, "
    "public_key, encrypted_private_key, local_verifier, sync_enabled, server_url, tenant_slug, "
    "tenant_id, remote_user_id, device_identifier, encrypted_refresh_token, last_sync_at, "
    "created_at, updated_at, recovery_key_wrapped";
inline constexpr std::string_view kCipherColumns =
    "profile_id, id, organization_id, folder_id, cipher_type, data, collection_ids, attachments, "
    "revision_date, base_revision_date, deleted_date, sync_state, created_at, updated_at";
inline constexpr std::string_view kCipherSummaryColumns =
    "id, organization_id, folder_id, data, collection_ids, revision_date, deleted_date, sync_state";
inline constexpr std::string_view kCipherViewColumns = "id, organization_id, folder_id, data, deleted_date, sync_state";
inline constexpr std::string_view kAttachmentBlobColumns =
    "profile_id, cipher_id, attachment_id, file_name, attachment_key, size, sync_state, error, "
    "updated_at";

// Value readers. Integers accept 16-, 32- and 64-bit kinds, widened.
[[nodiscard]] StoreResult<std::string> row_text(const sql::Row& row, std::size_t pos);
// The same text in the row itself, for what is parsed and dropped while the row lives.
[[nodiscard]] StoreResult<std::string_view> row_text_view(const sql::Row& row, std::size_t pos);
[[nodiscard]] StoreResult<std::int64_t> row_i64(const sql::Row& row, std::size_t pos);
[[nodiscard]] StoreResult<std::optional<std::string>> row_opt_text(const sql::Row& row, std::size_t pos);
[[nodiscard]] StoreResult<std::optional<std::string_view>> row_opt_text_view(const sql::Row& row, std::size_t pos);
[[nodiscard]] StoreResult<std::optional<std::int64_t>> row_opt_i64(const sql::Row& row, std::size_t pos);
[[nodiscard]] StoreResult<sql::Bytes> row_bytes(const sql::Row& row, std::size_t pos);

[[nodiscard]] StoreResult<Profile> decode_profile_row(const sql::Row& row);
[[nodiscard]] StoreResult<CipherRecord> decode_cipher_row(const sql::Row& row);
// Into the one record of a visit, as views into the row (see CipherSummaryRecord).
[[nodiscard]] StoreResult<void> decode_cipher_summary_row(const sql::Row& row, CipherSummaryRecord& into);
// Into the one record of a visit, as views into the row (see CipherViewRecord).
[[nodiscard]] StoreResult<void> decode_cipher_view_row(const sql::Row& row, CipherViewRecord& into);
[[nodiscard]] StoreResult<AttachmentBlob> decode_attachment_blob_row(const sql::Row& row);

// A JSON array of strings (white space around it allowed), duplicates kept.
[[nodiscard]] JsonResult<std::vector<std::string>> parse_collection_ids(std::string_view text);
// The same as views into `text`, or into `decoded` for an id with an escape
// (appended there; `decoded` must have room for the text's length).
[[nodiscard]] JsonResult<void> read_collection_ids(std::string_view text, std::vector<std::string_view>& ids,
                                                   std::string& decoded);

// Corrupt with the error's message (" at line L column C" when it has a position).
[[nodiscard]] StoreError json_error_to_store_error(const JsonError& error);

// Decodes every row, or gives the first failing row's error and nothing else.
template <class Decode>
[[nodiscard]] auto decode_rows(const sql::Rows& rows, Decode decode)
    -> StoreResult<std::vector<typename decltype(decode(rows.front()))::value_type>> {
  std::vector<typename decltype(decode(rows.front()))::value_type> out;
  out.reserve(rows.size());
  for (const auto& row : rows) {
    auto record = decode(row);
    if (!record) return std::unexpected(record.error());
    out.push_back(std::move(*record));
  }
  return out;
}

}  // namespace tessary::store
