/*
 * Puts a text or one field of a stored item on the clipboard, and works out the current one-time
 * codes for a list of items. Arguments are read first, and the commands that need the unlocked
 * vault ask for it only then, so a bad argument is refused before any row is fetched. A field copy
 * goes from the field's name to a slot in the still sealed row, and that slot alone is opened;
 * "totp" instead opens the whole item and copies a computed code. The code list reads its rows in
 * one call and answers one JSON object keyed by item id.
 */
#include "app/commands/items/copy_commands.h"

#include <charconv>
#include <chrono>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/commands/session/unlocked_vault.h"
#include "store/models/json_writer.h"
#include "store/models/record_writer.h"
#include "vault/item_crypto.h"
#include "vault/items.h"

namespace tessary::app::commands {
namespace {

constexpr std::size_t kTotpIdLimit = 500;
constexpr std::string_view kFieldPrefix = "field:";
constexpr std::string_view kHistoryPrefix = "history:";
constexpr std::string_view kFieldDoesNotOpen = "Este campo não abre neste computador e não pode ser copiado";

// "12" or "+12"; nothing else (no sign, blank or overflow).
std::optional<std::size_t> list_position(std::string_view text) {
  // One leading plus is dropped, so "+12" reads as 12, while "++12", "-1" and a lone "+" are
  // turned away by the next test.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::size_t position = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), position);
  // The end check refuses trailing text: "12a" parses as 12 but stops before the "a". A number too
  // large for size_t comes back as an error, so it cannot wrap round to a valid position.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return position;
}

// Resolves the N of "field:N" or "history:N", counted from 0, to one member of a list element. A
// malformed N or one past the end gives the empty slot, not null, so field_value answers EMPTY for
// it: with two fields, "field:1" is the last one and "field:2" counts as empty.
template <class Text>
const std::optional<Text>* at_position(const auto& list, std::string_view position, auto member) {
  static const std::optional<Text> none;
  const auto index = list_position(position);
  if (!index || *index >= list.size()) return &none;
  return &(list[*index].*member);
}

// Where the value of a (non-TOTP) field name lives in an item; null for an
// unknown name. The slot may hold nothing.
template <class Text>
const std::optional<Text>* field_slot(const store::BasicCipherData<Text>& data, std::string_view field) {
  // Stands for a slot whose part the item lacks. It is static because its address is returned; the
  // other results point into `data`, which must outlive them.
  static const std::optional<Text> none;
  const auto& login = data.login;
  const auto& identity = data.identity;
  const auto& card = data.card;
  // The login's username wins whenever it is present, even as an empty text; the identity's is
  // used only when the login or its username is absent.
  if (field == "username") {
    if (login && login->username) return &login->username;
    return identity ? &identity->username : &none;
  }
  if (field == "password") return login ? &login->password : &none;
  // Only the first address of a login can be copied under this name.
  if (field == "uri") return login && !login->uris.empty() ? &login->uris.front().uri : &none;
  if (field == "notes") return &data.notes;
  if (field == "email") return identity ? &identity->email : &none;
  if (field == "phone") return identity ? &identity->phone : &none;
  if (field == "cardholderName") return card ? &card->cardholder_name : &none;
  if (field == "cardNumber") return card ? &card->number : &none;
  if (field == "cardCode") return card ? &card->code : &none;
  if (field.starts_with(kFieldPrefix)) {
    return at_position<Text>(data.fields, field.substr(kFieldPrefix.size()), &store::BasicFieldData<Text>::value);
  }
  if (field.starts_with(kHistoryPrefix)) {
    return at_position<Text>(data.password_history, field.substr(kHistoryPrefix.size()),
                             &store::BasicPasswordHistoryData<Text>::password);
  }
  return nullptr;
}

AppError empty_field() { return AppError::make("EMPTY", "Campo vazio"); }

// The clear value of `field` of a stored item, or why there is none.
AppResult<crypto::SecretText> field_value(const vault::VaultSession& session, const store::CipherRecord& row,
                                          std::string_view field, const store::Clock& clock) {
  // Handled before field_slot, which does not know this name: what is copied is the code of the
  // moment, not the stored seed. Missing or unparsable settings are reported as an empty field.
  if (field == "totp") {
    const vault::ItemDetail item = vault::decrypt_item(session, row);
    auto code = current_totp_code(item_totp_params(item.data), clock);
    if (!code) return std::unexpected(empty_field());
    return crypto::SecretText(*code);
  }
  // Located in the sealed payload and opened alone: a text that does not
  // open is refused rather than copied as the placeholder.
  const std::optional<std::string>* sealed = field_slot(row.data, field);
  // A null pointer means the name is unknown, while a pointer to an empty optional means a known
  // field without a value; the two give different errors, so they must be tested in this order.
  if (sealed == nullptr) return std::unexpected(AppError::make("INVALID_INPUT", "Campo desconhecido"));
  if (!*sealed || (*sealed)->empty()) return std::unexpected(empty_field());
  auto opened = session.decrypt_text(row.organization_id, **sealed);
  if (!opened) return std::unexpected(AppError::make("INVALID_INPUT", std::string(kFieldDoesNotOpen)));
  crypto::SecretText value(opened->view());
  // A sealed text that is not empty can still open to an empty one, so emptiness is tested again
  // on the clear value.
  if (value.empty()) return std::unexpected(empty_field());
  return value;
}

// The code settings of a stored item. A login's come from its one sealed
// code text, opened alone (a text that does not open reads as the
// placeholder, as in the opened item); an authenticator item is opened whole.
std::optional<vault::TotpParams> row_totp_params(const vault::VaultSession& session, const store::CipherRecord& row) {
  if (row.data.type == 5) return item_totp_params(vault::decrypt_item(session, row).data);
  if (!row.data.login || !row.data.login->totp || row.data.login->totp->empty()) return std::nullopt;
  auto opened = session.decrypt_text(row.organization_id, *row.data.login->totp);
  const std::string_view text = opened ? opened->view() : vault::kUndecryptable;
  if (text.empty()) return std::nullopt;
  auto params = vault::parse_totp(text, std::nullopt, std::nullopt, std::nullopt);
  if (!params) return std::nullopt;
  return std::move(*params);
}

}  // namespace

std::optional<vault::TotpParams> item_totp_params(const store::OpenedCipherData& data) {
  // Dereferences the optional parts without testing them, so it may be called only after the
  // guards below have returned for a missing authenticator, login or seed.
  auto parsed = [&]() -> std::expected<vault::TotpParams, vault::VaultError> {
    if (data.type == 5) {
      return vault::parse_authenticator(*data.authenticator);
    }
    return vault::parse_totp(data.login->totp->view(), std::nullopt, std::nullopt, std::nullopt);
  };
  if (data.type == 5) {
    if (!data.authenticator || !data.authenticator->totp) return std::nullopt;
  } else if (!data.login || !data.login->totp || data.login->totp->empty()) {
    return std::nullopt;
  }
  auto params = parsed();
  if (!params) return std::nullopt;
  return std::move(*params);
}

std::uint64_t unix_seconds(const store::Clock& clock) {
  // The cast drops the fraction of a second. A clock set before the epoch gives a negative count,
  // which would become a huge number as unsigned, so it is clamped to 0.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(clock.now().time_since_epoch()).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

std::optional<std::string> current_totp_code(const std::optional<vault::TotpParams>& params,
                                             const store::Clock& clock) {
  if (!params) return std::nullopt;
  return vault::totp_code(*params, unix_seconds(clock)).code;
}

CommandAnswer copy_text(AppState* state, CommandArgs& args) {
  auto text = args.secret("text");
  if (!text) return reject(std::move(text.error()));
  if (auto copied = state->clipboard().copy(std::move(*text)); !copied) return reject(copied.error());
  return answer_null();
}

CommandAnswer copy_field(AppState* state, CommandArgs& args) {
  auto id = args.text("id");
  if (!id) return reject(std::move(id.error()));
  auto field = args.text("field");
  if (!field) return reject(std::move(field.error()));
  auto v = unlocked_vault(*state);
  if (!v) return reject(v.error());

  // The row is still sealed here; field_value opens what it needs, and the clear value is moved on
  // to the clipboard without entering the answer, which is null.
  auto row = unlocked_item(*v, *id);
  if (!row) return reject(row.error());
  auto value = field_value(*v->session, *row, *field, v->store.clock());
  if (!value) return reject(value.error());
  if (auto copied = state->clipboard().copy(std::move(*value)); !copied) return reject(copied.error());
  return answer_null();
}

CommandAnswer totp_codes(AppState* state, CommandArgs& args) {
  auto ids = args.texts("ids");
  if (!ids) return reject(std::move(ids.error()));
  auto v = unlocked_vault(*state);
  if (!v) return reject(v.error());
  const std::string profile_id = v->session->profile_id();
  // One moment for every code of the call.
  const std::uint64_t now = unix_seconds(v->store.clock());

  // The cap bounds the work of one call whatever the interface sends.
  if (ids->size() > kTotpIdLimit) ids->resize(kTotpIdLimit);
  auto rows = v->store.get_ciphers(profile_id, *ids);
  if (!rows) return reject(AppError::from_store_error(rows.error()));
  // The keys are views of the ids inside `rows` and the values point at its elements, so `rows`
  // must stay alive and unchanged while the map is used.
  std::unordered_map<std::string_view, const store::CipherRecord*> by_id;
  for (const auto& row : *rows) by_id.emplace(row.id, &row);
  std::vector<std::string> order;
  std::unordered_map<std::string, vault::TotpCode> codes;
  for (const auto& id : *ids) {
    // Ids without a row, and items without usable settings, are left out of the answer instead of
    // failing the call.
    const auto row = by_id.find(id);
    if (row == by_id.end()) continue;
    auto params = row_totp_params(*v->session, *row->second);
    if (!params) continue;
    // A repeated id only overwrites its own code, and `inserted` is then false, so `order` keeps
    // one entry at the first position: ids a, b, a give the members a, b. Without that, the object
    // would carry a key twice.
    auto [slot, inserted] = codes.insert_or_assign(id, vault::totp_code(*params, now));
    if (inserted) order.push_back(id);
  }

  using T = vault::TotpCode;
  static constexpr auto kFields = std::tuple{answer_field("code", &T::code), answer_field("remaining", &T::remaining),
                                             answer_field("period", &T::period)};
  std::string out;
  store::JsonWriter writer(out);
  writer.begin_object();
  // Walks `order` because the unordered map has no stable sequence; members follow the order of
  // the request.
  for (const auto& id : order) {
    const vault::TotpCode& code = codes.at(id);
    writer.key(id);
    write_record(writer, code, kFields);
  }
  writer.end_object();
  return out;
}

}  // namespace tessary::app::commands
