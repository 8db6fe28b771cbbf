/*
 * Lists an account's organizations, collections, conflicts and key pins, deletes conflicts and
 * saves pins. The four list methods share one helper that borrows a pooled connection, binds the
 * profile id as $1 and hands the rows to a decoder. Decoders read columns by position, so each
 * SELECT list and its decoder must change together. The pin methods first ask whether pins are
 * available, and otherwise read as empty and write nothing.
 */
#include "store/clock.h"
#include "store/detail/row_writes.h"
#include "store/detail/store_access.h"
#include "store/detail/try.h"
#include "store/row_decode.h"
#include "store/store.h"

namespace tessary::store {
namespace {

// The indexes follow the SELECT in list_organizations. Swapping two text columns there, such as
// name and encrypted_key, would still decode without an error and fill the wrong fields.
StoreResult<OrganizationRecord> decode_organization_row(const sql::Row& row) {
  OrganizationRecord o;
  TSD_ASSIGN(o.profile_id, row_text(row, 0));
  TSD_ASSIGN(o.id, row_text(row, 1));
  TSD_ASSIGN(o.name, row_text(row, 2));
  TSD_ASSIGN(o.encrypted_key, row_text(row, 3));
  TSD_ASSIGN(o.org_type, row_i64(row, 4));
  TSD_ASSIGN(o.status, row_i64(row, 5));
  return o;
}

StoreResult<CollectionRecord> decode_collection_row(const sql::Row& row) {
  CollectionRecord c;
  TSD_ASSIGN(c.profile_id, row_text(row, 0));
  TSD_ASSIGN(c.id, row_text(row, 1));
  TSD_ASSIGN(c.organization_id, row_text(row, 2));
  TSD_ASSIGN(c.name, row_text(row, 3));
  return c;
}

// A conflict column holds a whole CipherData as JSON text. Text that does not parse becomes a
// store error rather than an empty side, so a damaged version is not mistaken for a real one.
StoreResult<CipherData> read_conflict_side(const sql::Row& row, std::size_t pos) {
  std::string text;
  TSD_ASSIGN(text, row_text(row, pos));
  auto data = CipherData::from_str(text);
  if (!data) return std::unexpected(json_error_to_store_error(data.error()));
  return std::move(*data);
}

StoreResult<ConflictRecord> decode_conflict_row(const sql::Row& row) {
  ConflictRecord c;
  TSD_ASSIGN(c.profile_id, row_text(row, 0));
  TSD_ASSIGN(c.cipher_id, row_text(row, 1));
  TSD_ASSIGN(c.local_data, read_conflict_side(row, 2));
  TSD_ASSIGN(c.server_data, read_conflict_side(row, 3));
  TSD_ASSIGN(c.detected_at, row_text(row, 4));
  return c;
}

StoreResult<OrgKeyPin> decode_pin_row(const sql::Row& row) {
  OrgKeyPin p;
  TSD_ASSIGN(p.organization_id, row_text(row, 0));
  TSD_ASSIGN(p.pinned_key, row_text(row, 1));
  // Only the presence of the time is kept: NULL means unchanged. Saving a changed pin that was
  // read here therefore stamps a new changed_at.
  std::optional<std::string> changed_at;
  TSD_ASSIGN(changed_at, row_opt_text(row, 2));
  p.changed = changed_at.has_value();
  return p;
}

// The return type is taken from decode_rows in an unevaluated call. With a deduced return type
// every return must have that same type, which is why the errors are wrapped in Out explicitly.
template <class Decode>
auto list_by_profile(const Store& store, std::string_view sql, const std::string& profile_id, Decode decode) {
  using Out = decltype(decode_rows(sql::Rows{}, decode));
  auto conn = detail::pool(store).acquire();
  if (!conn) return Out(std::unexpected(conn.error()));
  auto rows = conn->fetch_all(sql, {sql::text(profile_id)});
  if (!rows) return Out(std::unexpected(rows.error()));
  return decode_rows(*rows, decode);
}

}  // namespace

// The query has no ORDER BY, so callers must not rely on the order of the rows.
StoreResult<std::vector<OrganizationRecord>> Store::list_organizations(const std::string& profile_id) const {
  return list_by_profile(*this,
                         "SELECT profile_id, id, name, encrypted_key, org_type, status FROM "
                         "organizations WHERE profile_id = $1",
                         profile_id, decode_organization_row);
}

StoreResult<std::vector<CollectionRecord>> Store::list_collections(const std::string& profile_id) const {
  return list_by_profile(*this, "SELECT profile_id, id, organization_id, name FROM collections WHERE profile_id = $1",
                         profile_id, decode_collection_row);
}

StoreResult<std::vector<ConflictRecord>> Store::list_conflicts(const std::string& profile_id) const {
  return list_by_profile(*this,
                         "SELECT profile_id, cipher_id, local_data, server_data, detected_at FROM "
                         "conflicts WHERE profile_id = $1",
                         profile_id, decode_conflict_row);
}

// Both ids are needed to pick the row. A DELETE that matches nothing is no error in SQL, so
// removing a conflict twice is harmless.
StoreResult<void> Store::delete_conflict(const std::string& profile_id, const std::string& cipher_id) const {
  auto conn = detail::pool(*this).acquire();
  if (!conn) return std::unexpected(conn.error());
  TSD_CHECK(conn->execute("DELETE FROM conflicts WHERE profile_id = $1 AND cipher_id = $2",
                          {sql::text(profile_id), sql::text(cipher_id)}));
  return {};
}

StoreResult<std::vector<OrgKeyPin>> Store::list_org_key_pins(const std::string& profile_id) const {
  if (!org_key_pins_available()) return std::vector<OrgKeyPin>{};
  return list_by_profile(*this,
                         "SELECT organization_id, pinned_key, changed_at FROM org_key_pins WHERE profile_id = $1",
                         profile_id, decode_pin_row);
}

// Takes the executor from the caller, so the same statement runs on a plain connection in
// save_org_key_pin and inside the open transaction in copy_whole_profile.
StoreResult<void> upsert_org_key_pin(const Store& store, sql::Executor& db, const std::string& profile_id,
                                     const OrgKeyPin& pin) {
  if (!store.org_key_pins_available()) return {};
  // Read once, so that a changed pin gets the same time in changed_at and updated_at.
  std::string now = now_rfc3339(store.clock());
  // Saving a pin for the same profile and organization replaces the earlier row. With changed
  // false, $4 is NULL and clears an earlier changed_at.
  TSD_CHECK(
      db.execute("INSERT INTO org_key_pins (profile_id, organization_id, pinned_key, changed_at, updated_at) "
                 "VALUES ($1, $2, $3, $4, $5) ON CONFLICT (profile_id, organization_id) DO UPDATE SET "
                 "pinned_key = $3, changed_at = $4, updated_at = $5",
                 {sql::text(profile_id), sql::text(pin.organization_id), sql::text(pin.pinned_key),
                  pin.changed ? sql::text(now) : sql::null(sql::ParamType::Text), sql::text(now)}));
  return {};
}

StoreResult<void> Store::save_org_key_pin(const std::string& profile_id, const OrgKeyPin& pin) const {
  // Checked before a connection is borrowed; the upsert repeats the check for callers that reach
  // it directly.
  if (!org_key_pins_available()) return {};
  auto conn = detail::pool(*this).acquire();
  if (!conn) return std::unexpected(conn.error());
  return upsert_org_key_pin(*this, *conn, profile_id, pin);
}

}  // namespace tessary::store
