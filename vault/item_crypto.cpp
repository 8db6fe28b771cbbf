/*
 * Turns whole items from sealed to opened and back by one template walk, map_item, which sends the
 * secret texts through a transform and copies the rest. Callers pick the transform: the strict one
 * reports a text that does not open, the lenient one puts the placeholder there. The view path
 * runs the same walk over string_views, with the opened bytes held by an OpenedTexts. Transforms
 * keep references to the session or the sealer, so those must outlive them.
 */
#include "vault/item_crypto.h"

#include <algorithm>

namespace tessary::vault {
namespace {

// Applies the transform to each sealable text of an item, from text type In
// to text type Out (one walk for both directions): absent and empty stay
// absent.
template <class Out, class Transform>
class TextWalker {
 public:
  explicit TextWalker(const Transform& transform) : transform_(transform) {}

  bool failed() const { return !status_.has_value(); }
  const std::expected<void, VaultError>& status() const { return status_; }

  // The first failure is kept in status_, and later calls return an empty value without running
  // the transform, so a walk can go on to its end and be checked once.
  Out required(std::string_view text) {
    if (failed()) return {};
    auto out = transform_(text);
    if (!out) {
      status_ = std::unexpected(std::move(out.error()));
      return {};
    }
    return std::move(*out);
  }

  template <class In>
  std::optional<Out> optional(const std::optional<In>& text) {
    if (failed() || !text || text->empty()) return std::nullopt;
    return required(std::string_view(*text));
  }

 private:
  // Held by reference: the transform must outlive the walker, as map_item's parameter does.
  const Transform& transform_;
  std::expected<void, VaultError> status_;
};

template <class In, class Out, class Walker>
store::BasicLoginData<Out> map_login(const store::BasicLoginData<In>& in, Walker& walk) {
  store::BasicLoginData<Out> out;
  out.username = walk.optional(in.username);
  out.password = walk.optional(in.password);
  out.totp = walk.optional(in.totp);
  out.uris.reserve(in.uris.size());
  // An entry is made even when its uri is absent or empty, so count and order of the uris match
  // the input.
  for (const auto& uri : in.uris) out.uris.push_back(store::BasicUriData<Out>{walk.optional(uri.uri), uri.match});
  out.password_revision_date = in.password_revision_date;
  return out;
}

template <class In, class Out, class Walker>
store::BasicCardData<Out> map_card(const store::BasicCardData<In>& in, Walker& walk) {
  store::BasicCardData<Out> out;
  // The two instantiations of card_data_field must give the same member for one index, or values
  // would change places between sealed and opened items.
  for (std::size_t i = 0; i < store::card_data_keys().size(); ++i) {
    out.*store::card_data_field<Out>(i) = walk.optional(in.*store::card_data_field<In>(i));
  }
  return out;
}

template <class In, class Out, class Walker>
store::BasicIdentityData<Out> map_identity(const store::BasicIdentityData<In>& in, Walker& walk) {
  store::BasicIdentityData<Out> out;
  for (std::size_t i = 0; i < store::identity_data_keys().size(); ++i) {
    out.*store::identity_data_field<Out>(i) = walk.optional(in.*store::identity_data_field<In>(i));
  }
  return out;
}

template <class In, class Out, class Walker>
store::BasicAuthenticatorData<Out> map_authenticator(const store::BasicAuthenticatorData<In>& in, Walker& walk) {
  store::BasicAuthenticatorData<Out> out;
  out.totp = walk.optional(in.totp);
  out.issuer = walk.optional(in.issuer);
  out.account_name = walk.optional(in.account_name);
  out.algorithm = in.algorithm;
  out.digits = in.digits;
  out.period = in.period;
  return out;
}

template <class In, class Out, class Transform>
std::expected<store::BasicCipherData<Out>, VaultError> map_item(const store::BasicCipherData<In>& data,
                                                                const Transform& transform) {
  TextWalker<Out, Transform> walk(transform);
  store::BasicCipherData<Out> out;
  out.name = walk.required(std::string_view(data.name));
  out.notes = walk.optional(data.notes);
  if (data.login) out.login = map_login<In, Out>(*data.login, walk);
  if (data.card) out.card = map_card<In, Out>(*data.card, walk);
  if (data.identity) out.identity = map_identity<In, Out>(*data.identity, walk);
  if (data.authenticator) out.authenticator = map_authenticator<In, Out>(*data.authenticator, walk);
  out.fields.reserve(data.fields.size());
  for (const auto& field : data.fields) {
    // Braces evaluate their members left to right, so the name is transformed before the value; a
    // call with parentheses would not promise that order.
    out.fields.push_back(
        store::BasicFieldData<Out>{walk.optional(field.name), walk.optional(field.value), field.type, field.linked_id});
  }
  out.password_history.reserve(data.password_history.size());
  for (const auto& entry : data.password_history) {
    out.password_history.push_back(
        store::BasicPasswordHistoryData<Out>{walk.optional(entry.password), entry.last_used_date});
  }
  // Checked before the item is handed out: after a failure, out holds empty values for the failed
  // text and those behind it.
  if (walk.failed()) return std::unexpected(walk.status().error());
  out.secure_note = data.secure_note;
  out.type = data.type;
  out.favorite = data.favorite;
  out.reprompt = data.reprompt;
  out.edit = data.edit;
  return out;
}

}  // namespace

std::expected<store::CipherData, VaultError> seal_item(const store::OpenedCipherData& data,
                                                       const SealTransform& transform) {
  return map_item<crypto::SecretText, std::string>(data, transform);
}

std::expected<store::OpenedCipherData, VaultError> open_item(const store::CipherData& data,
                                                             const OpenTransform& transform) {
  return map_item<std::string, crypto::SecretText>(data, transform);
}

SealTransform seal_transform(const VaultSession& session, std::optional<std::string> org_id) {
  // The closure owns org_id but only refers to the session. The key is needed when a text is
  // sealed, so a key failure shows up then and not here.
  return [&session, org_id = std::move(org_id)](std::string_view text) { return session.encrypt_text(org_id, text); };
}

OpenTransform strict_open_transform(const VaultSession& session, std::optional<std::string> org_id) {
  return
      [&session, org_id = std::move(org_id)](std::string_view text) -> std::expected<crypto::SecretText, VaultError> {
        auto opened = session.decrypt_text(org_id, text);
        if (!opened) return std::unexpected(opened.error());
        return crypto::SecretText(opened->view());
      };
}

OpenTransform lenient_open_transform(const VaultSession& session, std::optional<std::string> org_id) {
  return
      [&session, org_id = std::move(org_id)](std::string_view text) -> std::expected<crypto::SecretText, VaultError> {
        auto opened = session.decrypt_text(org_id, text);
        // The failure is swallowed here, so an item opened this way must not be sealed again: the
        // placeholder would replace the real text.
        if (!opened) return crypto::SecretText(kUndecryptable);
        return crypto::SecretText(opened->view());
      };
}

SealTransform ItemSealer::transform(const std::optional<std::string>& org_id) {
  const crypto::SymmetricKey* key = &session_.user_key();
  if (org_id) {
    auto it = orgs_.find(*org_id);
    // A failed lookup is stored too, so an organization without a key is asked for once. std::map
    // keeps its elements in place, which lets earlier transforms hold pointers into it while more
    // organizations are added.
    if (it == orgs_.end()) it = orgs_.emplace(*org_id, session_.org_key(*org_id)).first;
    if (!it->second) {
      // The error is handed out through the transform, so it reaches the caller from seal_item at
      // the item's name, the first text.
      return [error = it->second.error()](std::string_view) -> std::expected<std::string, VaultError> {
        return std::unexpected(error);
      };
    }
    key = &*it->second;
  }
  return [this, key](std::string_view text) -> std::expected<std::string, VaultError> {
    auto sealed = sealer_.seal(text, *key);
    if (!sealed) return std::unexpected(VaultError::crypto(sealed.error()));
    return std::move(*sealed);
  };
}

// Texts are appended to the current block. With 10000 bytes in a 16384-byte block, 6384 are free,
// so a 7000-byte text moves on to the next block; later short texts follow it there, and the gap
// is not filled until clear().
std::string_view OpenedTexts::keep(std::string_view text) {
  // Room for many items' texts; a longer text gets a block of its own.
  constexpr std::size_t kRoom = 16 * 1024;
  // A block never grows (no view into it moves): past its room, the next.
  while (in_use_ < blocks_.size() && blocks_[in_use_].room - blocks_[in_use_].text.size() < text.size()) ++in_use_;
  if (in_use_ == blocks_.size()) {
    Block& added = blocks_.emplace_back();
    added.room = std::max(kRoom, text.size());
    added.text.reserve(added.room);
  }
  crypto::SecretText& block = blocks_[in_use_].text;
  const std::size_t at = block.size();
  block.append(text);
  return block.view().substr(at);
}

void OpenedTexts::clear() noexcept {
  // Views from keep() end here; room stays, since keep() measures free space against it.
  for (Block& block : blocks_) block.text.clear();
  in_use_ = 0;
}

store::CipherDataView open_item_view(ListingOpener& opener, std::optional<std::string_view> org_id,
                                     const store::CipherDataView& data, OpenedTexts& texts) {
  const auto open = [&](std::string_view sealed) -> std::expected<std::string_view, VaultError> {
    // keep() copies the text, so the view no longer depends on what the opener returned.
    return texts.keep(opener.open(org_id, sealed).value_or(kUndecryptable));
  };
  // The opener's transform cannot fail.
  return map_item<std::string_view, std::string_view>(data, open).value();
}

namespace {

// The row's members beside its opened data.
ItemDetail detail_of(const store::CipherRecord& row, const OpenTransform& open) {
  ItemDetail detail;
  detail.id = row.id;
  detail.folderId = row.folder_id;
  detail.organizationId = row.organization_id;
  detail.collectionIds = row.collection_ids;
  detail.revisionDate = row.revision_date;
  detail.createdAt = row.created_at;
  detail.deletedDate = row.deleted_date;
  detail.syncState = row.sync_state;
  // Counts raw array entries, also those parse_item_attachments would skip for lack of an id.
  detail.attachmentsCount = row.attachments && row.attachments->is_array() ? row.attachments->size() : 0;
  detail.canEdit = row.data.edit.value_or(true);
  // The lenient transforms cannot fail.
  detail.data = open_item(row.data, open).value();
  return detail;
}

}  // namespace

ItemDetail decrypt_item(const VaultSession& session, const store::CipherRecord& row) {
  return detail_of(row, lenient_open_transform(session, row.organization_id));
}

}  // namespace tessary::vault
