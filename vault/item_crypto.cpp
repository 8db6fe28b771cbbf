#include "vault/item_crypto.h"

namespace tessary::vault {
namespace {

using OptText = std::optional<std::string>;

// Applies the transform to one optional field: absent and empty stay absent.
class FieldWalker {
 public:
  explicit FieldWalker(const FieldTransform& transform) : transform_(transform) {}

  bool failed() const { return !status_.has_value(); }
  const std::expected<void, VaultError>& status() const { return status_; }

  std::string required(const std::string& text) {
    if (failed()) return {};
    auto out = transform_(text);
    if (!out) {
      status_ = std::unexpected(std::move(out.error()));
      return {};
    }
    return std::move(*out);
  }

  OptText optional(const OptText& text) {
    if (failed() || !text || text->empty()) return std::nullopt;
    return required(*text);
  }

 private:
  const FieldTransform& transform_;
  std::expected<void, VaultError> status_;
};

store::LoginData map_login(const store::LoginData& in, FieldWalker& walk) {
  store::LoginData out;
  out.username = walk.optional(in.username);
  out.password = walk.optional(in.password);
  out.totp = walk.optional(in.totp);
  out.uris.reserve(in.uris.size());
  for (const auto& uri : in.uris) out.uris.push_back(store::UriData{walk.optional(uri.uri), uri.match});
  out.password_revision_date = in.password_revision_date;
  return out;
}

store::CardData map_card(const store::CardData& in, FieldWalker& walk) {
  store::CardData out;
  out.cardholder_name = walk.optional(in.cardholder_name);
  out.brand = walk.optional(in.brand);
  out.number = walk.optional(in.number);
  out.exp_month = walk.optional(in.exp_month);
  out.exp_year = walk.optional(in.exp_year);
  out.code = walk.optional(in.code);
  return out;
}

store::IdentityData map_identity(const store::IdentityData& in, FieldWalker& walk) {
  store::IdentityData out;
  for (std::size_t i = 0; i < store::identity_data_keys().size(); ++i) {
    const auto field = store::identity_data_field(i);
    out.*field = walk.optional(in.*field);
  }
  return out;
}

store::AuthenticatorData map_authenticator(const store::AuthenticatorData& in, FieldWalker& walk) {
  store::AuthenticatorData out;
  out.totp = walk.optional(in.totp);
  out.issuer = walk.optional(in.issuer);
  out.account_name = walk.optional(in.account_name);
  out.algorithm = in.algorithm;
  out.digits = in.digits;
  out.period = in.period;
  return out;
}

std::expected<std::string, VaultError> opened_text(std::expected<crypto::SecureBuffer, VaultError> opened) {
  if (!opened) return std::unexpected(opened.error());
  return std::string(opened->view());
}

}  // namespace

std::expected<store::CipherData, VaultError> map_item_strings(const store::CipherData& data,
                                                              const FieldTransform& transform) {
  FieldWalker walk(transform);
  store::CipherData out;
  out.name = walk.required(data.name);
  out.notes = walk.optional(data.notes);
  if (data.login) out.login = map_login(*data.login, walk);
  if (data.card) out.card = map_card(*data.card, walk);
  if (data.identity) out.identity = map_identity(*data.identity, walk);
  if (data.authenticator) out.authenticator = map_authenticator(*data.authenticator, walk);
  out.fields.reserve(data.fields.size());
  for (const auto& field : data.fields) {
    store::FieldData mapped;
    mapped.name = walk.optional(field.name);
    mapped.value = walk.optional(field.value);
    mapped.type = field.type;
    mapped.linked_id = field.linked_id;
    out.fields.push_back(std::move(mapped));
  }
  out.password_history.reserve(data.password_history.size());
  for (const auto& entry : data.password_history) {
    out.password_history.push_back(store::PasswordHistoryData{walk.optional(entry.password), entry.last_used_date});
  }
  if (walk.failed()) return std::unexpected(walk.status().error());
  out.secure_note = data.secure_note;
  out.type = data.type;
  out.favorite = data.favorite;
  out.reprompt = data.reprompt;
  out.edit = data.edit;
  return out;
}

FieldTransform seal_transform(const VaultSession& session, std::optional<std::string> org_id) {
  return [&session, org_id = std::move(org_id)](std::string_view text) { return session.encrypt_text(org_id, text); };
}

FieldTransform strict_open_transform(const VaultSession& session, std::optional<std::string> org_id) {
  return [&session, org_id = std::move(org_id)](std::string_view text) {
    return opened_text(session.decrypt_text(org_id, text));
  };
}

FieldTransform lenient_open_transform(const VaultSession& session, std::optional<std::string> org_id) {
  return [&session, org_id = std::move(org_id)](std::string_view text) -> std::expected<std::string, VaultError> {
    auto opened = session.decrypt_text(org_id, text);
    if (!opened) return std::string(kUndecryptable);
    return std::string(opened->view());
  };
}

ItemDetail decrypt_item(const VaultSession& session, const store::CipherRecord& row) {
  ItemDetail detail;
  detail.id = row.id;
  detail.folderId = row.folder_id;
  detail.organizationId = row.organization_id;
  detail.collectionIds = row.collection_ids;
  detail.revisionDate = row.revision_date;
  detail.createdAt = row.created_at;
  detail.deletedDate = row.deleted_date;
  detail.syncState = row.sync_state;
  detail.attachmentsCount = row.attachments && row.attachments->is_array() ? row.attachments->size() : 0;
  detail.canEdit = row.data.edit.value_or(true);
  // The lenient transform cannot fail.
  detail.data = map_item_strings(row.data, lenient_open_transform(session, row.organization_id)).value();
  return detail;
}

}  // namespace tessary::vault
