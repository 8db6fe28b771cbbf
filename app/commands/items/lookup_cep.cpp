/*
 * Looks up the address of a postal code with up to two web services, one after the other. The
 * input is reduced to its digits and checked before any client is made. Each answer is then read
 * with that service's own member names into one common address, and the first usable one is
 * written as JSON. If the client cannot be created or neither service helps, the answer is null.
 */
#include "app/commands/items/lookup_cep.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include <nlohmann/json.hpp>

#include "api/http_client.h"
#include "api/product_version.h"
#include "clients/cep_lookup.h"
#include "crypto/unicode.h"
#include "store/models/json_writer.h"
#include "store/models/record_writer.h"

namespace tessary::app::commands {
namespace {

// Owns its texts, because the JSON answer they are read from is a temporary that is gone before
// the address is written.
struct CepAddress {
  std::string street;
  std::string neighborhood;
  std::string city;
  std::string state;
};

// Member names of one service's answer, in the order of CepAddress.
struct CepMembers {
  const char* street;
  const char* neighborhood;
  const char* city;
  const char* state;
};

// Read by position into CepAddress: "localidade" from the first service and "city" from the second
// both end up as the city.
constexpr CepMembers kFirstMembers{"logradouro", "bairro", "localidade", "uf"};
constexpr CepMembers kSecondMembers{"street", "neighborhood", "city", "state"};

// A string member without surrounding white space; anything else is "".
std::string member_text(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  // A missing member, a null and a number all become an empty text, so an incomplete answer does
  // not throw.
  if (it == object.end() || !it->is_string()) return {};
  return std::string(crypto::trim_white_space(it->get_ref<const std::string&>()));
}

CepAddress read_address(const nlohmann::json& object, const CepMembers& members) {
  return {member_text(object, members.street), member_text(object, members.neighborhood),
          member_text(object, members.city), member_text(object, members.state)};
}

// The first service answers an unknown code with 200 and "erro" set.
bool refused_by_first(const nlohmann::json& object) {
  const auto it = object.find("erro");
  if (it == object.end()) return false;
  // The flag counts both as the boolean true and as the string "true"; other values, such as
  // false, leave the answer in play.
  return (it->is_boolean() && it->get<bool>()) || (it->is_string() && it->get_ref<const std::string&>() == "true");
}

// Decides whether an answer is good enough to stop the search. `first` switches on the "erro"
// test, which applies to one service only.
std::optional<CepAddress> usable(const std::optional<nlohmann::json>& answer, const CepMembers& members, bool first) {
  if (!answer || !answer->is_object()) return std::nullopt;
  if (first && refused_by_first(*answer)) return std::nullopt;
  CepAddress address = read_address(*answer, members);
  // The city is the one part that must be there. An answer with only a city and a state is
  // accepted with empty street and neighborhood, while one without a city sends the search on.
  if (address.city.empty()) return std::nullopt;
  return address;
}

std::string write_address(const CepAddress& address) {
  using A = CepAddress;
  static constexpr auto kFields =
      std::tuple{answer_field("street", &A::street), answer_field("neighborhood", &A::neighborhood),
                 answer_field("city", &A::city), answer_field("state", &A::state)};
  std::string out;
  store::JsonWriter writer(out);
  write_record(writer, address, kFields);
  return out;
}

}  // namespace

CommandAnswer lookup_cep(AppState* state, CommandArgs& args) {
  auto cep = args.text("cep");
  if (!cep) return reject(std::move(cep.error()));
  // Only ASCII digits: separators, letters and digits of other scripts drop out.
  std::string digits;
  // "12345-678" becomes "12345678". Bytes of multi-byte UTF-8 characters fall outside this range,
  // so digits of other scripts are not counted.
  for (const char c : *cep) {
    if (c >= '0' && c <= '9') digits.push_back(c);
  }
  if (digits.size() != 8) return reject(AppError::make("INVALID_INPUT", "Digite um CEP com 8 dígitos"));

  // Copied once, so both requests use the base addresses, timeout and certificate file of the same
  // configuration.
  const CepServices services = state->services().get().cep;
  api::HttpClientOptions options;
  options.user_agent = api::default_user_agent();
  options.request_timeout = services.request_timeout;
  options.ca_file = services.ca_file;
  auto created = api::HttpClient::create(std::move(options));
  if (!created) return answer_null();
  const std::shared_ptr<const api::HttpClient> client = std::move(*created);

  // One after the other: the second service only when the first gave nothing usable.
  if (auto address = usable(clients::get_lookup_json(client, services.first_base + "/ws/" + digits + "/json/"),
                            kFirstMembers, true)) {
    return write_address(*address);
  }
  if (auto address = usable(clients::get_lookup_json(client, services.second_base + "/api/cep/v2/" + digits),
                            kSecondMembers, false)) {
    return write_address(*address);
  }
  return answer_null();
}

}  // namespace tessary::app::commands
