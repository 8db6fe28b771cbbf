#pragma once
// Field-by-field sealing and opening of items: the one place that knows which
// texts of an item are sealed, and the decrypted item detail.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/secret_text.h"
#include "crypto/text_sealer.h"
#include "store/models/cipher_data.h"
#include "store/records.h"
#include "vault/session.h"
#include "vault/summaries.h"

namespace tessary::vault {

// One text in, one sealed text (or an error) out.
using SealTransform = std::function<std::expected<std::string, VaultError>(std::string_view)>;
// One sealed text in, one opened text (or an error) out.
using OpenTransform = std::function<std::expected<crypto::SecretText, VaultError>(std::string_view)>;

// Sealing and opening visit the texts in one fixed order: Name; Notes; Login
// (Username, Password, Totp, each Uri); Card (six fields); Identity
// (eighteen); Authenticator (Totp, Issuer, AccountName); each field's Name
// then Value; each history Password. Name always passes; other texts pass
// when present and not empty, and an empty text comes out absent. Everything
// else is copied. The first failure is returned.
[[nodiscard]] std::expected<store::CipherData, VaultError> seal_item(const store::OpenedCipherData& data,
                                                                     const SealTransform& transform);
[[nodiscard]] std::expected<store::OpenedCipherData, VaultError> open_item(const store::CipherData& data,
                                                                           const OpenTransform& transform);

// Seals under the organization's key (its OrgKeyChanged / MissingOrgKey is
// the failure) or, without an id, the user key; fresh IV per field.
[[nodiscard]] SealTransform seal_transform(const VaultSession& session, std::optional<std::string> org_id);
// Seals the texts of many items as seal_transform does, with one TextSealer
// for all of them and each organization's key looked up once (an import's
// thousands of fields).
class ItemSealer {
 public:
  explicit ItemSealer(const VaultSession& session) : session_(session) {}
  ItemSealer(const ItemSealer&) = delete;
  ItemSealer& operator=(const ItemSealer&) = delete;

  // The transform of one item's texts; valid while the sealer is.
  [[nodiscard]] SealTransform transform(const std::optional<std::string>& org_id);

 private:
  const VaultSession& session_;
  crypto::TextSealer sealer_;
  std::map<std::string, std::expected<crypto::SymmetricKey, VaultError>> orgs_;
};

// Opens with VaultSession::decrypt_text; a failure is Crypto.
[[nodiscard]] OpenTransform strict_open_transform(const VaultSession& session, std::optional<std::string> org_id);
// As the strict one, but a field that does not open reads as the placeholder.
[[nodiscard]] OpenTransform lenient_open_transform(const VaultSession& session, std::optional<std::string> org_id);

// Opened texts kept for one item in wiping blocks that never move, so the
// views keep() gives last until clear(), which wipes them and keeps the
// blocks for the next item (an export's every item in turn).
class OpenedTexts {
 public:
  OpenedTexts() = default;
  OpenedTexts(const OpenedTexts&) = delete;
  OpenedTexts& operator=(const OpenedTexts&) = delete;

  // A copy of `text`, valid until clear().
  [[nodiscard]] std::string_view keep(std::string_view text);
  void clear() noexcept;

 private:
  struct Block {
    crypto::SecretText text;
    std::size_t room = 0;  // reserved once
  };
  std::vector<Block> blocks_;
  std::size_t in_use_ = 0;  // the block texts go into; those before it are full
};

// An item sealed as stored (views into its row), opened as views into
// `texts` (valid until texts.clear()), by the walk of open_item, through a
// listing's opener: fields that do not open read as the placeholder.
[[nodiscard]] store::CipherDataView open_item_view(ListingOpener& opener, std::optional<std::string_view> org_id,
                                                   const store::CipherDataView& data, OpenedTexts& texts);

// One stored item, decrypted.
struct ItemDetail {
  std::string id;
  std::optional<std::string> folderId;
  std::optional<std::string> organizationId;
  std::vector<std::string> collectionIds;
  std::string revisionDate;
  std::string createdAt;
  std::optional<std::string> deletedDate;
  store::SyncState syncState = store::SyncState::local;
  std::size_t attachmentsCount = 0;
  bool canEdit = true;
  store::OpenedCipherData data;
};

// Never fails: fields that do not open read as the placeholder.
[[nodiscard]] ItemDetail decrypt_item(const VaultSession& session, const store::CipherRecord& row);

}  // namespace tessary::vault
