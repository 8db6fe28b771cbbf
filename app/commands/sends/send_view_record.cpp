#include "app/commands/sends/send_view_record.h"

#include <optional>

namespace tessary::app::commands {
namespace {

using store::JsonWriter;

void write_send_text(JsonWriter& w, const std::optional<SendTextView>& text) {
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

void write_send_view(JsonWriter& w, const SendView& s) {
  w.begin_object();
  write_send_head(w, s);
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
  for (const auto& recipient : s.recipients) w.string(recipient);
  w.end_array();
  w.key("delivery");
  write_send_delivery(w, s.delivery);
  w.end_object();
}

}  // namespace tessary::app::commands
