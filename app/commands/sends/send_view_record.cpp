/*
 * Writes one Send as compact JSON from compile-time tables that pair each JSON key with a member
 * of the view struct. The small tables for text, file and delivery are embedded in the outer table
 * as nested records, and write_record goes through the outer one. The order of entries in a table
 * is the order of keys in the answer, which the tests compare as a whole string, so moving an
 * entry changes the output.
 */
#include "app/commands/sends/send_view_record.h"

#include <tuple>

#include "store/models/record_writer.h"

namespace tessary::app::commands {
namespace {

using store::answer_field;
using store::answer_if_present;
using store::answer_record;

constexpr auto send_text_fields() {
  using T = SendTextView;
  return std::tuple{answer_field("text", &T::text), answer_field("hidden", &T::hidden)};
}

constexpr auto send_file_fields() {
  using F = SendFileView;
  return std::tuple{answer_field("fileName", &F::file_name), answer_field("size", &F::size),
                    answer_field("sizeName", &F::size_name), answer_field("contentType", &F::content_type)};
}

constexpr auto send_delivery_fields() {
  using D = SendDeliveryView;
  return std::tuple{answer_field("mode", &D::mode), answer_field("scheduledAt", &D::scheduled_at),
                    answer_field("recurringEvery", &D::recurring_every), answer_field("enabled", &D::enabled),
                    answer_field("lastSentAt", &D::last_sent_at)};
}

constexpr auto send_fields() {
  using S = SendView;
  // accessCode is the one key that disappears when its value is absent. The other optional values
  // are written as null, so a text Send still carries "file":null and readers can count on the
  // key.
  return std::tuple{answer_field("id", &S::id),
                    answer_field("url", &S::url),
                    answer_field("sendType", &S::send_type),
                    answer_field("name", &S::name),
                    answer_field("notes", &S::notes),
                    answer_field("maxAccessCount", &S::max_access_count),
                    answer_field("accessCount", &S::access_count),
                    answer_field("hasPassword", &S::has_password),
                    answer_if_present("accessCode", &S::access_code),
                    answer_field("disabled", &S::disabled),
                    answer_field("hideEmail", &S::hide_email),
                    answer_field("revisionDate", &S::revision_date),
                    answer_field("expirationDate", &S::expiration_date),
                    answer_field("deletionDate", &S::deletion_date),
                    answer_record("text", &S::text, send_text_fields()),
                    answer_record("file", &S::file, send_file_fields()),
                    answer_field("recipients", &S::recipients),
                    answer_record("delivery", &S::delivery, send_delivery_fields())};
}

}  // namespace

void write_send_view(store::JsonWriter& w, const SendView& send) {
  // Built at compile time and shared by all calls, so writing a long list of Sends sets up nothing
  // per Send.
  static constexpr auto kFields = send_fields();
  write_record(w, send, kFields);
}

}  // namespace tessary::app::commands
