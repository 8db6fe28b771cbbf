#include "app/commands/storage/lan_status_record.h"

namespace tessary::app::commands {

void write_lan_status(store::JsonWriter& w, const LanStatus& l) {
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
  store::JsonWriter w(out);
  write_lan_status(w, status);
  return out;
}

}  // namespace tessary::app::commands
