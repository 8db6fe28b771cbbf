/*
 * Turns JSON arguments into credential and two-factor records, and writes Sends, update state, LAN
 * state and recovery results as compact JSON. For reading, a layout lists the keys and which are
 * required, and read_struct calls a field function with each member's position in that list. For
 * writing, the functions append members to a JsonWriter in a fixed order, and the *_to_json
 * functions supply the string it writes into. Optional values normally become null, so the set of
 * members stays the same; a Send's access code is the exception.
 */
#include "app/commands/records/account_records.h"

#include <array>

#include "store/models/item_text.h"
#include "store/models/json_struct_reader.h"

namespace tessary::app::commands {
namespace {

using store::assign;
using store::JsonWriter;
using store::ValueSlot;

// The order is part of the format: the position here is the index the field reader receives, and
// also the place in the array form.
constexpr std::array<std::string_view, 2> admin_keys = {"user", "password"};
// Bit i of the mask makes key i required; 0b11 requires both.
constexpr store::StructLayout admin_layout{"struct AdminCredentials", admin_keys, 0b11};

constexpr std::array<std::string_view, 3> two_factor_keys = {"provider", "token", "remember"};
// Bits 0 and 1 are set, so "provider" and "token" are required. Bit 2 is clear, so "remember" may
// be absent.
constexpr store::StructLayout two_factor_layout{"struct TwoFactor", two_factor_keys, 0b011};

store::JsonResult<void> read_admin_field(AdminCredentials& admin, std::size_t index, ValueSlot value) {
  if (index == 0) return assign(admin.user, store::read_text(value));
  // Index 1 is the only other key in the layout. The text is moved into the secret type before it
  // reaches the record.
  return assign(admin.password, store::as_text<crypto::SecretText>(store::read_text(value)));
}

store::JsonResult<void> read_two_factor_field(vault::TwoFactor& two_factor, std::size_t index, ValueSlot value) {
  switch (index) {
    case 0: return assign(two_factor.provider, store::read_i64(value));
    case 1: return assign(two_factor.token, store::read_text(value));
    // Index 2, the last key of the layout. A new key needs its own case, or it would be read into
    // "remember".
    default: return assign(two_factor.remember, store::read_bool(value));
  }
}

void write_send_text(JsonWriter& w, const std::optional<SendTextView>& text) {
  // The caller has already written the key, so a value must follow even when there is no text;
  // returning without one would break the JSON.
  if (!text) return w.null();
  w.begin_object();
  w.key("text");
  w.string(text->text);
  w.key("hidden");
  w.boolean(text->hidden);
  w.end_object();
}

void write_send_file(JsonWriter& w, const std::optional<SendFileView>& file) {
  if (!file) return w.null();
  w.begin_object();
  w.key("fileName");
  w.string(file->file_name);
  w.key("size");
  w.i64(file->size);
  w.key("sizeName");
  // Absent values are written as null, so the member is present either way.
  w.opt_string(file->size_name);
  w.key("contentType");
  w.opt_string(file->content_type);
  w.end_object();
}

void write_send_delivery(JsonWriter& w, const std::optional<SendDeliveryView>& delivery) {
  if (!delivery) return w.null();
  w.begin_object();
  w.key("mode");
  w.string(delivery->mode);
  w.key("scheduledAt");
  w.opt_string(delivery->scheduled_at);
  w.key("recurringEvery");
  w.opt_string(delivery->recurring_every);
  w.key("enabled");
  w.boolean(delivery->enabled);
  w.key("lastSentAt");
  w.opt_string(delivery->last_sent_at);
  w.end_object();
}

// The Send's members up to "hasPassword", before the optional access code.
void write_send_head(JsonWriter& w, const SendView& s) {
  w.key("id");
  w.string(s.id);
  w.key("url");
  w.string(s.url);
  w.key("sendType");
  w.i64(s.send_type);
  w.key("name");
  w.string(s.name);
  w.key("notes");
  w.opt_string(s.notes);
  w.key("maxAccessCount");
  w.opt_i64(s.max_access_count);
  w.key("accessCount");
  w.i64(s.access_count);
  w.key("hasPassword");
  w.boolean(s.has_password);
}

}  // namespace

store::JsonResult<AdminCredentials> read_admin_credentials_value(nlohmann::json& value) {
  return store::read_struct<AdminCredentials>(ValueSlot{value}, admin_layout, read_admin_field);
}

ArgResult<std::optional<AdminCredentials>> read_admin_credentials(CommandArgs& args, std::string_view key) {
  // Absence and null are handled by opt_record; the reader runs only for a real value.
  return args.opt_record(key, read_admin_credentials_value);
}

store::JsonResult<vault::TwoFactor> read_two_factor_record(nlohmann::json& value) {
  return store::read_struct<vault::TwoFactor>(ValueSlot{value}, two_factor_layout, read_two_factor_field);
}

store::JsonResult<std::optional<vault::TwoFactor>> read_two_factor(nlohmann::json& value) {
  // Null is dealt with first, so the record reader and its refusals apply only to a value that is
  // present.
  return store::read_optional(ValueSlot{value}, [](ValueSlot slot) { return read_two_factor_record(slot.value); });
}

void write_send_view(JsonWriter& w, const SendView& s) {
  w.begin_object();
  // Continues the object opened above; the helper neither opens nor closes one of its own.
  write_send_head(w, s);
  // Left out entirely when absent, not written as null, so a reader must test for the member
  // itself.
  if (s.access_code) {
    w.key("accessCode");
    w.string(*s.access_code);
  }
  w.key("disabled");
  w.boolean(s.disabled);
  w.key("hideEmail");
  w.boolean(s.hide_email);
  w.key("revisionDate");
  w.string(s.revision_date);
  w.key("expirationDate");
  w.opt_string(s.expiration_date);
  w.key("deletionDate");
  w.string(s.deletion_date);
  w.key("text");
  write_send_text(w, s.text);
  w.key("file");
  write_send_file(w, s.file);
  w.key("recipients");
  w.begin_array();
  // With no recipients this gives an empty array, not null.
  for (const auto& recipient : s.recipients) w.string(recipient);
  w.end_array();
  w.key("delivery");
  write_send_delivery(w, s.delivery);
  w.end_object();
}

void write_update_status(JsonWriter& w, const UpdateStatus& u) {
  w.begin_object();
  w.key("enabled");
  w.boolean(u.enabled);
  w.key("current");
  w.string(u.current);
  w.key("available");
  w.boolean(u.available);
  w.key("version");
  w.opt_string(u.version);
  w.key("notes");
  w.opt_string(u.notes);
  w.key("mandatory");
  w.boolean(u.mandatory);
  w.end_object();
}

std::string update_status_to_json(const UpdateStatus& status) {
  std::string out;
  // The writer appends to the string it is given, so the string is declared first and returned
  // once the object is closed.
  JsonWriter w(out);
  write_update_status(w, status);
  return out;
}

void write_lan_status(JsonWriter& w, const LanStatus& l) {
  w.begin_object();
  w.key("currentUser");
  w.string(l.current_user);
  w.key("canManageUsers");
  w.boolean(l.can_manage_users);
  w.key("provisioned");
  w.boolean(l.provisioned);
  w.key("bypassesRls");
  w.boolean(l.bypasses_rls);
  w.end_object();
}

std::string lan_status_to_json(const LanStatus& status) {
  std::string out;
  JsonWriter w(out);
  write_lan_status(w, status);
  return out;
}

std::string recovery_result_to_json(const RecoveryResult& result) {
  std::string out;
  // Saves regrowth for a typical answer; a longer one still fits, as the string grows when needed.
  out.reserve(256);
  JsonWriter w(out);
  w.begin_object();
  w.key("status");
  // The status writes itself as a complete nested object, so it has to come right after its key.
  result.status.serialize(w);
  w.key("recoveryCode");
  // The code leaves its secret type here: the returned string holds it as readable text.
  w.string(result.recovery_code.view());
  w.end_object();
  return out;
}

}  // namespace tessary::app::commands
