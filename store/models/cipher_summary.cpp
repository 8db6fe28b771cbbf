/*
 * Extracts the few members a summary needs from an item's payload, keeping texts as views rather
 * than copies. CipherSummaryData::read walks the layouts of the full record, so the indexes tested
 * in the callbacks are key positions in those layouts, and members that are not wanted go to skip.
 * Views point into the JSON text or, for decoded strings, into the caller's buffer, so both must
 * outlive the summary. A summary can also be made from a record already read, through of().
 */
#include "store/models/cipher_summary.h"

#include "store/models/json_struct_reader.h"
#include "store/models/part_layouts.h"

namespace tessary::store {
namespace {

using Summary = CipherSummaryData;

// Members the summary does not hold are checked and dropped.
JsonResult<void> skip(TextSlot slot) { return slot.reader.skip_value(); }

// A string member as a view that outlives the reader's next call.
JsonResult<std::string_view> read_text_view(TextSlot slot, std::string& decoded) {
  // The kind is checked before reading so that a number, an object or null gives an error naming a
  // string as expected. Members that may be null go through read_opt_text_view instead.
  auto kind = slot.reader.peek_kind();
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (*kind != JsonKind::string) return std::unexpected(slot.reader.invalid_type(expect::string));
  return slot.reader.read_string_kept(decoded);
}

JsonResult<std::optional<std::string_view>> read_opt_text_view(TextSlot slot, std::string& decoded) {
  auto null = slot_is_null(slot);
  if (!null) return std::unexpected(std::move(null.error()));
  // This is a successful result holding no text, not an error; null must be caught here because
  // read_text_view would refuse it.
  if (*null) return std::nullopt;
  return read_text_view(slot, decoded);
}

JsonResult<std::optional<std::string_view>> read_uri(TextSlot slot, std::string& decoded) {
  // read_struct needs a record to fill, so this one holds the single member wanted. It stays unset
  // when the key is absent or null.
  struct Uri {
    std::optional<std::string_view> text;
  };
  auto uri = read_struct<Uri>(slot, uri_data_layout(), [&](Uri& u, std::size_t index, TextSlot value) {
    if (index == 0) return assign(u.text, read_opt_text_view(value, decoded));
    return skip(value);
  });
  if (!uri) return std::unexpected(std::move(uri.error()));
  return uri->text;
}

// "Uris": null or absent gives none; else one entry per element, into the
// record's own list.
JsonResult<void> read_uris(TextSlot slot, Summary& data, std::string& decoded) {
  // An element without an address still adds an unset entry, so list positions are kept: a null
  // address followed by a real one gives two entries, the first unset. If a later element fails,
  // the earlier ones remain in the list.
  auto uris = read_each(slot, [&](TextSlot element) -> JsonResult<void> {
    auto uri = read_uri(element, decoded);
    if (!uri) return std::unexpected(std::move(uri.error()));
    data.login_uris.push_back(*uri);
    return {};
  });
  if (!uris) return std::unexpected(std::move(uris.error()));
  return {};
}

// The login part is the return value, but its addresses go into `data`, because the list belongs
// to the summary itself and not to Login.
JsonResult<std::optional<Summary::Login>> read_login(TextSlot slot, Summary& data, std::string& decoded) {
  return read_optional(slot, [&](TextSlot s) {
    return read_struct<Summary::Login>(
        s, login_data_layout(), [&](Summary::Login& login, std::size_t index, TextSlot value) -> JsonResult<void> {
          switch (index) {
            case 0: return assign(login.username, read_opt_text_view(value, decoded));
            // Just the presence of a secret is kept. *totp is the optional inside the result and
            // (*totp)-> the text inside that, so null and "" both give false, while any other
            // string gives true.
            case 2: {
              auto totp = read_opt_text_view(value, decoded);
              if (!totp) return std::unexpected(std::move(totp.error()));
              login.has_totp = *totp && !(*totp)->empty();
              return {};
            }
            case 3: return read_uris(value, data, decoded);
            default: return skip(value);
          }
        });
  });
}

JsonResult<std::optional<Summary::Card>> read_card(TextSlot slot, std::string& decoded) {
  return read_optional(slot, [&](TextSlot s) {
    return read_struct<Summary::Card>(s, card_data_layout(),
                                      [&](Summary::Card& card, std::size_t index, TextSlot value) {
                                        // Positions 1 and 2 are "Brand" and "Number" in the card's
                                        // key table; the other four members are skipped.
                                        if (index == 1) return assign(card.brand, read_opt_text_view(value, decoded));
                                        if (index == 2) return assign(card.number, read_opt_text_view(value, decoded));
                                        return skip(value);
                                      });
  });
}

JsonResult<std::optional<Summary::Identity>> read_identity(TextSlot slot, std::string& decoded) {
  return read_optional(slot, [&](TextSlot s) {
    return read_struct<Summary::Identity>(s, identity_data_layout(),
                                          [&](Summary::Identity& identity, std::size_t index, TextSlot value) {
                                            // The positions are those of identity_data_layout, so
                                            // reordering its keys would put other texts into the
                                            // names without a compile error.
                                            if (index == 1)
                                              return assign(identity.first_name, read_opt_text_view(value, decoded));
                                            if (index == 3)
                                              return assign(identity.last_name, read_opt_text_view(value, decoded));
                                            return skip(value);
                                          });
  });
}

JsonResult<std::optional<Summary::Authenticator>> read_authenticator(TextSlot slot, std::string& decoded) {
  return read_optional(slot, [&](TextSlot s) {
    return read_struct<Summary::Authenticator>(s, authenticator_data_layout(),
                                               [&](Summary::Authenticator& part, std::size_t index, TextSlot value) {
                                                 // Position 0, "Totp", goes to skip along with
                                                 // algorithm, digits and period, so the secret does
                                                 // not become part of the summary.
                                                 if (index == 1)
                                                   return assign(part.issuer, read_opt_text_view(value, decoded));
                                                 if (index == 2)
                                                   return assign(part.account_name, read_opt_text_view(value, decoded));
                                                 return skip(value);
                                               });
  });
}

}  // namespace

// Fills a summary the caller owns, so one summary and one buffer can serve many rows. Each call
// invalidates views from an earlier read into the same `decoded`, and `text` must not lie inside
// that buffer, which is cleared first. After an error `into` may be partly filled, even completely
// when only finish() failed, so its contents count only on success.
JsonResult<void> CipherSummaryData::read(std::string_view text, Summary& into, std::string& decoded) {
  // No decoded string is longer than its text: the views into `decoded`
  // never move.
  decoded.clear();
  decoded.reserve(text.size());
  // The list is taken out before the reset and put back after it, since assigning a fresh Summary
  // could drop its storage. clear() removes the old entries but keeps the capacity for the next
  // row.
  std::vector<std::optional<std::string_view>> uris = std::move(into.login_uris);
  uris.clear();
  into = Summary{};
  into.login_uris = std::move(uris);
  JsonTextReader reader(text);
  auto read_field = [&](Summary& data, std::size_t index, TextSlot value) -> JsonResult<void> {
    // Indexes follow the item's key table. "Notes" 2, "SecureNote" 6, "Fields" 10 and
    // "PasswordHistory" 11 have no case and fall through to skip.
    switch (index) {
      case 0: return assign(data.type, read_i64(value));
      case 1: return assign(data.name, read_text_view(value, decoded));
      case 3: return assign(data.favorite, read_bool(value));
      case 4: return assign(data.reprompt, read_i64(value));
      case 5: {
        // A repeated "Login" is refused by the key rules, so the list holds
        // the addresses of the one login part.
        auto login = read_login(value, data, decoded);
        // The first test asks whether the read succeeded, the second whether it gave a part, so
        // the list is emptied here only for a null "Login".
        if (login && !*login) data.login_uris.clear();
        return assign(data.login, std::move(login));
      }
      case 7: return assign(data.card, read_card(value, decoded));
      case 8: return assign(data.identity, read_identity(value, decoded));
      case 9: return assign(data.authenticator, read_authenticator(value, decoded));
      case 12: return assign(data.edit, read_opt_bool(value));
      default: return skip(value);
    }
  };
  // Reads into the caller's record, because a newly made one would lose the list storage kept
  // above.
  if (auto read = read_struct_into(TextSlot{reader}, cipher_data_layout(), into, read_field); !read) return read;
  return reader.finish();
}

JsonResult<CipherSummaryData> CipherSummaryData::from_str(std::string_view text, std::string& decoded) {
  Summary data;
  // The summary can be returned by value because its views refer to `text` and `decoded`, not to
  // this local object.
  if (auto read = Summary::read(text, data, decoded); !read) return std::unexpected(std::move(read.error()));
  return data;
}

// Makes the summary without parsing. login_uris holds views, so the record must outlive the result
// and keep its texts unchanged.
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
    // Same rule as in read_login: an unset or empty secret counts as none, so both ways of making
    // a summary agree.
    login.has_totp = data.login->totp && !data.login->totp->empty();
    // An entry with no address is added as unset, as read_uris does, which keeps the positions
    // equal.
    for (const auto& uri : data.login->uris) s.login_uris.push_back(uri.uri);
  }
  // Braced values are taken in member order, so Card must declare its brand before its number. The
  // two parts below depend on their declared order in the same way.
  if (data.card) s.card = Card{data.card->brand, data.card->number};
  if (data.identity) s.identity = Identity{data.identity->first_name, data.identity->last_name};
  if (data.authenticator) s.authenticator = Authenticator{data.authenticator->issuer, data.authenticator->account_name};
  return s;
}

}  // namespace tessary::store
