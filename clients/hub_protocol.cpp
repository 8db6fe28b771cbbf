/*
 * Received text is cut into records, and those that invoke "ReceiveMessage" become notices by the
 * number in their first argument. Parsing runs with nlohmann's exceptions switched off, so a
 * malformed record is dropped and the records after it are still read. The ticket half posts a
 * request, checks the status and then reads the body; a failure at one step is returned and the
 * later steps do not run. The two halves share no state.
 */
#include "clients/hub_protocol.h"

#include <cstdint>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

#include "api/request.h"
#include "crypto/unicode.h"

namespace tessary::clients {
namespace {

using nlohmann::json;

// A whole number is written without fraction or exponent; the parser keeps
// those as floating point, so only its integer kinds count.
std::optional<std::int64_t> whole_number(const json& value) {
  // nlohmann counts unsigned values as integers too, so this test comes first: 9223372036854775808
  // is refused here, where the later branch would convert it to a negative number.
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(n);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

// Numbers outside the listed ranges, such as 13, 14 or -1, give none, and the record is then
// skipped.
std::optional<HubNotice> notice_for_type(std::int64_t type) {
  if (type >= 0 && type <= 9) return HubNotice::Sync;
  if (type >= 10 && type <= 12) return HubNotice::SendsChanged;
  if (type == 15) return HubNotice::SessionRevoked;
  return std::nullopt;
}

std::optional<HubNotice> read_record(std::string_view piece) {
  // Bad JSON yields a discarded value, which is not an object, so the next test covers it.
  const json record = json::parse(piece, nullptr, false);
  if (!record.is_object()) return std::nullopt;
  const auto type = record.find("type");
  // An empty optional differs from 1, so "1" as text and 1.0 are refused along with other numbers
  // such as the 6 of a keep-alive.
  if (type == record.end() || whole_number(*type) != 1) return std::nullopt;
  const auto target = record.find("target");
  if (target == record.end() || !target->is_string() || target->get_ref<const std::string&>() != "ReceiveMessage")
    return std::nullopt;
  const auto arguments = record.find("arguments");
  if (arguments == record.end() || !arguments->is_array() || arguments->empty()) return std::nullopt;
  const json& first = arguments->front();
  if (!first.is_object()) return std::nullopt;
  const auto kind = first.find("type");
  if (kind == first.end()) return std::nullopt;
  const auto number = whole_number(*kind);
  if (!number) return std::nullopt;
  return notice_for_type(*number);
}

}  // namespace

std::vector<HubNotice> parse_hub_message(std::string_view text) {
  std::vector<HubNotice> notices;
  std::size_t start = 0;
  // With <= a text ending in the separator runs once more on an empty piece, and substr accepts a
  // start equal to the size. For 5 bytes with the separator only at the end: end is 4, start
  // becomes 5, end is 5, start becomes 6 and the loop stops. A last piece without separator is
  // read as well.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(kHubRecordSeparator, start), text.size());
    const std::string_view piece = crypto::trim_white_space(text.substr(start, end - start));
    if (!piece.empty()) {
      if (auto notice = read_record(piece)) notices.push_back(*notice);
    }
    start = end + 1;
  }
  return notices;
}

std::string hub_url(std::string_view base_address) {
  while (!base_address.empty() && base_address.back() == '/') base_address.remove_suffix(1);
  std::string url;
  if (base_address.starts_with("https://")) {
    url = "wss://" + std::string(base_address.substr(8));
  } else if (base_address.starts_with("http://")) {
    url = "ws://" + std::string(base_address.substr(7));
  } else {
    url = std::string(base_address);
  }
  return url + "/notifications/hub";
}

std::expected<std::string, api::ApiError> read_hub_ticket(std::string_view body) {
  const json answer = json::parse(body, nullptr, false);
  if (answer.is_discarded()) return std::unexpected(api::ApiError::decode("resposta do ticket não é JSON"));
  const json* ticket = nullptr;
  if (answer.is_object()) {
    const auto found = answer.find("ticket");
    if (found == answer.end()) return std::unexpected(api::ApiError::decode("campo ausente: ticket"));
    ticket = &*found;
  } else if (answer.is_array()) {
    // The size is settled before front(), which is undefined on an empty array.
    if (answer.size() != 1) return std::unexpected(api::ApiError::decode("tamanho inválido: esperado struct Ticket"));
    ticket = &answer.front();
  } else {
    return std::unexpected(api::ApiError::decode("tipo inválido: esperado struct Ticket"));
  }
  if (!ticket->is_string()) return std::unexpected(api::ApiError::decode("ticket não é texto"));
  return ticket->get<std::string>();
}

std::expected<std::string, api::ApiError> request_hub_ticket(const api::ApiClient& client,
                                                             const crypto::SecretText& access_token,
                                                             std::string_view tenant) {
  auto request = api::build_api_request(client, api::Method::Post, "/notifications/hub/ticket", access_token, tenant);
  auto sent = api::send_request(request);
  if (!sent) return std::unexpected(sent.error());
  auto checked = api::check_status(std::move(*sent));
  if (!checked) return std::unexpected(checked.error());
  return read_hub_ticket(checked->body);
}

}  // namespace tessary::clients
