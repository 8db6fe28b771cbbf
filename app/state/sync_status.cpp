/*
 * Turns a sync status into JSON: to_json supplies the string and its writer, and serialize appends
 * one object with its keys in a fixed order.
 */
#include "app/state/sync_status.h"

namespace tessary::app {

void SyncStatus::serialize(store::JsonWriter& w) const {
  w.begin_object();
  w.key("state");
  w.string(state);
  w.key("lastSyncAt");
  w.opt_string(last_sync_at);
  w.key("message");
  w.opt_string(message);
  w.key("pending");
  w.u64(pending);
  w.key("conflicts");
  w.u64(conflicts);
  // Takes no key call first, since it writes the "report" key itself.
  store::write_sync_report(report, w);
  w.end_object();
}

std::string SyncStatus::to_json() const {
  std::string out;
  out.reserve(128);
  store::JsonWriter w(out);
  serialize(w);
  return out;
}

}  // namespace tessary::app
