#include "app/commands/updates/update_status.h"

namespace tessary::app::commands {

void write_update_status(store::JsonWriter& w, const UpdateStatus& u) {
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
  store::JsonWriter w(out);
  write_update_status(w, status);
  return out;
}

}  // namespace tessary::app::commands
