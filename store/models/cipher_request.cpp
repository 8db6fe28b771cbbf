/*
 * Builds the JSON body that sends one item to the server. cipher_request_json sets the plain
 * members itself and calls a small builder for each list and for the larger parts. Absence is
 * shown in two ways: a missing value becomes null through or_null, while a missing part gets no
 * key.
 */
#include "store/models/cipher_request.h"

namespace tessary::store {
namespace {

using nlohmann::json;

// Only an unset optional becomes null; a set but empty text is sent as "". Both arms are wrapped
// in json because the conditional needs one common type.
template <class T>
json or_null(const std::optional<T>& value) {
  return value ? json(*value) : json(nullptr);
}

json login_body(const LoginData& login) {
  // A default-constructed json is null, so starting from array() makes a login without addresses
  // send [] instead.
  json uris = json::array();
  for (const UriData& uri : login.uris) {
    // The library turns a brace list of pairs that each begin with a string into an object, so
    // this appends {"uri": ..., "match": ...}.
    uris.push_back(json{{"uri", or_null(uri.uri)}, {"match", or_null(uri.match)}});
  }
  return json{{"username", or_null(login.username)},
              {"password", or_null(login.password)},
              {"totp", or_null(login.totp)},
              {"uris", std::move(uris)},
              {"passwordRevisionDate", or_null(login.password_revision_date)}};
}

json card_body(const CardData& card) {
  json body = json::object();
  // Key and member are paired by position: i = 3 gives "ExpMonth" and exp_month. Names come from
  // the payload's table, so renaming a key there changes the request as well.
  for (std::size_t i = 0; i < card_data_keys().size(); ++i) {
    body[std::string(card_data_keys()[i])] = or_null(card.*card_data_field<std::string>(i));
  }
  return body;
}

json identity_body(const IdentityData& identity) {
  json body = json::object();
  // Needs identity_data_keys and identity_data_field to list the fields in the same order.
  for (std::size_t i = 0; i < identity_data_keys().size(); ++i) {
    body[std::string(identity_data_keys()[i])] = or_null(identity.*identity_data_field<std::string>(i));
  }
  return body;
}

// These names are spelled out because they differ in case from the payload's keys; a member added
// to the record must be added here by hand.
json authenticator_body(const AuthenticatorData& part) {
  return json{{"totp", or_null(part.totp)},
              {"issuer", or_null(part.issuer)},
              {"accountName", or_null(part.account_name)},
              {"algorithm", or_null(part.algorithm)},
              {"digits", or_null(part.digits)},
              {"period", or_null(part.period)}};
}

json fields_body(const std::vector<FieldData>& fields) {
  json list = json::array();
  for (const FieldData& field : fields) {
    list.push_back(json{{"name", or_null(field.name)},
                        {"value", or_null(field.value)},
                        {"type", field.type},
                        {"linkedId", or_null(field.linked_id)}});
  }
  return list;
}

json history_body(const std::vector<PasswordHistoryData>& history) {
  json list = json::array();
  for (const PasswordHistoryData& entry : history) {
    list.push_back(json{{"password", or_null(entry.password)}, {"lastUsedDate", or_null(entry.last_used_date)}});
  }
  return list;
}

}  // namespace

json cipher_request_json(const CipherData& data, const std::optional<std::string>& folder_id,
                         const std::optional<std::string>& organization_id,
                         const std::vector<std::string>& collection_ids) {
  json body = json::object();
  body["type"] = data.type;
  body["name"] = data.name;
  body["notes"] = or_null(data.notes);
  body["favorite"] = data.favorite;
  body["reprompt"] = data.reprompt;
  body["folderId"] = or_null(folder_id);
  body["organizationId"] = or_null(organization_id);
  body["collectionIds"] = json(collection_ids);
  // The lists are sent in any case, as [] when empty, unlike the parts below.
  body["fields"] = fields_body(data.fields);
  body["passwordHistory"] = history_body(data.password_history);
  // A card item with no other part sends "card" and none of the other four keys.
  if (data.login) body["login"] = login_body(*data.login);
  if (data.secure_note) body["secureNote"] = json{{"type", data.secure_note->type}};
  if (data.card) body["card"] = card_body(*data.card);
  if (data.identity) body["identity"] = identity_body(*data.identity);
  if (data.authenticator) body["authenticator"] = authenticator_body(*data.authenticator);
  return body;
}

}  // namespace tessary::store
