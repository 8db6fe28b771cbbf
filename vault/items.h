#pragma once
// Item rules: what every change of an item passes before it reaches the
// store. The operations call the store (blocking); callers on the
// async runtime run them on the blocking pool. No session lock is held
// across a store call.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "store/records.h"
#include "store/store.h"
#include "vault/item_crypto.h"
#include "vault/session.h"
#include "vault/totp.h"

namespace tessary::vault {

// The code settings of an authenticator item; stored digits or periods out of
// range come through as 0, which the limits refuse.
[[nodiscard]] std::expected<TotpParams, VaultError> parse_authenticator(const store::OpenedAuthenticatorData& auth);

inline constexpr std::size_t kPasswordHistoryLimit = 5;

struct ItemInput {
  store::OpenedCipherData data;               // plain text
  std::optional<std::string> folderId;        // empty counts as absent
  std::optional<std::string> organizationId;  // empty counts as absent
  std::vector<std::string> collectionIds;
  bool relocate = false;  // existing item: apply organizationId and collectionIds

  [[nodiscard]] ItemInput clone() const { return {data.clone(), folderId, organizationId, collectionIds, relocate}; }
};

// The state of a row after a save, a trash or a restore.
[[nodiscard]] store::SyncState sync_state_after_change(bool sync_enabled, std::optional<store::SyncState> before);

// Validates, normalises and seals `input` and gives the row to write, without
// writing it. `existing` is the stored row of an update (none: a new item).
// Reads the store only to check collections, unless the profile's
// collections are given. Seals through `sealer` when one is given (many
// items in a row), else with a fresh set-up per text.
[[nodiscard]] std::expected<store::CipherRecord, VaultError> prepare_item_row(
    const VaultSession& session, const store::Store& store, const std::optional<store::CipherRecord>& existing,
    ItemInput input, const std::string& now, const std::vector<store::CollectionRecord>* collections = nullptr,
    ItemSealer* sealer = nullptr);

// The stored row of the item `item_id` of the session's profile; NotFound
// without one, Store when the store fails.
[[nodiscard]] std::expected<store::CipherRecord, VaultError> read_item(const VaultSession& session,
                                                                       const store::Store& store,
                                                                       const std::string& item_id);

// Creates an item and gives it as stored, decrypted.
[[nodiscard]] std::expected<ItemDetail, VaultError> create_item(const VaultSession& session, const store::Store& store,
                                                                ItemInput input);

// Updates the item whose stored row the caller has read (none: the item is
// missing) and gives it as stored, decrypted; every update passes here. The
// item's own checks come first; a stored row whose texts do not all open
// here is refused after every other check, and stays as it is.
[[nodiscard]] std::expected<ItemDetail, VaultError> update_item(const VaultSession& session, const store::Store& store,
                                                                std::optional<store::CipherRecord> stored,
                                                                ItemInput input);
// As above, reading the stored row first.
[[nodiscard]] std::expected<ItemDetail, VaultError> update_item(const VaultSession& session, const store::Store& store,
                                                                const std::string& item_id, ItemInput input);

// Moves an item to the trash (true) or back (false).
[[nodiscard]] std::expected<void, VaultError> set_item_deleted(const VaultSession& session, const store::Store& store,
                                                               const std::string& item_id, bool deleted);

// Removes an item: on a syncing vault a row the server knows waits in
// pending_delete for the next push; any other row goes at once with its
// attachment blobs. A read-only item is refused.
[[nodiscard]] std::expected<void, VaultError> delete_item(const VaultSession& session, const store::Store& store,
                                                          const std::string& item_id);

// Duplication: a failure to open the item becomes the user's refusal text.
template <typename T>
[[nodiscard]] std::expected<T, VaultError> duplicate_refused_error(std::expected<T, VaultError> opened) {
  if (opened) return opened;
  return std::unexpected(
      VaultError::invalid_input("Este item tem campos que não abrem neste computador e não pode ser duplicado"));
}
// Checks the duplication rules and gives the plain copy to save as a new item.
[[nodiscard]] std::expected<ItemInput, VaultError> duplicate_input(const VaultSession& session,
                                                                   const store::Store& store,
                                                                   const std::string& item_id);

// The attachment commands' refusal for an item that cannot be edited.
[[nodiscard]] std::expected<void, VaultError> read_only_error(bool can_edit);

}  // namespace tessary::vault
