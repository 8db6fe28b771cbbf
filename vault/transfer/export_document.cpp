#include "vault/item_crypto.h"
#include "vault/transfer/export.h"

namespace tessary::vault {
namespace {

using nlohmann::json;

// The document takes its own copy of each opened text; the item's texts stay
// in their wiping buffers, with no copy of a whole part made on the way.
template <class Text>
json text_or_null(const std::optional<Text>& text) {
  return text ? json(std::string_view(*text)) : json(nullptr);
}
json integer_or_null(const std::optional<std::int64_t>& value) { return value ? json(*value) : json(nullptr); }

json login_object(const std::optional<store::OpenedLoginData>& part) {
  static const store::OpenedLoginData none;
  const store::OpenedLoginData& login = part ? *part : none;
  json uris = json::array();
  for (const auto& uri : login.uris)
    uris.push_back({{"match", integer_or_null(uri.match)}, {"uri", text_or_null(uri.uri)}});
  return {{"password", text_or_null(login.password)},
          {"totp", text_or_null(login.totp)},
          {"uris", std::move(uris)},
          {"username", text_or_null(login.username)}};
}

json card_object(const std::optional<store::OpenedCardData>& part) {
  static const store::OpenedCardData none;
  const store::OpenedCardData& card = part ? *part : none;
  return {{"brand", text_or_null(card.brand)},      {"cardholderName", text_or_null(card.cardholder_name)},
          {"code", text_or_null(card.code)},        {"expMonth", text_or_null(card.exp_month)},
          {"expYear", text_or_null(card.exp_year)}, {"number", text_or_null(card.number)}};
}

json identity_object(const std::optional<store::OpenedIdentityData>& part) {
  static const store::OpenedIdentityData none;
  const store::OpenedIdentityData& identity = part ? *part : none;
  json out = json::object();
  const auto& keys = store::identity_data_keys();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // The export names are the payload keys with a lower-case first letter.
    std::string key(keys[i]);
    key[0] = static_cast<char>(key[0] - 'A' + 'a');
    out[key] = text_or_null(identity.*store::identity_data_field<crypto::SecretText>(i));
  }
  return out;
}

json authenticator_object(const std::optional<store::OpenedAuthenticatorData>& part) {
  static const store::OpenedAuthenticatorData none;
  const store::OpenedAuthenticatorData& auth = part ? *part : none;
  return {{"accountName", text_or_null(auth.account_name)},
          {"algorithm", auth.algorithm.value_or("SHA1")},
          {"digits", auth.digits.value_or(6)},
          {"issuer", text_or_null(auth.issuer)},
          {"period", auth.period.value_or(30)},
          {"totp", text_or_null(auth.totp)}};
}

json fields_array(const std::vector<store::OpenedFieldData>& fields) {
  json out = json::array();
  for (const auto& field : fields) {
    out.push_back({{"linkedId", integer_or_null(field.linked_id)},
                   {"name", text_or_null(field.name)},
                   {"type", field.type},
                   {"value", text_or_null(field.value)}});
  }
  return out;
}

}  // namespace

json payload_to_export_json(const store::OpenedCipherData& data) {
  json item = json::object();
  item["type"] = data.type;
  item["reprompt"] = data.reprompt;
  item["name"] = data.name.view();
  item["notes"] = text_or_null(data.notes);
  item["favorite"] = data.favorite;
  item["collectionIds"] = nullptr;
  item["fields"] = fields_array(data.fields);
  switch (data.type) {
    case 1: item["login"] = login_object(data.login); break;
    case 2: item["secureNote"] = {{"type", 0}}; break;
    case 3: item["card"] = card_object(data.card); break;
    case 4: item["identity"] = identity_object(data.identity); break;
    case 5: item["authenticator"] = authenticator_object(data.authenticator); break;
    default: break;
  }
  return item;
}

namespace {

json export_object(const ItemDetail& detail, const std::set<std::string>& folder_ids) {
  json item = payload_to_export_json(detail.data);
  item["id"] = detail.id;
  item["organizationId"] = text_or_null(detail.organizationId);
  item["folderId"] = detail.folderId && folder_ids.contains(*detail.folderId) ? json(*detail.folderId) : json(nullptr);
  return item;
}

}  // namespace

json item_to_export_json(const VaultSession& session, const std::set<std::string>& folder_ids,
                         const store::CipherRecord& row) {
  return export_object(decrypt_item(session, row), folder_ids);
}

json item_to_export_json(ListingOpener& opener, const std::set<std::string>& folder_ids,
                         const store::CipherRecord& row) {
  return export_object(decrypt_item(opener, row), folder_ids);
}

json export_json(const VaultSession& session, const std::vector<store::CipherRecord>& rows,
                 const std::vector<FolderView>& folders) {
  std::set<std::string> folder_ids;
  for (const auto& folder : folders) folder_ids.insert(folder.id);
  // One opener for every field of every item, as the listing opens its rows.
  ListingOpener opener(session);
  json items = json::array();
  for (const auto& row : rows) {
    if (row.deleted_date || row.sync_state == store::SyncState::pending_delete) continue;
    items.push_back(item_to_export_json(opener, folder_ids, row));
  }
  json folder_list = json::array();
  for (const auto& folder : folders) folder_list.push_back({{"id", folder.id}, {"name", folder.name}});
  return {{"encrypted", false}, {"folders", std::move(folder_list)}, {"items", std::move(items)}};
}

}  // namespace tessary::vault
