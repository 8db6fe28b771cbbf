/*
 * Reads row columns by position and builds the store's records from them. A reader gets its value
 * through column(), tests the stored kind, and gives the value or an error naming the position.
 * Decoders pick columns by bare number, so their indexes must follow the order of the matching
 * column list in the SELECT. Profile, cipher and attachment decoders return records with copied
 * texts. The summary and view decoders instead refill a caller's record with views into the row,
 * so what they fill must be used before the row goes away.
 */
#include "store/row_decode.h"

#include "store/models/json_text_reader.h"

namespace tessary::store {
namespace {

using sql::ValueKind;

// Points into the row instead of copying, so the result holds only while row.columns is left
// alone. Valid positions end at size - 1: position 8 of an 8-column row is an error, which is what
// a SELECT with too few columns runs into.
StoreResult<const sql::Value*> column(const sql::Row& row, std::size_t pos) {
  if (pos >= row.columns.size()) {
    return std::unexpected(StoreError::db("índice de coluna " + std::to_string(pos) +
                                          " fora do intervalo (a linha tem " + std::to_string(row.columns.size()) +
                                          " colunas)"));
  }
  return &row.columns[pos];
}

// NULL gets its own wording, so a missing value can be told from a value of the wrong type.
StoreError mismatch(std::size_t pos, const char* expected, ValueKind found) {
  if (found == ValueKind::Null) {
    return StoreError::db("coluna " + std::to_string(pos) + ": esperado " + expected + ", encontrado NULL");
  }
  return StoreError::db("coluna " + std::to_string(pos) + ": tipo incompatível: esperado " + expected +
                        ", encontrado " + sql::value_kind_name(found));
}

// Widening a signed integer to 64 bits loses nothing, so no range check is needed. std::get throws
// when the variant holds another type, so kind_of must agree with the alternative actually stored.
std::optional<std::int64_t> as_integer(const sql::Value& v) {
  switch (sql::kind_of(v)) {
    case ValueKind::Int16: return std::get<std::int16_t>(v);
    case ValueKind::Int32: return std::get<std::int32_t>(v);
    case ValueKind::Int64: return std::get<std::int64_t>(v);
    default: return std::nullopt;
  }
}

}  // namespace

// Text may sit in the row as an owned string or as a LentText borrowed from a back end. Both are
// copied here, so the result may outlive the row.
StoreResult<std::string> row_text(const sql::Row& row, std::size_t pos) {
  auto v = column(row, pos);
  if (!v) return std::unexpected(v.error());
  if (auto* s = std::get_if<std::string>(*v)) return *s;
  if (auto* lent = std::get_if<sql::LentText>(*v)) return std::string(lent->text);
  return std::unexpected(mismatch(pos, "TEXT", sql::kind_of(**v)));
}

// The view points at the row's own string or at the lender's storage. Passing a temporary row
// would leave it dangling.
StoreResult<std::string_view> row_text_view(const sql::Row& row, std::size_t pos) {
  auto v = column(row, pos);
  if (!v) return std::unexpected(v.error());
  if (auto* s = std::get_if<std::string>(*v)) return std::string_view(*s);
  if (auto* lent = std::get_if<sql::LentText>(*v)) return lent->text;
  return std::unexpected(mismatch(pos, "TEXT", sql::kind_of(**v)));
}

// INT8 in the error is the SQL name of the 8-byte integer, not an 8-bit one. An Int16 holding 7 is
// accepted and gives 7.
StoreResult<std::int64_t> row_i64(const sql::Row& row, std::size_t pos) {
  auto v = column(row, pos);
  if (!v) return std::unexpected(v.error());
  if (auto i = as_integer(**v)) return *i;
  return std::unexpected(mismatch(pos, "INT8", sql::kind_of(**v)));
}

// Three outcomes must be kept apart: an error, a success holding an empty optional (NULL), and a
// success holding text. Testing only the outer result does not tell whether there is a text.
StoreResult<std::optional<std::string_view>> row_opt_text_view(const sql::Row& row, std::size_t pos) {
  auto v = column(row, pos);
  if (!v) return std::unexpected(v.error());
  // Has to come before the mismatch at the end, which would report NULL as an error.
  if (sql::kind_of(**v) == ValueKind::Null) return std::optional<std::string_view>{};
  if (auto* s = std::get_if<std::string>(*v)) return std::optional<std::string_view>{*s};
  if (auto* lent = std::get_if<sql::LentText>(*v)) return std::optional<std::string_view>{lent->text};
  return std::unexpected(mismatch(pos, "TEXT", sql::kind_of(**v)));
}

StoreResult<std::optional<std::string>> row_opt_text(const sql::Row& row, std::size_t pos) {
  auto text = row_opt_text_view(row, pos);
  if (!text) return std::unexpected(text.error());
  // The first star opens the result, the second the optional. The text is copied only when there
  // is one.
  return *text ? std::optional<std::string>(**text) : std::nullopt;
}

StoreResult<std::optional<std::int64_t>> row_opt_i64(const sql::Row& row, std::size_t pos) {
  auto v = column(row, pos);
  if (!v) return std::unexpected(v.error());
  if (sql::kind_of(**v) == ValueKind::Null) return std::optional<std::int64_t>{};
  if (auto i = as_integer(**v)) return std::optional<std::int64_t>{*i};
  return std::unexpected(mismatch(pos, "INT8", sql::kind_of(**v)));
}

StoreResult<sql::Bytes> row_bytes(const sql::Row& row, std::size_t pos) {
  auto v = column(row, pos);
  if (!v) return std::unexpected(v.error());
  if (auto* b = std::get_if<sql::Bytes>(*v)) return *b;
  return std::unexpected(mismatch(pos, "BYTES", sql::kind_of(**v)));
}

StoreError json_error_to_store_error(const JsonError& error) { return StoreError::corrupt(error.message()); }

JsonResult<void> read_collection_ids(std::string_view text, std::vector<std::string_view>& ids, std::string& decoded) {
  ids.clear();
  JsonTextReader reader(text);
  auto kind = reader.peek_kind();
  if (!kind) return std::unexpected(kind.error());
  if (*kind != JsonKind::array) return std::unexpected(reader.invalid_type("a sequence"));
  if (auto begun = reader.begin_array(); !begun) return std::unexpected(begun.error());
  while (true) {
    auto more = reader.next_element();
    if (!more) return std::unexpected(more.error());
    // An empty array stops here on the first pass and succeeds with no ids.
    if (!*more) break;
    auto element = reader.peek_kind();
    if (!element) return std::unexpected(element.error());
    if (*element != JsonKind::string) return std::unexpected(reader.invalid_type("a string"));
    auto id = reader.read_string_kept(decoded);
    if (!id) return std::unexpected(id.error());
    ids.push_back(*id);
  }
  // An error at this last step fails the read even though ids is already filled.
  return reader.finish();
}

JsonResult<std::vector<std::string>> parse_collection_ids(std::string_view text) {
  std::vector<std::string_view> ids;
  std::string decoded;
  decoded.reserve(text.size());
  if (auto read = read_collection_ids(text, ids, decoded); !read) return std::unexpected(read.error());
  // Copies the ids out while decoded, which some of the views may point into, still exists.
  return std::vector<std::string>(ids.begin(), ids.end());
}

}  // namespace tessary::store

#include "store/detail/try.h"

namespace tessary::store {

// Positions 0 to 21 follow kProfileColumns. A column added in the middle of that list shifts every
// later index here; one added at the end shifts none.
StoreResult<Profile> decode_profile_row(const sql::Row& row) {
  Profile p;
  TSD_ASSIGN(p.id, row_text(row, 0));
  TSD_ASSIGN(p.email, row_text(row, 1));
  TSD_ASSIGN(p.name, row_opt_text(row, 2));
  TSD_ASSIGN(p.kdf_type, row_i64(row, 3));
  TSD_ASSIGN(p.kdf_iterations, row_i64(row, 4));
  TSD_ASSIGN(p.kdf_memory, row_opt_i64(row, 5));
  TSD_ASSIGN(p.kdf_parallelism, row_opt_i64(row, 6));
  TSD_ASSIGN(p.encrypted_user_key, row_text(row, 7));
  TSD_ASSIGN(p.public_key, row_opt_text(row, 8));
  TSD_ASSIGN(p.encrypted_private_key, row_opt_text(row, 9));
  TSD_ASSIGN(p.local_verifier, row_text(row, 10));
  // The flag is stored as an integer, so it goes through a temporary; any value but 0 means
  // enabled.
  std::int64_t sync_enabled = 0;
  TSD_ASSIGN(sync_enabled, row_i64(row, 11));
  p.sync_enabled = sync_enabled != 0;
  TSD_ASSIGN(p.server_url, row_opt_text(row, 12));
  TSD_ASSIGN(p.tenant_slug, row_opt_text(row, 13));
  TSD_ASSIGN(p.tenant_id, row_opt_text(row, 14));
  TSD_ASSIGN(p.remote_user_id, row_opt_text(row, 15));
  TSD_ASSIGN(p.device_identifier, row_opt_text(row, 16));
  TSD_ASSIGN(p.encrypted_refresh_token, row_opt_text(row, 17));
  TSD_ASSIGN(p.last_sync_at, row_opt_text(row, 18));
  TSD_ASSIGN(p.created_at, row_text(row, 19));
  TSD_ASSIGN(p.updated_at, row_text(row, 20));
  TSD_ASSIGN(p.recovery_key_wrapped, row_opt_text(row, 21));
  return p;
}

// Positions follow kCipherColumns, with 4 (cipher_type) left unread. Data and collection ids are
// parsed straight from views, which is fine because the row outlives the call.
StoreResult<CipherRecord> decode_cipher_row(const sql::Row& row) {
  CipherRecord c;
  std::string_view data_text, collection_text;
  std::optional<std::string> attachments_text;
  // The JSON columns are read first: a row whose `data` is NULL fails on it.
  TSD_ASSIGN(data_text, row_text_view(row, 5));
  TSD_ASSIGN(collection_text, row_text_view(row, 6));
  TSD_ASSIGN(attachments_text, row_opt_text(row, 7));
  TSD_ASSIGN(c.profile_id, row_text(row, 0));
  TSD_ASSIGN(c.id, row_text(row, 1));
  TSD_ASSIGN(c.organization_id, row_opt_text(row, 2));
  TSD_ASSIGN(c.folder_id, row_opt_text(row, 3));
  auto data = CipherData::from_str(data_text);
  if (!data) return std::unexpected(json_error_to_store_error(data.error()));
  c.data = std::move(*data);
  auto ids = parse_collection_ids(collection_text);
  if (!ids) return std::unexpected(json_error_to_store_error(ids.error()));
  c.collection_ids = std::move(*ids);
  // NULL leaves attachments at its default. An empty text counts as present and still goes to the
  // parser.
  if (attachments_text) {
    auto value = parse_json_text(*attachments_text);
    if (!value) return std::unexpected(json_error_to_store_error(value.error()));
    c.attachments = std::move(*value);
  }
  TSD_ASSIGN(c.revision_date, row_text(row, 8));
  TSD_ASSIGN(c.base_revision_date, row_opt_text(row, 9));
  TSD_ASSIGN(c.deleted_date, row_opt_text(row, 10));
  std::string_view state;
  TSD_ASSIGN(state, row_text_view(row, 11));
  c.sync_state = parse_sync_state(state);
  TSD_ASSIGN(c.created_at, row_text(row, 12));
  TSD_ASSIGN(c.updated_at, row_text(row, 13));
  return c;
}

// The caller's record is reused from row to row, so each field is set again here. After an error
// it mixes values of this row with those of an earlier one and must not be used.
StoreResult<void> decode_cipher_summary_row(const sql::Row& row, CipherSummaryRecord& c) {
  std::string_view data_text, collection_text;
  TSD_ASSIGN(data_text, row_text_view(row, 3));
  TSD_ASSIGN(collection_text, row_text_view(row, 4));
  TSD_ASSIGN(c.id, row_text_view(row, 0));
  TSD_ASSIGN(c.organization_id, row_opt_text_view(row, 1));
  TSD_ASSIGN(c.folder_id, row_opt_text_view(row, 2));
  // The data's escaped strings and then the ids' go into one buffer that
  // has room for both texts from the start, so no view into it moves.
  c.decoded.clear();
  // With 300 bytes of data and 80 of ids this reserves 380. The buffer stays with the record, so a
  // later row that fits in it needs no new allocation. Clearing it ends the views the previous row
  // left there.
  c.decoded.reserve(data_text.size() + collection_text.size());
  if (auto data = CipherSummaryData::read(data_text, c.data, c.decoded); !data) {
    return std::unexpected(json_error_to_store_error(data.error()));
  }
  // Appends after the data's strings without clearing the buffer, so views already held by c.data
  // stay valid.
  if (auto ids = read_collection_ids(collection_text, c.collection_ids, c.decoded); !ids) {
    return std::unexpected(json_error_to_store_error(ids.error()));
  }
  TSD_ASSIGN(c.revision_date, row_text_view(row, 5));
  TSD_ASSIGN(c.deleted_date, row_opt_text_view(row, 6));
  std::string_view state;
  TSD_ASSIGN(state, row_text_view(row, 7));
  c.sync_state = parse_sync_state(state);
  return {};
}

// Positions follow kCipherViewColumns, which has no collection ids. As with the summary, a failure
// partway leaves the record partly refilled.
StoreResult<void> decode_cipher_view_row(const sql::Row& row, CipherViewRecord& c) {
  std::string_view data_text;
  TSD_ASSIGN(data_text, row_text_view(row, 3));
  TSD_ASSIGN(c.id, row_text_view(row, 0));
  TSD_ASSIGN(c.organization_id, row_opt_text_view(row, 1));
  TSD_ASSIGN(c.folder_id, row_opt_text_view(row, 2));
  auto data = read_cipher_data_view(data_text, c.decoded);
  if (!data) return std::unexpected(json_error_to_store_error(data.error()));
  c.data = std::move(*data);
  TSD_ASSIGN(c.deleted_date, row_opt_text_view(row, 4));
  std::string_view state;
  TSD_ASSIGN(state, row_text_view(row, 5));
  c.sync_state = parse_sync_state(state);
  return {};
}

// Here sync_state stays the raw text of the column, while the cipher decoders pass theirs through
// parse_sync_state.
StoreResult<AttachmentBlob> decode_attachment_blob_row(const sql::Row& row) {
  AttachmentBlob b;
  TSD_ASSIGN(b.profile_id, row_text(row, 0));
  TSD_ASSIGN(b.cipher_id, row_text(row, 1));
  TSD_ASSIGN(b.attachment_id, row_text(row, 2));
  TSD_ASSIGN(b.file_name, row_text(row, 3));
  TSD_ASSIGN(b.attachment_key, row_text(row, 4));
  TSD_ASSIGN(b.size, row_i64(row, 5));
  TSD_ASSIGN(b.sync_state, row_text(row, 6));
  TSD_ASSIGN(b.error, row_opt_text(row, 7));
  TSD_ASSIGN(b.updated_at, row_text(row, 8));
  return b;
}

// The id wins over the slug, and presence alone decides: an id that is present but empty is
// returned as it is, without trying the slug. With neither, the result is an empty string.
std::string profile_tenant(const Profile& profile) {
  if (profile.tenant_id) return *profile.tenant_id;
  if (profile.tenant_slug) return *profile.tenant_slug;
  return {};
}

}  // namespace tessary::store
