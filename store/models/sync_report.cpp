/*
 * Writes one member, key and then value, into an object that the caller has opened and closes
 * itself.
 */
#include "store/models/sync_report.h"

namespace tessary::store {

void write_sync_report(const std::optional<SyncReport>& report, JsonWriter& writer) {
  writer.key("report");
  // The key is already written, so a value must follow it: returning without the null would leave
  // the caller's object malformed.
  if (!report) {
    writer.null();
    return;
  }
  writer.begin_object();
  writer.key("pushed");
  writer.u64(report->pushed);
  writer.key("pulled");
  writer.u64(report->pulled);
  writer.key("removed");
  writer.u64(report->removed);
  writer.key("conflicts");
  writer.u64(report->conflicts);
  writer.key("rejected");
  writer.begin_array();
  for (const std::string& id : report->rejected) writer.string(id);
  writer.end_array();
  writer.key("rejectedReason");
  writer.opt_string(report->rejected_reason);
  writer.key("policies");
  writer.begin_array();
  for (std::int64_t policy : report->policies) writer.i64(policy);
  writer.end_array();
  writer.end_object();
}

}  // namespace tessary::store
