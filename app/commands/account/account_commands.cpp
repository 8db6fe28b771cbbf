/*
 * Answers the interface's account commands by asking the account server over HTTP and turning its
 * JSON into small structs, which field tables then write back out as JSON text. The parsers never
 * reject an answer: an unusable shape gives an empty list, false or a default struct, while failed
 * requests travel separately as AppResult errors. Commands get their server access from the
 * account guard, either directly or through the proof of a retyped password, and hold no state of
 * their own between calls. The server's member names differ by endpoint: devices and two-factor
 * answers use "Data", the recovery key and passkey answers "data".
 */
#include "app/commands/account/account_commands.h"

#include <algorithm>
#include <cstdint>
#include <future>
#include <limits>
#include <string>
#include <tuple>
#include <utility>

#include "api/input_checks.h"
#include "api/request.h"
#include "app/commands/account/account_guard.h"
#include "app/state/app_state.h"
#include "crypto/secret_text.h"
#include "crypto/wipe.h"
#include "store/models/json_writer.h"
#include "store/models/record_writer.h"
#include "vault/recovery.h"
#include "vault/vault_error.h"

namespace tessary::app::commands {
namespace {

// A missing member and one of another type, null included, both give an empty string. The type
// test has to come first because get<std::string>() throws on a non-string value.
std::string string_member(const nlohmann::json& object, std::string_view key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Works on ASCII letters alone, independent of the locale; other bytes pass through unchanged.
char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), lower_ascii);
  return out;
}

AppResult<std::vector<DeviceView>> listed_devices(const AccountContext& ctx) {
  auto answer = account_request(ctx, api::Method::Get, "/api/devices");
  if (!answer) return std::unexpected(answer.error());
  return parse_device_list(*answer, ctx.profile.device_identifier);
}

// These names are the interface's side of the contract. They are separate from the server's "Id",
// "Name" or "CreationDate", which parse_device reads, so either side can be renamed alone.
constexpr auto device_fields() {
  using D = DeviceView;
  return std::tuple{answer_field("id", &D::id),
                    answer_field("name", &D::name),
                    answer_field("deviceType", &D::device_type),
                    answer_field("createdAt", &D::created_at),
                    answer_field("updatedAt", &D::updated_at),
                    answer_field("current", &D::current)};
}

constexpr auto recovery_status_fields() {
  using R = RecoveryKeyStatus;
  return std::tuple{answer_field("enabled", &R::enabled), answer_field("createdAt", &R::created_at)};
}

constexpr auto security_overview_fields() {
  using S = SecurityOverview;
  return std::tuple{answer_field("twoFactor", &S::two_factor), answer_field("passkeys", &S::passkeys),
                    answer_record("recovery", &S::recovery, recovery_status_fields())};
}

}  // namespace

std::optional<DeviceView> parse_device(const nlohmann::json& element,
                                       const std::optional<std::string>& device_identifier) {
  if (!element.is_object()) return std::nullopt;
  const auto id = element.find("Id");
  if (id == element.end() || !id->is_string()) return std::nullopt;
  DeviceView view;
  view.id = id->get<std::string>();
  view.name = string_member(element, "Name");
  view.created_at = string_member(element, "CreationDate");
  view.updated_at = string_member(element, "RevisionDate");
  if (const auto type = element.find("Type"); type != element.end()) {
    // is_number_integer() is also true for unsigned values, so the unsigned case is tested first.
    // A value above the signed maximum, such as 9223372036854775808, would turn negative in the
    // cast; it is skipped and device_type stays -1, as it does for a float or a string.
    if (type->is_number_unsigned()) {
      const auto value = type->get<std::uint64_t>();
      if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        view.device_type = static_cast<std::int64_t>(value);
      }
    } else if (type->is_number_integer()) {
      view.device_type = type->get<std::int64_t>();
    }
  }
  const auto identifier = element.find("Identifier");
  // The order of the tests guards both dereferences. Without a device identifier for this
  // installation, no device counts as current.
  view.current = device_identifier && identifier != element.end() && identifier->is_string() &&
                 identifier->get_ref<const std::string&>() == *device_identifier;
  return view;
}

std::vector<DeviceView> parse_device_list(const nlohmann::json& answer,
                                          const std::optional<std::string>& device_identifier) {
  std::vector<DeviceView> devices;
  if (!answer.is_object()) return devices;
  const auto data = answer.find("Data");
  if (data == answer.end() || !data->is_array()) return devices;
  for (const auto& element : *data) {
    // An element that parse_device refuses is left out and the rest of the list still stands.
    if (auto device = parse_device(element, device_identifier)) devices.push_back(std::move(*device));
  }
  // The dates are compared as text, which follows time as long as they share one format and
  // offset: "2024-05-02" comes before "2024-05-01". An empty date sorts last within its group, and
  // equal ones keep the server's order.
  std::ranges::stable_sort(devices, [](const DeviceView& a, const DeviceView& b) {
    if (a.current != b.current) return a.current;
    return a.updated_at > b.updated_at;
  });
  return devices;
}

std::optional<std::string> canonical_uuid(std::string_view text) {
  if (text.size() == 32) {
    if (!std::ranges::all_of(text, is_hex)) return std::nullopt;
    std::string out = lowered(text);
    // Each position already counts the hyphens put in before it, so the order must stay ascending:
    // after the one at 8, the next group of four digits ends at 13, then 18 and 23. The 32 digits
    // become 36 characters.
    for (const std::size_t at : {8u, 13u, 18u, 23u}) out.insert(at, 1, '-');
    return out;
  }
  // The lengths tell the forms apart: 38 is the 36-character form plus two braces, 45 the same
  // after the nine characters of the prefix. A text taken out of braces has 36 characters left, so
  // a prefix inside braces is refused. The prefix matches in either letter case.
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  constexpr std::string_view kUrn = "urn:uuid:";
  if (text.size() == kUrn.size() + 36 && lowered(text.substr(0, kUrn.size())) == kUrn) text.remove_prefix(kUrn.size());
  if (!api::is_canonical_uuid(text)) return std::nullopt;
  return lowered(text);
}

RecoveryKeyStatus read_recovery_key_status(const nlohmann::json& answer) {
  const nlohmann::json* value = &answer;
  if (answer.is_object()) {
    // A "data" member wins whatever its type, so {"data": null} gives the default status even if
    // "enabled" stands beside it. The pointer avoids copying the JSON.
    if (const auto data = answer.find("data"); data != answer.end()) value = &*data;
  }
  RecoveryKeyStatus status;
  if (!value->is_object()) return status;
  // A member of the wrong type is treated as missing: "enabled" given as 1 or "true" leaves the
  // status false.
  if (const auto enabled = value->find("enabled"); enabled != value->end() && enabled->is_boolean()) {
    status.enabled = enabled->get<bool>();
  }
  if (const auto created = value->find("createdAt"); created != value->end() && created->is_string()) {
    status.created_at = created->get<std::string>();
  }
  return status;
}

bool authenticator_enabled(const nlohmann::json& answer) {
  if (!answer.is_object()) return false;
  const auto data = answer.find("Data");
  if (data == answer.end() || !data->is_array()) return false;
  return std::ranges::any_of(*data, [](const nlohmann::json& e) {
    if (!e.is_object()) return false;
    const auto type = e.find("Type");
    const auto enabled = e.find("Enabled");
    // is_number_integer() accepts signed and unsigned numbers alike, so a parsed 0 matches, while
    // "0" or false does not. The type tests come before each get, which would throw on a
    // mismatched value.
    return type != e.end() && type->is_number_integer() && type->get<std::int64_t>() == 0 && enabled != e.end() &&
           enabled->is_boolean() && enabled->get<bool>();
  });
}

std::vector<std::string> passkey_names(const nlohmann::json& answer) {
  std::vector<std::string> names;
  if (!answer.is_object()) return names;
  const auto data = answer.find("data");
  if (data == answer.end() || !data->is_array()) return names;
  for (const auto& e : *data) {
    // Entries without a usable name still add an element, so the list's length equals the number
    // of credentials the server sent. A name that is an empty string is kept as it is.
    const bool named = e.is_object() && e.contains("name") && e.at("name").is_string();
    names.push_back(named ? e.at("name").get<std::string>() : std::string("Passkey"));
  }
  return names;
}

std::string security_overview_json(const SecurityOverview& overview) {
  static constexpr auto kFields = security_overview_fields();
  std::string text;
  store::JsonWriter out(text);
  write_record(out, overview, kFields);
  return text;
}

CommandAnswer account_devices(AppState* state, CommandArgs&) {
  auto ctx = account_api_client(*state);
  if (!ctx) return reject(ctx.error());
  auto devices = listed_devices(*ctx);
  if (!devices) return reject(devices.error());
  std::string text;
  store::JsonWriter out(text);
  static constexpr auto kFields = device_fields();
  write_record(out, *devices, kFields);
  return text;
}

CommandAnswer account_device_remove(AppState* state, CommandArgs& args) {
  auto typed = args.text("id");
  if (!typed) return reject(std::move(typed.error()));
  // Checked before the guard: a malformed id is refused even on a locked vault.
  const auto id = canonical_uuid(*typed);
  if (!id) return reject(AppError::make("INVALID_INPUT", "Dispositivo inválido"));
  auto ctx = account_api_client(*state);
  if (!ctx) return reject(ctx.error());
  // The list is fetched before deleting because it alone tells whether the id belongs to this
  // installation. That device is refused here, since leaving the account on this computer is the
  // job of signing out.
  auto devices = listed_devices(*ctx);
  if (!devices) return reject(devices.error());
  const auto found = std::ranges::find(*devices, *id, &DeviceView::id);
  if (found == devices->end()) return reject(AppError::make("NOT_FOUND", "Dispositivo não encontrado"));
  if (found->current) {
    return reject(AppError::make("INVALID_INPUT", "Este é o computador em uso — para desconectá-lo, use Sair"));
  }
  if (auto removed = account_request(*ctx, api::Method::Delete, "/api/devices/" + *id); !removed) {
    return reject(removed.error());
  }
  return answer_null();
}

CommandAnswer account_recovery_status(AppState* state, CommandArgs&) {
  auto ctx = account_api_client(*state);
  if (!ctx) return reject(ctx.error());
  auto answer = account_request(*ctx, api::Method::Get, "/api/accounts/recovery-key");
  if (!answer) return reject(answer.error());
  std::string text;
  store::JsonWriter out(text);
  static constexpr auto kFields = recovery_status_fields();
  write_record(out, read_recovery_key_status(*answer), kFields);
  return text;
}

// Proves the password, makes the recovery key from the unlocked session, registers it with the
// server and only then gives the code to the interface. Any failure before the last step returns
// an error and the code is dropped unseen.
CommandAnswer account_recovery_generate(AppState* state, CommandArgs& args) {
  auto password = args.secret("password");
  if (!password) return reject(std::move(password.error()));
  auto proven = prove_account_password(*state, std::move(*password));
  if (!proven) return reject(proven.error());
  // The vault may have been locked while the password was proven.
  auto session = state->sessions().require();
  if (!session) return reject(session.error());
  auto made = vault::generate_account_recovery_key(**session);
  // The session is needed only to make the key; the hold on it ends before the network request,
  // which may take long.
  session->reset();
  if (!made) return reject(AppError::from_vault_error(made.error()));

  // The server gets the recovery key's hash and the user key wrapped for recovery; the recovery
  // code itself is not in the body.
  auto sent = send_proven(proven->ctx, api::Method::Post, "/api/accounts/recovery-key",
                          nlohmann::json{{"masterPasswordHash", proven->hash.view()},
                                         {"recoveryKeyHash", made->key_hash.view()},
                                         {"encryptedUserKey", made->wrapped_user_key}});
  if (!sent) return reject(sent.error());
  // Shown once: the code is kept nowhere on this computer.
  return answer_string(made->recovery_key.view());
}

// Unlike generating, removing needs no vault keys, so the session is not taken again after the
// proof.
CommandAnswer account_recovery_remove(AppState* state, CommandArgs& args) {
  auto password = args.secret("password");
  if (!password) return reject(std::move(password.error()));
  auto proven = prove_account_password(*state, std::move(*password));
  if (!proven) return reject(proven.error());
  auto sent = send_proven(proven->ctx, api::Method::Delete, "/api/accounts/recovery-key",
                          nlohmann::json{{"masterPasswordHash", proven->hash.view()}});
  if (!sent) return reject(sent.error());
  return answer_null();
}

CommandAnswer account_fingerprint(AppState* state, CommandArgs&) {
  // Held to the end: a lock meanwhile does not take the keys from under the computation.
  auto session = state->sessions().require();
  if (!session) return reject(session.error());
  // Tested ahead of account_api_client, which would refuse the same vault with SYNC_DISABLED; here
  // a vault without an account simply has no phrase and answers null.
  if (!(*session)->sync_enabled()) return answer_null();
  auto ctx = account_api_client(*state);
  if (!ctx) return reject(ctx.error());
  auto answer = account_request(*ctx, api::Method::Get, "/api/accounts/profile");
  if (!answer) return reject(answer.error());
  if (!answer->is_object()) return answer_null();
  const auto id = answer->find("Id");
  // canonical_uuid serves only as a validity test here; its rewritten form is discarded.
  if (id == answer->end() || !id->is_string() || !canonical_uuid(id->get_ref<const std::string&>())) {
    return answer_null();
  }
  // The id as the server sent it: the phrase is computed over that text.
  auto phrase = (*session)->fingerprint(id->get<std::string>());
  if (!phrase) return reject(AppError::from_vault_error(phrase.error()));
  if (!*phrase) return answer_null();
  return answer_string(**phrase);
}

// Only the guard can make this command fail. Once it has passed, each request's error is dropped
// and shows as an absent member, which stays distinct from a real "false" or an empty passkey
// list.
CommandAnswer account_security(AppState* state, CommandArgs&) {
  auto ctx = account_api_client(*state);
  if (!ctx) return reject(ctx.error());
  // The requests share this context by reference, so it must outlive them. A future from
  // std::async waits in its destructor, and both are declared after ctx, so even an early exit
  // joins the threads before the context goes.
  const AccountContext& shared = *ctx;
  auto get = [&shared](std::string_view path) { return account_request(shared, api::Method::Get, path); };
  // The three requests run side by side; a failed one only empties its member.
  auto two_factor = std::async(std::launch::async, get, "/api/two-factor");
  auto passkeys = std::async(std::launch::async, get, "/api/webauthn/credentials");
  // The third request runs on the calling thread, so only two more are started.
  auto recovery = get("/api/accounts/recovery-key");

  SecurityOverview overview;
  if (auto answer = two_factor.get()) overview.two_factor = authenticator_enabled(*answer);
  if (auto answer = passkeys.get()) overview.passkeys = passkey_names(*answer);
  if (recovery) overview.recovery = read_recovery_key_status(*recovery);
  return security_overview_json(overview);
}

}  // namespace tessary::app::commands
