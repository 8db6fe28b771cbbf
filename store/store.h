#pragma once
// Store: the one handle on the vault database, an SQLite file or a
// PostgreSQL database, with the same SQL (numbered parameters) on both.
//
// A Store is a cheap copy: every copy shares one connection pool, the
// instance id, the clock, the pending-migration list and the
// attachments-folder setting. Every operation is blocking and safe to call from several threads
// at once (each borrows its own pooled connection); callers on the async
// runtime run them on its blocking pool.
//
// Operations that change one row run alone and commit by themselves; those
// that change several rows or tables run in one transaction that is rolled
// back on any error. The SQL layer under them stays inside the store.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "crypto/wipe.h"
#include "store/clock.h"
#include "store/records.h"
#include "store/store_error.h"
#include "store/store_kind.h"

namespace tessary::store {

namespace detail {
struct StoreAccess;
}

// What a store is opened from.
struct SqliteLocation {
  std::filesystem::path path;  // the database file; parent folders are created
};
// The address may hold the database password: it is wiped whenever a
// location goes, on every path (a move copies it, and both copies wipe).
struct PostgresLocation {
  std::string url;  // postgres:// or postgresql:// with sslmode=verify-full|verify-ca
  ~PostgresLocation() { crypto::wipe(url); }
};
using StoreLocation = std::variant<SqliteLocation, PostgresLocation>;

// Where a data directory keeps its SQLite vault when the user names no file:
// DIR/vault.db.
[[nodiscard]] SqliteLocation default_sqlite_location(const std::filesystem::path& data_dir);

class Store {
 public:
  // Checks the location, connects (at most 10 s for the first connection),
  // prepares the back end and applies the missing migrations. Nothing of a
  // half-opened store survives a failure. Every time the store stamps (and
  // the vault and sync code built on it) comes from `clock` (a null one is
  // the system clock).
  //   Config "URL do PostgreSQL deve começar com postgres://"
  //   Config "A conexão com o PostgreSQL precisa verificar o certificado do
  //          servidor (sslmode=verify-full ou verify-ca)"
  //   Config "este banco já tem tabelas de outro sistema ..." (foreign schema)
  //   Db     connection, WAL or migration failures
  [[nodiscard]] static StoreResult<Store> open(const StoreLocation& location,
                                               std::shared_ptr<const Clock> clock = system_wall_clock());

  // Refuses further connections and returns once every borrowed connection
  // is back and closed. Do not call while holding a connection or transaction.
  void close() const;

  [[nodiscard]] StoreKind kind() const;
  [[nodiscard]] bool is_postgres() const { return kind() == StoreKind::Postgres; }
  // Lower-case UUID v4 made at open; names this running program in LAN notices.
  [[nodiscard]] const std::string& instance_id() const;
  // The clock given at open.
  [[nodiscard]] const Clock& clock() const;

  // Versions this connection's role was not allowed to apply (empty, or
  // every version from 4, 5, 6 or 7 on).
  [[nodiscard]] std::vector<std::int64_t> pending_migrations() const;
  // True when table attachment_blobs exists for this connection.
  [[nodiscard]] bool attachments_available() const;
  // True when table org_key_pins exists for this connection.
  [[nodiscard]] bool org_key_pins_available() const;
  // True when ciphers has the column that marks a create sent (version 6).
  [[nodiscard]] bool sent_creates_available() const;
  // True when folders has the same mark (version 7).
  [[nodiscard]] bool sent_folder_creates_available() const;

  // --- profiles ---------------------------------------------------------
  // Every profile, oldest created_at first (on PostgreSQL: the role's own).
  [[nodiscard]] StoreResult<std::vector<Profile>> list_profiles() const;
  [[nodiscard]] StoreResult<std::optional<Profile>> get_profile(const std::string& id) const;
  // Insert or overwrite every column but id and created_at.
  [[nodiscard]] StoreResult<void> save_profile(const Profile& profile) const;

  // --- folders ----------------------------------------------------------
  [[nodiscard]] StoreResult<std::vector<FolderRecord>> list_folders(const std::string& profile_id) const;
  [[nodiscard]] StoreResult<void> save_folder(const FolderRecord& folder) const;
  // Direct subfolders move into the deleted folder's parent; its items to the
  // top level. One transaction.
  [[nodiscard]] StoreResult<void> delete_folder(const std::string& profile_id, const std::string& folder_id) const;

  // --- items ------------------------------------------------------------
  [[nodiscard]] StoreResult<std::vector<CipherRecord>> list_ciphers(const std::string& profile_id) const;
  [[nodiscard]] StoreResult<std::optional<CipherRecord>> get_cipher(const std::string& profile_id,
                                                                    const std::string& id) const;
  // The items of `ids` that exist, in no set order (an id given twice may
  // come twice): one statement per few hundred ids rather than one per id.
  [[nodiscard]] StoreResult<std::vector<CipherRecord>> get_ciphers(const std::string& profile_id,
                                                                   const std::vector<std::string>& ids) const;
  // Items in a pending state, oldest updated_at first (what a push sends).
  [[nodiscard]] StoreResult<std::vector<CipherRecord>> list_pending_ciphers(const std::string& profile_id) const;
  [[nodiscard]] StoreResult<void> save_cipher(const CipherRecord& cipher) const;
  // Writes the folders, then the items, in one transaction (an import lands
  // whole or not at all).
  [[nodiscard]] StoreResult<void> save_folders_and_ciphers(const std::vector<FolderRecord>& folders,
                                                           const std::vector<CipherRecord>& ciphers) const;
  // Removes the item and its attachment rows in one transaction; their
  // folder files are removed only after the commit.
  [[nodiscard]] StoreResult<void> delete_cipher(const std::string& profile_id, const std::string& id) const;

  // --- organizations, collections, conflicts, key pins -------------------
  [[nodiscard]] StoreResult<std::vector<OrganizationRecord>> list_organizations(const std::string& profile_id) const;
  [[nodiscard]] StoreResult<std::vector<CollectionRecord>> list_collections(const std::string& profile_id) const;
  [[nodiscard]] StoreResult<std::vector<ConflictRecord>> list_conflicts(const std::string& profile_id) const;
  [[nodiscard]] StoreResult<void> delete_conflict(const std::string& profile_id, const std::string& cipher_id) const;
  // Empty while org_key_pins is not available.
  [[nodiscard]] StoreResult<std::vector<OrgKeyPin>> list_org_key_pins(const std::string& profile_id) const;
  // Does nothing (and succeeds) while org_key_pins is not available.
  [[nodiscard]] StoreResult<void> save_org_key_pin(const std::string& profile_id, const OrgKeyPin& pin) const;

  // --- applying a pull ----------------------------------------------------
  // Writes the whole plan and stamps last_sync_at in one transaction; on any
  // error the database is left as it was. Attachment files of removed items
  // are deleted only after the commit.
  [[nodiscard]] StoreResult<void> apply_sync(const std::string& profile_id, SyncPlan plan) const;
  // The sync engine's other writes (id replacements, the guarded pull, the
  // push's conflicts, the last-sync stamp) are in store/sync_writes.h.

  // --- attachment blobs (store/attachments.cpp) ---------------------------
  // Bytes of a `local` blob go to the attachments folder when one is set.
  [[nodiscard]] StoreResult<void> put_attachment_blob(const AttachmentBlob& blob,
                                                      std::span<const std::uint8_t> data) const;
  [[nodiscard]] StoreResult<std::vector<AttachmentBlob>> list_attachment_blobs(
      const std::string& profile_id, const std::optional<std::string>& cipher_id) const;
  [[nodiscard]] StoreResult<std::optional<std::pair<AttachmentBlob, std::vector<std::uint8_t>>>> get_attachment_blob(
      const std::string& profile_id, const std::string& attachment_id) const;
  [[nodiscard]] StoreResult<void> set_attachment_blob_state(const std::string& profile_id,
                                                            const std::string& attachment_id, const std::string& state,
                                                            const std::optional<std::string>& error,
                                                            const std::optional<std::string>& new_attachment_id) const;
  [[nodiscard]] StoreResult<void> delete_attachment_blob(const std::string& profile_id,
                                                         const std::string& attachment_id) const;
  // Moves every blob of the given profiles to the new folder setting (none:
  // into the rows); old files are deleted only once every copy is written and
  // synced, and never when the new folder is the old one.
  [[nodiscard]] StoreResult<void> relocate_attachments(const std::vector<std::string>& profile_ids,
                                                       const std::optional<std::filesystem::path>& folder) const;
  [[nodiscard]] std::optional<std::filesystem::path> attachments_folder() const;
  void set_attachments_folder(std::optional<std::filesystem::path> folder) const;

 private:
  struct State;
  explicit Store(std::shared_ptr<State> state) : state_(std::move(state)) {}
  friend StoreResult<void> run_migrations(const Store& store);
  friend struct detail::StoreAccess;
  void set_pending_migrations(std::vector<std::int64_t> pending) const;

  std::shared_ptr<State> state_;
};

// Applies the missing migrations of the store's back end (part of open).
[[nodiscard]] StoreResult<void> run_migrations(const Store& store);

}  // namespace tessary::store
