/*
 * Turns the raw input of a Send into checked values and then into the JSON body for the server.
 * read_send_input checks only the shape, that is keys, types and required fields;
 * check_send_fields then applies the rules and returns cleaned copies in a SendFields. The access
 * code and the text have checks of their own, which the caller runs separately. send_body joins
 * the checked fields into the part of the body common to new and changed Sends. Dates pass through
 * one parser and one formatter, so what is sent is rebuilt from the parsed instant and not copied
 * from the input.
 */
#include "app/commands/sends/send_input.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/input_checks.h"
#include "app/commands/args.h"
#include "crypto/unicode.h"
#include "store/clock.h"
#include "store/models/item_text.h"
#include "store/models/json_struct_reader.h"

namespace tessary::app::commands {
namespace {

using nlohmann::json;
using store::assign;
using store::ValueSlot;

AppError invalid(std::string message) { return AppError::make("INVALID_INPUT", std::move(message)); }

// --- reading -----------------------------------------------------------------

constexpr std::array<std::string_view, 3> kDeliveryKeys{"mode", "scheduledAt", "recurringEvery"};
// Bit i of the mask makes key i of the array required: here bit 0, so only mode.
constexpr store::StructLayout kDeliveryLayout{"struct DeliveryInput", kDeliveryKeys, 0b1};

// The index is the key's position in kDeliveryKeys, so the cases must follow that order; default
// takes the last key.
store::JsonResult<void> read_delivery_field(DeliveryInput& in, std::size_t index, ValueSlot slot) {
  switch (index) {
    case 0: return assign(in.mode, store::read_text(slot));
    case 1: return assign(in.scheduled_at, store::read_opt_text(slot));
    default: return assign(in.recurring_every, store::read_opt_text(slot));
  }
}

store::JsonResult<std::optional<DeliveryInput>> read_opt_delivery(ValueSlot slot) {
  // An explicit null means the same as leaving the key out: no delivery.
  if (slot.value.is_null()) return std::optional<DeliveryInput>();
  auto delivery = store::read_struct<DeliveryInput>(slot, kDeliveryLayout, read_delivery_field);
  if (!delivery) return std::unexpected(std::move(delivery.error()));
  return std::optional<DeliveryInput>(std::move(*delivery));
}

// The position of a key counts in three places: this array, the required mask and the switch in
// read_send_field. A key inserted in the middle shifts the bits and cases after it, while one
// added at the end needs a new case, because default now stands for delivery.
constexpr std::array<std::string_view, 15> kSendKeys{"sendType",       "name",         "notes",    "text",
                                                     "hidden",         "filePath",     "password", "maxAccessCount",
                                                     "expirationDate", "deletionDate", "disabled", "hideEmail",
                                                     "recipients",     "keepDelivery", "delivery"};
// sendType, name and deletionDate.
constexpr store::StructLayout kSendLayout{"struct SendInput", kSendKeys, 0b000'0010'0000'0011};

store::JsonResult<void> read_send_field(SendInput& in, std::size_t index, ValueSlot slot) {
  switch (index) {
    case 0: return assign(in.send_type, store::read_i64(slot));
    case 1: return assign(in.name, store::read_text(slot));
    case 2: return assign(in.notes, store::read_opt_text(slot));
    case 3: return assign(in.text, store::read_opt_text(slot));
    case 4: return assign(in.hidden, store::read_bool(slot));
    case 5: return assign(in.file_path, store::read_opt_text(slot));
    // The password goes into a SecretText as soon as it is read, unlike the other texts, which
    // stay plain strings.
    case 6: return assign(in.password, store::as_opt_text<crypto::SecretText>(store::read_opt_text(slot)));
    case 7: return assign(in.max_access_count, store::read_opt_i64(slot));
    case 8: return assign(in.expiration_date, store::read_opt_text(slot));
    case 9: return assign(in.deletion_date, store::read_text(slot));
    case 10: return assign(in.disabled, store::read_bool(slot));
    case 11: return assign(in.hide_email, store::read_bool(slot));
    case 12: return assign(in.recipients, read_text_list(slot.value));
    case 13: return assign(in.keep_delivery, store::read_bool(slot));
    default: return assign(in.delivery, read_opt_delivery(slot));
  }
}

// --- dates ------------------------------------------------------------------

class DateReader {
 public:
  // Keeps only a view, so the text has to outlive the reader.
  explicit DateReader(std::string_view text) : text_(text) {}
  // Reads exactly n decimal digits and moves past them; on failure the position stays where it
  // was. For "2024-06", digits(4) gives 2024 and leaves the reader at the dash. The callers ask
  // for at most four digits, so value cannot overflow.
  std::optional<int> digits(std::size_t n) {
    if (pos_ + n > text_.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const char c = text_[pos_ + i];
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    pos_ += n;
    return value;
  }
  // Takes one character if it is among those given, so "Tt " means any one of the three and not
  // the sequence.
  bool take(std::string_view any_of) {
    if (pos_ >= text_.size() || any_of.find(text_[pos_]) == std::string_view::npos) return false;
    ++pos_;
    return true;
  }
  // Gives '\0' at the end of the text, which matches neither a digit nor a sign in the checks of
  // the callers.
  [[nodiscard]] char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  [[nodiscard]] bool done() const { return pos_ == text_.size(); }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Digits after the "." as nanoseconds; digits past the ninth are dropped.
std::optional<std::chrono::nanoseconds> read_fraction(DateReader& r) {
  // The fraction is optional: without a dot it is zero and nothing is consumed.
  if (!r.take(".")) return std::chrono::nanoseconds(0);
  std::int64_t nanos = 0;
  int count = 0;
  while (r.peek() >= '0' && r.peek() <= '9') {
    // peek has just seen a digit, so the result holds a value.
    const int digit = *r.digits(1);
    // Stopping at nine digits keeps nanos below one second, however long the fraction is; the
    // remaining digits are still consumed so that the offset can follow.
    if (count < 9) nanos = nanos * 10 + digit;
    ++count;
  }
  // A dot with no digit after it is not a valid fraction.
  if (count == 0) return std::nullopt;
  // Scales short fractions up to nanoseconds: ".5" gives 5 with a count of 1, and eight more
  // factors of ten make it 500000000.
  for (int i = count; i < 9; ++i) nanos *= 10;
  return std::chrono::nanoseconds(nanos);
}

// The offset east of UTC.
std::optional<std::chrono::minutes> read_offset(DateReader& r) {
  if (r.take("Zz")) return std::chrono::minutes(0);
  // The sign has to be looked at before take moves past it.
  const bool west = r.peek() == '-';
  if (!r.take("+-")) return std::nullopt;
  auto hours = r.digits(2);
  if (!hours || !r.take(":")) return std::nullopt;
  auto minutes = r.digits(2);
  if (!minutes || *hours > 23 || *minutes > 59) return std::nullopt;
  const std::chrono::minutes offset(*hours * 60 + *minutes);
  // For "-03:00" the 180 minutes come back as -180.
  return west ? -offset : offset;
}

// Reads a full date and time such as "2024-06-01T10:00:00-03:00". The seconds and the offset are
// required, the fraction is not, and the separator may be T, t or a space.
std::optional<SendTime> read_date(std::string_view text) {
  DateReader r(text);
  auto year = r.digits(4);
  if (!year || !r.take("-")) return std::nullopt;
  auto month = r.digits(2);
  if (!month || !r.take("-")) return std::nullopt;
  auto day = r.digits(2);
  if (!day || !r.take("Tt ")) return std::nullopt;
  auto hour = r.digits(2);
  if (!hour || !r.take(":")) return std::nullopt;
  auto minute = r.digits(2);
  if (!minute || !r.take(":")) return std::nullopt;
  auto second = r.digits(2);
  if (!second) return std::nullopt;
  auto fraction = read_fraction(r);
  if (!fraction) return std::nullopt;
  auto offset = read_offset(r);
  // Anything left after the offset makes the whole date invalid.
  if (!offset || !r.done()) return std::nullopt;

  const std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                                         std::chrono::day(static_cast<unsigned>(*day))};
  // ok() refuses days that do not exist, such as February 30, and months outside 1 to 12. Second
  // 60 is let through for leap seconds; the sum below carries it into the next minute.
  if (!date.ok() || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
  // The offset is subtracted to reach UTC: 10:00 at -03:00 is 10:00 plus 180 minutes, so 13:00.
  return SendTime(std::chrono::sys_days(date)) + std::chrono::hours(*hour) + std::chrono::minutes(*minute) +
         std::chrono::seconds(*second) + *fraction - *offset;
}

// --- field rules ---------------------------------------------------------------

std::optional<std::string> trimmed_or_none(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string_view trimmed = crypto::trim_white_space(*text);
  // Text of nothing but white space counts as not given, so it ends up as null in the body.
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

AppResult<void> check_id(const std::optional<std::string>& id) {
  // No id is valid and means a new Send.
  if (id && !api::is_canonical_uuid(*id)) return std::unexpected(invalid("Envio inválido"));
  return {};
}

AppResult<std::string> check_name(std::string_view name) {
  const std::string_view trimmed = crypto::trim_white_space(name);
  // Counts characters, not bytes, after trimming: "Ação" counts as 4 although it takes 6 bytes in
  // UTF-8. The trimmed name is also the one that is kept.
  const std::size_t count = crypto::utf8_scalar_count(trimmed);
  if (count < 1 || count > 255) return std::unexpected(invalid("Dê um nome ao envio (até 255 caracteres)"));
  return std::string(trimmed);
}

AppResult<std::optional<std::string>> check_notes(const std::optional<std::string>& notes) {
  auto kept = trimmed_or_none(notes);
  if (kept && crypto::utf8_scalar_count(*kept) > 5000)
    return std::unexpected(invalid("As observações aceitam até 5.000 caracteres"));
  return kept;
}

struct Dates {
  std::string deletion;
  std::optional<std::string> expiration;
};

// The deletion date has to lie strictly after now. An expiration may equal it but not pass it, and
// an empty expiration string is treated like a missing one.
AppResult<Dates> check_dates(const SendInput& input, SendTime now) {
  auto deletion = parse_send_date(input.deletion_date, "Data de exclusão");
  if (!deletion) return std::unexpected(std::move(deletion.error()));
  if (*deletion <= now) return std::unexpected(invalid("A data de exclusão precisa ser no futuro"));
  // Written from the parsed instant, so the server gets one format whichever separator or offset
  // the input used.
  Dates dates{format_send_date(*deletion), std::nullopt};
  if (input.expiration_date && !input.expiration_date->empty()) {
    auto expiration = parse_send_date(*input.expiration_date, "Data de expiração");
    if (!expiration) return std::unexpected(std::move(expiration.error()));
    if (*expiration > *deletion) return std::unexpected(invalid("A expiração não pode passar da data de exclusão"));
    dates.expiration = format_send_date(*expiration);
  }
  return dates;
}

AppResult<std::vector<std::string>> check_recipients(const std::vector<std::string>& given) {
  std::vector<std::string> kept;
  for (const auto& entry : given) {
    std::string address = crypto::to_lower(crypto::trim_white_space(entry));
    if (address.empty() || std::ranges::find(kept, address) != kept.end()) continue;
    if (!is_recipient_address(address)) return std::unexpected(invalid("E-mail de destinatário inválido: " + address));
    kept.push_back(std::move(address));
  }
  // The limit applies to what is left: 60 entries with 15 repeats make 45 recipients and pass.
  if (kept.size() > 50) return std::unexpected(invalid("Até 50 destinatários por envio"));
  return kept;
}

// Each mode needs what the one before it needs plus one more: immediate takes only the mode,
// scheduled adds a date, recurring adds a frequency. Fields that the mode does not use are ignored
// and left out of the result.
AppResult<json> check_delivery(const DeliveryInput& delivery) {
  const std::string& mode = delivery.mode;
  if (mode != "immediate" && mode != "scheduled" && mode != "recurring")
    return std::unexpected(invalid("Modo de envio por e-mail desconhecido"));
  json out = {{"mode", mode}};
  if (mode == "immediate") return out;
  if (!delivery.scheduled_at) return std::unexpected(invalid("Escolha a data do envio por e-mail"));
  auto at = parse_send_date(*delivery.scheduled_at, "Data do envio por e-mail");
  if (!at) return std::unexpected(std::move(at.error()));
  out["scheduledAt"] = format_send_date(*at);
  if (mode == "scheduled") return out;
  const auto& every = delivery.recurring_every;
  if (!every || (*every != "daily" && *every != "weekly" && *every != "monthly"))
    return std::unexpected(invalid("Escolha a frequência do envio recorrente"));
  out["recurringEvery"] = *every;
  return out;
}

bool has_white_space(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto c = api::next_code_point(text, pos);
    if (!c) {
      // Bytes that cannot be decoded are stepped over one at a time, so they neither count as
      // white space nor hold up the loop.
      ++pos;
      continue;
    }
    if (crypto::is_white_space(*c)) return true;
  }
  return false;
}

}  // namespace

store::JsonResult<SendInput> read_send_input(json& value) {
  return store::read_struct<SendInput>(ValueSlot{value}, kSendLayout, read_send_field);
}

AppResult<SendTime> parse_send_date(std::string_view text, std::string_view label) {
  auto when = read_date(text);
  // The label starts the message, so "Data de exclusão" becomes "Data de exclusão inválida".
  if (!when) return std::unexpected(invalid(std::string(label) + " inválida"));
  return *when;
}

std::string format_send_date(SendTime when) {
  // The cast cuts the value to the tick of the system clock, which can be coarser than
  // nanoseconds. The comparisons in check_dates are made before this cut.
  return store::format_rfc3339(std::chrono::time_point_cast<std::chrono::system_clock::duration>(when));
}

// The checks run in a fixed order and the first failure is the one reported. The text, the file
// and the access code are not checked here.
AppResult<SendFields> check_send_fields(const std::optional<std::string>& id, const SendInput& input, SendTime now) {
  if (auto checked = check_id(id); !checked) return std::unexpected(std::move(checked.error()));
  SendFields fields;
  auto name = check_name(input.name);
  if (!name) return std::unexpected(std::move(name.error()));
  fields.name = std::move(*name);
  auto notes = check_notes(input.notes);
  if (!notes) return std::unexpected(std::move(notes.error()));
  fields.notes = std::move(*notes);
  // Zero and negative limits are refused; a missing limit is passed on as missing.
  if (input.max_access_count && *input.max_access_count < 1)
    return std::unexpected(invalid("O máximo de acessos precisa ser pelo menos 1"));
  fields.max_access_count = input.max_access_count;
  auto dates = check_dates(input, now);
  if (!dates) return std::unexpected(std::move(dates.error()));
  fields.deletion = std::move(dates->deletion);
  fields.expiration = std::move(dates->expiration);
  auto recipients = check_recipients(input.recipients);
  if (!recipients) return std::unexpected(std::move(recipients.error()));
  fields.recipients = std::move(*recipients);
  // Needs the cleaned recipients, so it has to come after them. Without recipients the delivery is
  // not even checked: an unknown mode raises no error then, and fields.delivery stays empty.
  if (!fields.recipients.empty() && input.delivery) {
    auto delivery = check_delivery(*input.delivery);
    if (!delivery) return std::unexpected(std::move(delivery.error()));
    fields.delivery = std::move(*delivery);
  }
  return fields;
}

AppResult<std::optional<crypto::SecretText>> check_access_code(const SendInput& input) {
  // A missing password and a blank one end up the same: no access code, and no password key in the
  // body.
  const std::string_view code = input.password ? crypto::trim_white_space(*input.password) : std::string_view();
  if (code.empty()) return std::optional<crypto::SecretText>();
  if (crypto::utf8_scalar_count(code) > 255)
    return std::unexpected(invalid("O código de acesso aceita até 255 caracteres"));
  // Builds the SecretText in place from the view, without a plain string in between.
  return std::optional<crypto::SecretText>(std::in_place, code);
}

AppResult<std::optional<json>> build_send_text(const SendInput& input, bool required) {
  // Trimming is used only to tell whether the text is blank. The length check and the value sent
  // use the text as typed, outer spaces and line breaks included.
  if (!input.text || crypto::trim_white_space(*input.text).empty()) {
    if (required) return std::unexpected(invalid("Escreva o texto que será compartilhado"));
    return std::optional<json>();
  }
  if (crypto::utf8_scalar_count(*input.text) > 100'000)
    return std::unexpected(invalid("O texto aceita até 100.000 caracteres"));
  return std::optional<json>(json{{"text", *input.text}, {"hidden", input.hidden}});
}

bool is_recipient_address(std::string_view address) {
  const auto at = address.find('@');
  if (at == std::string_view::npos || at == 0) return false;
  const std::string_view domain = address.substr(at + 1);
  if (domain.find('.') == std::string_view::npos || domain.starts_with('.')) return false;
  return address.size() <= 254 && !address.ends_with('.') && !has_white_space(address);
}

std::string guess_content_type(std::string_view file_name) {
  struct Type {
    std::string_view extension;
    std::string_view content_type;
  };
  static constexpr std::array<Type, 16> kTypes{{
      {"pdf", "application/pdf"},
      {"txt", "text/plain"},
      {"log", "text/plain"},
      {"csv", "text/plain"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"zip", "application/zip"},
      {"doc", "application/msword"},
      {"xls", "application/vnd.ms-excel"},
      {"json", "application/json"},
      {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
  }};
  const auto dot = file_name.find_last_of('.');
  // Only what follows the last dot counts. A name such as ".pdf" has its dot at position 0 and is
  // treated as having no extension, and "a." gives an empty one that matches nothing; both fall
  // through to the generic type.
  if (file_name != ".." && dot != std::string_view::npos && dot != 0) {
    std::string extension(file_name.substr(dot + 1));
    // Lowercases ASCII letters only and does not depend on the locale, so "A.PDF" finds pdf.
    std::ranges::transform(extension, extension.begin(),
                           [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; });
    for (const auto& type : kTypes) {
      if (type.extension == extension) return std::string(type.content_type);
    }
  }
  return "application/octet-stream";
}

// Missing notes, limit and expiration are written as null, not left out. The keys type, text,
// disabled and delivery are not set here; callers add those they need.
json send_body(const SendFields& fields, bool hide_email, const std::optional<crypto::SecretText>& access_code) {
  auto or_null = [](const auto& value) { return value ? json(*value) : json(nullptr); };
  json body = {{"name", fields.name},
               {"notes", or_null(fields.notes)},
               {"maxAccessCount", or_null(fields.max_access_count)},
               {"expirationDate", or_null(fields.expiration)},
               {"deletionDate", fields.deletion},
               {"hideEmail", hide_email},
               {"recipients", fields.recipients}};
  // Present only when there is a code, so on an update a missing key and a new code stay distinct.
  // The JSON value holds its own copy of the code, which is why callers keep the body in a
  // SecretBody.
  if (access_code) body["password"] = access_code->view();
  return body;
}

}  // namespace tessary::app::commands
