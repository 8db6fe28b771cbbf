/*
 * Loads and saves vault profiles, one row each. Every statement takes its column list from
 * kProfileColumns, and that order ties together the SELECTs, the row decoder, the numbered
 * placeholders and profile_params. A new column has to be added to all of them at once. Reads and
 * save_profile borrow a pooled connection, while upsert_profile works on whatever executor it is
 * given.
 */
#include <fmt/format.h>

#include "store/detail/row_writes.h"
#include "store/detail/store_access.h"
#include "store/detail/try.h"
#include "store/row_decode.h"
#include "store/store.h"

namespace tessary::store {
namespace {

// Position decides the placeholder: id is $1, created_at $20 and recovery_key_wrapped $22. Moving
// an entry shifts the values after it into other columns.
sql::Params profile_params(const Profile& p) {
  return {sql::text(p.id),
          sql::text(p.email),
          sql::opt_text(p.name),
          sql::int64(p.kdf_type),
          sql::int64(p.kdf_iterations),
          sql::opt_int64(p.kdf_memory),
          sql::opt_int64(p.kdf_parallelism),
          sql::text(p.encrypted_user_key),
          sql::opt_text(p.public_key),
          sql::opt_text(p.encrypted_private_key),
          sql::text(p.local_verifier),
          sql::int64(p.sync_enabled ? 1 : 0),
          sql::opt_text(p.server_url),
          sql::opt_text(p.tenant_slug),
          sql::opt_text(p.tenant_id),
          sql::opt_text(p.remote_user_id),
          sql::opt_text(p.device_identifier),
          sql::opt_text(p.encrypted_refresh_token),
          sql::opt_text(p.last_sync_at),
          sql::text(p.created_at),
          sql::text(p.updated_at),
          sql::opt_text(p.recovery_key_wrapped)};
}

}  // namespace

StoreResult<std::vector<Profile>> Store::list_profiles() const {
  auto conn = detail::pool(*this).acquire();
  if (!conn) return std::unexpected(conn.error());
  auto rows = conn->fetch_all(fmt::format("SELECT {} FROM profiles ORDER BY created_at", kProfileColumns));
  if (!rows) return std::unexpected(rows.error());
  return decode_rows(*rows, decode_profile_row);
}

StoreResult<std::optional<Profile>> Store::get_profile(const std::string& id) const {
  auto conn = detail::pool(*this).acquire();
  if (!conn) return std::unexpected(conn.error());
  auto row =
      conn->fetch_optional(fmt::format("SELECT {} FROM profiles WHERE id = $1", kProfileColumns), {sql::text(id)});
  if (!row) return std::unexpected(row.error());
  // Two layers are tested: the outer one failed above if the query did, and an empty inner one
  // means no such id. The latter is a successful, empty answer.
  if (!*row) return std::optional<Profile>{};
  auto profile = decode_profile_row(**row);
  if (!profile) return std::unexpected(profile.error());
  return std::optional<Profile>{std::move(*profile)};
}

StoreResult<void> upsert_profile(sql::Executor& db, const Profile& profile) {
  // The update list skips $20, so saving an existing id with another created_at leaves the stored
  // one alone. updated_at comes from the record as given; no clock is read here.
  auto sql = fmt::format(
      "INSERT INTO profiles ({}) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, "
      "$14, $15, $16, $17, $18, $19, $20, $21, $22) ON CONFLICT (id) DO UPDATE SET email = $2, "
      "name = $3, kdf_type = $4, kdf_iterations = $5, kdf_memory = $6, kdf_parallelism = $7, "
      "encrypted_user_key = $8, public_key = $9, encrypted_private_key = $10, local_verifier = "
      "$11, sync_enabled = $12, server_url = $13, tenant_slug = $14, tenant_id = $15, "
      "remote_user_id = $16, device_identifier = $17, encrypted_refresh_token = $18, "
      "last_sync_at = $19, updated_at = $21, recovery_key_wrapped = $22",
      kProfileColumns);
  TSD_CHECK(db.execute(sql, profile_params(profile)));
  return {};
}

StoreResult<void> Store::save_profile(const Profile& profile) const {
  auto conn = detail::pool(*this).acquire();
  if (!conn) return std::unexpected(conn.error());
  return upsert_profile(*conn, profile);
}

}  // namespace tessary::store
