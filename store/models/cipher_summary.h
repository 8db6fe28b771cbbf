#pragma once
// The parts of an item's data JSON that its row in the vault list shows,
// read from the stored text without decoding the rest: the other members are
// checked to be well-formed JSON and skipped, so notes, passwords, fields and
// histories are never copied out.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/models/cipher_data.h"
#include "store/models/json_error.h"

namespace tessary::store {

// The texts are views: into the stored text where a string holds no escape,
// else into the decoded storage the reader is given. A record is read again
// and again into the same storage (the listing reads every row into one), so
// a listing does not allocate for each field.
struct CipherSummaryData {
  struct Login {
    std::optional<std::string_view> username;
    bool has_totp = false;  // "Totp" present and not empty
    bool operator==(const Login&) const = default;
  };
  struct Card {
    std::optional<std::string_view> brand;
    std::optional<std::string_view> number;
    bool operator==(const Card&) const = default;
  };
  struct Identity {
    std::optional<std::string_view> first_name;
    std::optional<std::string_view> last_name;
    bool operator==(const Identity&) const = default;
  };
  struct Authenticator {
    std::optional<std::string_view> issuer;
    std::optional<std::string_view> account_name;
    bool operator==(const Authenticator&) const = default;
  };

  std::int64_t type = 0;
  std::string_view name;
  bool favorite = false;
  std::int64_t reprompt = 0;
  std::optional<Login> login;
  // The login part's addresses ("Uris"), held beside it so that reading into
  // the same record keeps their storage; empty without a login part.
  std::vector<std::optional<std::string_view>> login_uris;
  std::optional<Card> card;
  std::optional<Identity> identity;
  std::optional<Authenticator> authenticator;
  std::optional<bool> edit;

  bool operator==(const CipherSummaryData&) const = default;

  // The listed members of JSON text that CipherData::from_str reads, by the
  // same key rules (exact PascalCase keys, repeated listed keys refused),
  // into `into`: what it held before is replaced, its list storage kept.
  // Strings with an escape are decoded into `decoded`, which is emptied and
  // given room for the whole text first; the views last while `text` and
  // `decoded` do, and until the next read into `decoded`. On an error `into`
  // holds part of the text.
  [[nodiscard]] static JsonResult<void> read(std::string_view text, CipherSummaryData& into, std::string& decoded);
  [[nodiscard]] static JsonResult<CipherSummaryData> from_str(std::string_view text, std::string& decoded);
  // The same parts of a decoded record, as views into it.
  [[nodiscard]] static CipherSummaryData of(const CipherData& data);
};

}  // namespace tessary::store
