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

struct CipherSummaryData {
  struct Login {
    std::optional<std::string> username;
    bool has_totp = false;  // "Totp" present and not empty
    std::vector<std::optional<std::string>> uris;
    bool operator==(const Login&) const = default;
  };
  struct Card {
    std::optional<std::string> brand;
    std::optional<std::string> number;
    bool operator==(const Card&) const = default;
  };
  struct Identity {
    std::optional<std::string> first_name;
    std::optional<std::string> last_name;
    bool operator==(const Identity&) const = default;
  };
  struct Authenticator {
    std::optional<std::string> issuer;
    std::optional<std::string> account_name;
    bool operator==(const Authenticator&) const = default;
  };

  std::int64_t type = 0;
  std::string name;
  bool favorite = false;
  std::int64_t reprompt = 0;
  std::optional<Login> login;
  std::optional<Card> card;
  std::optional<Identity> identity;
  std::optional<Authenticator> authenticator;
  std::optional<bool> edit;

  bool operator==(const CipherSummaryData&) const = default;

  // The listed members of JSON text that CipherData::from_str reads, by the
  // same key rules (exact PascalCase keys, repeated listed keys refused).
  [[nodiscard]] static JsonResult<CipherSummaryData> from_str(std::string_view text);
  // The same parts of a decoded record.
  [[nodiscard]] static CipherSummaryData of(const CipherData& data);
};

}  // namespace tessary::store
