#pragma once
// The attachment commands: add a file to an item, list an item's files, save
// one to a file of this computer, delete one. An item's files come from two
// places: the server's list kept in the item row by the last pull, and the
// item's rows of attachment_blobs (files added here and not yet uploaded,
// refused uploads, kept copies of server files, deletions waiting for the
// next sync). Bodies block on the store, the disk and the network.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands/dispatcher.h"
#include "app/error.h"
#include "crypto/crypto_error.h"
#include "crypto/symmetric_key.h"
#include "store/records.h"
#include "vault/session.h"

namespace tessary::app::commands {

// Largest file that can be attached: 100 MiB less 1 KiB, so that its sealed
// form stays below the 100 MiB that a download accepts.
inline constexpr std::uint64_t kMaxAttachmentFileBytes = 104'856'576;

// One attachment as the interface sees it.
struct AttachmentView {
  std::string id;
  std::string fileName;
  std::int64_t size = 0;
  std::string sizeName;
  std::string state;  // "synced", "cached", or the blob row's stored state
  std::optional<std::string> error;
  bool offline = false;   // the sealed bytes are on this computer
  bool readable = false;  // a key to open the file is known

  bool operator==(const AttachmentView&) const = default;
};

// The compact JSON array of the views, every member always written.
[[nodiscard]] std::string attachment_list_to_json(const std::vector<AttachmentView>& views);

// The item row of the unlocked profile named by `item_id`: INVALID_INPUT
// "Identificador inválido" for an id not of the UUID form (checked before
// the session), LOCKED, NO_STORAGE, STORE, NOT_FOUND "Item não encontrado".
[[nodiscard]] AppResult<store::CipherRecord> load_attachment_item(const AppState& state, std::string_view item_id);

// The item's server entries first (less those whose deletion waits), then
// its rows of this computer that the server does not list (less kept copies
// and deletions), the rows in the store's order.
[[nodiscard]] AppResult<std::vector<AttachmentView>> list_item_attachments(const AppState& state,
                                                                           std::string_view item_id);

// After a local change of attachments: asks for a sync, tells LAN peers and,
// on a vault that synchronises, runs one sync and waits for it. A failed sync
// is only logged. Never fails.
void after_attachment_change(AppState& state);

// Opens an attachment's wrapped key: the organization's key first when the
// session holds it, then always the user key; the user key's failure is the
// error.
[[nodiscard]] std::expected<crypto::SymmetricKey, crypto::CryptoError> open_attachment_key(
    const vault::VaultSession& session, const std::optional<std::string>& organization_id, std::string_view key_text);

// "id", "path": seals the file under a new key of its own and stores it;
// answers the item's list.
[[nodiscard]] CommandAnswer attachment_add(AppState* state, CommandArgs& args);
// "id": answers the item's list.
[[nodiscard]] CommandAnswer attachments_list(AppState* state, CommandArgs& args);
// "id", "attachmentId", "path": writes the plain file (replacing any file
// there, through a private temporary file); downloads and keeps a copy first
// when this computer has none. Answers null.
[[nodiscard]] CommandAnswer attachment_save(AppState* state, CommandArgs& args);
// "id", "attachmentId": a server file of a synchronising vault waits as a
// deletion for the next sync, any other goes at once; answers the item's list.
[[nodiscard]] CommandAnswer attachment_delete(AppState* state, CommandArgs& args);

}  // namespace tessary::app::commands
