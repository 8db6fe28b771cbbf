#pragma once
// Field-by-field sealing and opening of items: the one place that knows which
// fields of a CipherData are sealed, and the decrypted item detail.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/records.h"
#include "vault/session.h"

namespace tessary::vault {

// One text in, one text (or an error) out.
using FieldTransform = std::function<std::expected<std::string, VaultError>(std::string_view)>;

// A new item whose sealed fields went through `transform`, visited in fixed
// order: Name; Notes; Login (Username, Password, Totp, each Uri); Card (six
// fields); Identity (eighteen); Authenticator (Totp, Issuer, AccountName);
// each field's Name then Value; each history Password. Name always passes;
// other fields pass when present and not empty, and an empty text comes out
// absent. Everything else is copied. The first failure is returned.
[[nodiscard]] std::expected<store::CipherData, VaultError> map_item_strings(const store::CipherData& data,
                                                                            const FieldTransform& transform);

// Seals under the organization's key (its OrgKeyChanged / MissingOrgKey is
// the failure) or, without an id, the user key; fresh IV per field.
[[nodiscard]] FieldTransform seal_transform(const VaultSession& session, std::optional<std::string> org_id);
// Opens with VaultSession::decrypt_text; a failure is Crypto.
[[nodiscard]] FieldTransform strict_open_transform(const VaultSession& session, std::optional<std::string> org_id);
// As the strict one, but a field that does not open reads as the placeholder.
[[nodiscard]] FieldTransform lenient_open_transform(const VaultSession& session, std::optional<std::string> org_id);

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
  store::CipherData data;
};

// Never fails: fields that do not open read as the placeholder.
[[nodiscard]] ItemDetail decrypt_item(const VaultSession& session, const store::CipherRecord& row);

}  // namespace tessary::vault
