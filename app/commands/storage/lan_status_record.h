#pragma once
// What the open connection of a LAN workspace may do, as the storage and LAN
// workspace commands answer it.

#include <string>

#include "store/models/json_writer.h"

namespace tessary::app::commands {

struct LanStatus {
  std::string current_user;
  bool can_manage_users = false;
  bool provisioned = false;
  bool bypasses_rls = false;
};

// Compact JSON: {"currentUser","canManageUsers","provisioned","bypassesRls"}
void write_lan_status(store::JsonWriter& writer, const LanStatus& status);
[[nodiscard]] std::string lan_status_to_json(const LanStatus& status);

}  // namespace tessary::app::commands
