#include "store/models/cipher_summary.h"

#include "store/models/json_struct_reader.h"
#include "store/models/part_layouts.h"

namespace tessary::store {
namespace {

using Summary = CipherSummaryData;

// Members the summary does not hold are checked and dropped.
JsonResult<void> skip(TextSlot slot) { return slot.reader.skip_value(); }

JsonResult<std::optional<std::string>> read_uri(TextSlot slot) {
  struct Uri {
    std::optional<std::string> text;
  };
  auto uri = read_struct<Uri>(slot, uri_data_layout(), [](Uri& u, std::size_t index, TextSlot value) {
    if (index == 0) return assign(u.text, read_opt_text(value));
    return skip(value);
  });
  if (!uri) return std::unexpected(std::move(uri.error()));
  return std::move(uri->text);
}

JsonResult<std::optional<Summary::Login>> read_login(TextSlot slot) {
  return read_optional(slot, [](TextSlot s) {
    return read_struct<Summary::Login>(
        s, login_data_layout(), [](Summary::Login& login, std::size_t index, TextSlot value) -> JsonResult<void> {
          switch (index) {
            case 0: return assign(login.username, read_opt_text(value));
            case 2: {
              auto totp = read_opt_text(value);
              if (!totp) return std::unexpected(std::move(totp.error()));
              login.has_totp = *totp && !(*totp)->empty();
              return {};
            }
            case 3: return assign(login.uris, read_list(value, read_uri));
            default: return skip(value);
          }
        });
  });
}

JsonResult<std::optional<Summary::Card>> read_card(TextSlot slot) {
  return read_optional(slot, [](TextSlot s) {
    return read_struct<Summary::Card>(s, card_data_layout(),
                                      [](Summary::Card& card, std::size_t index, TextSlot value) {
                                        if (index == 1) return assign(card.brand, read_opt_text(value));
                                        if (index == 2) return assign(card.number, read_opt_text(value));
                                        return skip(value);
                                      });
  });
}

JsonResult<std::optional<Summary::Identity>> read_identity(TextSlot slot) {
  return read_optional(slot, [](TextSlot s) {
    return read_struct<Summary::Identity>(s, identity_data_layout(),
                                          [](Summary::Identity& identity, std::size_t index, TextSlot value) {
                                            if (index == 1) return assign(identity.first_name, read_opt_text(value));
                                            if (index == 3) return assign(identity.last_name, read_opt_text(value));
                                            return skip(value);
                                          });
  });
}

JsonResult<std::optional<Summary::Authenticator>> read_authenticator(TextSlot slot) {
  return read_optional(slot, [](TextSlot s) {
    return read_struct<Summary::Authenticator>(s, authenticator_data_layout(),
                                               [](Summary::Authenticator& part, std::size_t index, TextSlot value) {
                                                 if (index == 1) return assign(part.issuer, read_opt_text(value));
                                                 if (index == 2) return assign(part.account_name, read_opt_text(value));
                                                 return skip(value);
                                               });
  });
}

JsonResult<void> read_summary_field(Summary& data, std::size_t index, TextSlot value) {
  switch (index) {
    case 0: return assign(data.type, read_i64(value));
    case 1: return assign(data.name, read_text(value));
    case 3: return assign(data.favorite, read_bool(value));
    case 4: return assign(data.reprompt, read_i64(value));
    case 5: return assign(data.login, read_login(value));
    case 7: return assign(data.card, read_card(value));
    case 8: return assign(data.identity, read_identity(value));
    case 9: return assign(data.authenticator, read_authenticator(value));
    case 12: return assign(data.edit, read_opt_bool(value));
    default: return skip(value);
  }
}

}  // namespace

JsonResult<CipherSummaryData> CipherSummaryData::from_str(std::string_view text) {
  JsonTextReader reader(text);
  auto data = read_struct<Summary>(TextSlot{reader}, cipher_data_layout(), read_summary_field);
  if (!data) return data;
  if (auto end = reader.finish(); !end) return std::unexpected(std::move(end.error()));
  return data;
}

CipherSummaryData CipherSummaryData::of(const CipherData& data) {
  Summary s;
  s.type = data.type;
  s.name = data.name;
  s.favorite = data.favorite;
  s.reprompt = data.reprompt;
  s.edit = data.edit;
  if (data.login) {
    // Assigned rather than emplaced: clang judges the nested type's default
    // constructor while the enclosing class is still incomplete and refuses emplace().
    s.login = Login{};
    Login& login = *s.login;
    login.username = data.login->username;
    login.has_totp = data.login->totp && !data.login->totp->empty();
    for (const auto& uri : data.login->uris) login.uris.push_back(uri.uri);
  }
  if (data.card) s.card = Card{data.card->brand, data.card->number};
  if (data.identity) s.identity = Identity{data.identity->first_name, data.identity->last_name};
  if (data.authenticator) s.authenticator = Authenticator{data.authenticator->issuer, data.authenticator->account_name};
  return s;
}

}  // namespace tessary::store
